// Images encoded on worker threads, when every answer is known beforehand:
// an image that its raster filled is encoded from the decoded raster on a
// worker (see decode_ahead.cpp); any other image's rectangle, copied from
// the screen copy in the output's row order once its raster is decoded, is
// encoded on a worker with an encoder of its own, while the flow goes on
// with the next blocks. Whatever the flow writes after an image waits with
// that image until its raster is encoded, so the output's bytes come out in
// the order of the one-thread run; so does the console text the flow writes
// meanwhile, which is shown between those bytes where the one-thread run
// shows it.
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
  pc::HoldConsole(nullptr);
  Encodes = nullptr;
}

// The text the console held since its last place goes where the newest
// image's output stands now.
void EncodeQueue::PlaceText() {
  Pending& newest = pending_.back();
  newest.Said.Place(newest.Done.valid() ? HeldText::AfterRaster : newest.RowsTaken,
                    newest.After.size());
}

// The console holds its text with the newest image waiting, if any.
void EncodeQueue::HoldText() {
  pc::HoldConsole(pending_.empty() ? nullptr : &pending_.back().Said.Text);
}

void EncodeQueue::Write(const std::uint8_t* bytes, std::size_t count) {
  if (pending_.empty()) {
    OutFile->WriteBytes(bytes, count);
    return;
  }
  PlaceText();
  pending_.back().After.insert(pending_.back().After.end(), bytes, bytes + count);
}

void EncodeQueue::StartImage() {
  if (!pending_.empty()) PlaceText();
  pending_.emplace_back();
  HoldText();
}

void EncodeQueue::RowTaken() {
  PlaceText();
  ++pending_.back().RowsTaken;
}

void EncodeRaster(std::span<const std::uint8_t> pixels, std::size_t width,
                  std::span<const std::uint32_t> order, std::uint8_t mapBits,
                  std::vector<std::uint8_t>& raster, std::vector<std::size_t>& rowEnds) {
  auto encoder = std::make_unique<tolve::lzw::EncoderState>();
  encoder->MapBits = mapBits;
  tolve::VectorSink sink{raster};
  const std::size_t start = raster.size();
  rowEnds.clear();
  rowEnds.reserve(order.size());
  for (const std::uint32_t row : order) {
    tolve::EncodePixels(*encoder, pixels.subspan(std::size_t{row} * width, width), sink);
    rowEnds.push_back(raster.size() - start);
  }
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
  PlaceText();
  Pending& image = pending_.back();
  image.Pixels = std::move(pixels);
  // Room for any raster of the image, so that the worker never moves it.
  image.Raster = SpareBuffer();
  image.Raster.reserve(image.Pixels.size() + image.Pixels.size() / 2 + 1024);
  image.Done =
      RunOn(PoolFor(image.Pixels.size()), std::packaged_task<void()>([&image, width, mapBits] {
              const std::size_t height = width == 0 ? 0 : image.Pixels.size() / width;
              EncodeRaster(image.Pixels, width, RowsInOrder(height), mapBits, image.Raster,
                           image.RowEnds);
            }),
            false);
  Queued();
}

void EncodeQueue::AddEncoded(std::shared_ptr<AheadRaster> raster, std::future<void> done) {
  PlaceText();
  Pending& image = pending_.back();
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

// A write that fails ends the program: what waits behind it is dropped, so
// that nothing more is written or shown.
void EncodeQueue::WriteOldest() {
  Pending& oldest = pending_.front();
  try {
    oldest.Done.get();  // rethrows what the encode threw
    pc::HoldConsole(nullptr);
    const bool ahead = oldest.Ahead != nullptr;
    oldest.Said.WriteWith(*OutFile, ahead ? oldest.Ahead->Encoded : oldest.Raster,
                          ahead ? oldest.Ahead->RowEnds : oldest.RowEnds, oldest.After);
  } catch (...) {
    Drop();
    throw;
  }
  if (oldest.Ahead && Decodes != nullptr) Decodes->Recycle(std::move(oldest.Ahead));
  Recycle(std::move(oldest.Pixels));
  Recycle(std::move(oldest.Raster));
  pending_.pop_front();
  HoldText();
}

void EncodeQueue::WriteAll() {
  while (!pending_.empty() && pending_.front().Done.valid()) WriteOldest();
  pending_.clear();
  HoldText();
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
  HoldText();
}

}  // namespace wevlin
