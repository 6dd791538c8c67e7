// Images encoded on worker threads, when every answer is known beforehand:
// an image that its raster filled is encoded from the decoded raster on a
// worker (see decode_ahead.cpp); any other image's rectangle, copied from
// the screen copy in the output's row order once its raster is decoded, is
// encoded on a worker with an encoder of its own, while the flow goes on
// with the next blocks. Whatever the flow writes after an image waits with
// that image until its raster is encoded, so the output's bytes come out in
// the order of the one-thread run.
#include <algorithm>
#include <chrono>
#include <memory>
#include <utility>

#include "converter/wevlin.h"
#include "gif/lzw_encode.h"

namespace wevlin {

unsigned EncodeThreads = 0;
std::uint64_t SmallImagePixels = 16384;
EncodeQueue* Encodes = nullptr;

EncodeQueue::EncodeQueue(unsigned threads) : threads_(threads) {
  Encodes = this;
}

EncodeQueue::~EncodeQueue() {
  StopWorkers();
  Encodes = nullptr;
}

void EncodeQueue::Write(const std::uint8_t* bytes, std::size_t count) {
  if (pending_.empty())
    OutFile->WriteBytes(bytes, count);
  else
    pending_.back().After.insert(pending_.back().After.end(), bytes, bytes + count);
}

void EncodeRaster(std::span<const std::uint8_t> pixels, std::size_t width,
                  std::span<const std::uint32_t> order, std::uint8_t mapBits,
                  std::vector<std::uint8_t>& raster) {
  auto encoder = std::make_unique<tolve::lzw::EncoderState>();
  encoder->MapBits = mapBits;
  tolve::VectorSink sink{raster};
  for (const std::uint32_t row : order)
    tolve::EncodePixels(*encoder, pixels.subspan(std::size_t{row} * width, width), sink);
  tolve::FinishRaster(*encoder, sink);
}

namespace {

// Rows 0, 1, 2, ... of an image of `height` rows.
std::span<const std::uint32_t> RowsInOrder(std::size_t height) {
  thread_local std::vector<std::uint32_t> rows;
  if (rows.size() < height) {
    rows.resize(height);
    for (std::size_t y = 0; y < height; ++y) rows[y] = static_cast<std::uint32_t>(y);
  }
  return std::span<const std::uint32_t>(rows).first(height);
}

}  // namespace

std::future<void> RunOn(mirpa::ThreadPool* pool, std::packaged_task<void()> task, bool first) {
  if (pool != nullptr) return pool->Submit(std::move(task), first);
  std::future<void> done = task.get_future();
  task();
  return done;
}

mirpa::ThreadPool* EncodeQueue::PoolFor(std::uint64_t pixels) {
  return pixels >= SmallImagePixels ? &Pool() : nullptr;
}

// One thread fewer than the count for the workers: the flow's thread, which
// reads, places and writes every image in turn, keeps a processor of its own.
mirpa::ThreadPool& EncodeQueue::Pool() {
  if (!pool_) pool_.emplace(std::max(1u, threads_ - 1));
  return *pool_;
}

void EncodeQueue::Add(std::vector<std::uint8_t> pixels, std::size_t width, std::uint8_t mapBits) {
  Pending& image = pending_.emplace_back();
  image.Pixels = std::move(pixels);
  // Room for any raster of the image, so that the worker never moves it.
  image.Raster = SpareBuffer();
  image.Raster.reserve(image.Pixels.size() + image.Pixels.size() / 2 + 1024);
  image.Done =
      RunOn(PoolFor(image.Pixels.size()), std::packaged_task<void()>([&image, width, mapBits] {
              const std::size_t height = width == 0 ? 0 : image.Pixels.size() / width;
              EncodeRaster(image.Pixels, width, RowsInOrder(height), mapBits, image.Raster);
            }),
            false);
  Queued();
}

void EncodeQueue::AddEncoded(std::shared_ptr<AheadRaster> raster, std::future<void> done) {
  Pending& image = pending_.emplace_back();
  image.Ahead = std::move(raster);
  image.Done = std::move(done);
  Queued();
}

// At most two images a thread in flight; those done already go out now.
void EncodeQueue::Queued() {
  while (pending_.size() > 2 * std::size_t{threads_}) WriteOldest();
  while (!pending_.empty() &&
         pending_.front().Done.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    WriteOldest();
}

void EncodeQueue::WriteOldest() {
  Pending& oldest = pending_.front();
  oldest.Done.get();  // rethrows what the encode threw
  const std::vector<std::uint8_t>& raster = oldest.Ahead ? oldest.Ahead->Encoded : oldest.Raster;
  OutFile->WriteBytes(raster.data(), raster.size());
  OutFile->WriteBytes(oldest.After.data(), oldest.After.size());
  if (oldest.Ahead && Decodes != nullptr) Decodes->Recycle(std::move(oldest.Ahead));
  Recycle(std::move(oldest.Pixels));
  Recycle(std::move(oldest.Raster));
  pending_.pop_front();
}

void EncodeQueue::WriteAll() {
  while (!pending_.empty()) WriteOldest();
}

std::vector<std::uint8_t> EncodeQueue::SpareBuffer() {
  if (spare_.empty()) return {};
  std::vector<std::uint8_t> buffer = std::move(spare_.back());
  spare_.pop_back();
  return buffer;
}

// Buffers are used again rather than given back: giving back memory that
// several threads have touched costs every thread of the process a pause.
void EncodeQueue::Recycle(std::vector<std::uint8_t> buffer) {
  buffer.clear();
  if (spare_.size() < 2 * std::size_t{threads_}) spare_.push_back(std::move(buffer));
}

void EncodeQueue::StopWorkers() {
  pool_.reset();  // running tasks end first; queued ones are dropped
}

void EncodeQueue::Drop() {
  StopWorkers();
  pending_.clear();
}

}  // namespace wevlin
