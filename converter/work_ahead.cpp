// The raster work done ahead on worker threads, when every answer is known
// beforehand. From the raster of the current image on, the blocks that
// follow are read ahead (into the input's read-ahead) and walked by their
// lengths, and each raster found is handed to a worker (ahead_raster.cpp).
// The flow stays the one-thread flow: at each image it waits for that
// image's pixels and feeds them through the row store's sink, which prints
// the rows and fills the screen copy as the decoder would have, then waits
// for its encoded raster and writes it between the rows' numbers, where the
// one-thread run's encoder hands the same bytes over. Nothing is held back:
// the console and the output are the flow's own, in its order, and a run
// that fails, fails where the one-thread run does.
#include "converter/work_ahead.h"

#include <algorithm>
#include <exception>
#include <span>
#include <utility>

#include "converter/input_ahead.h"
#include "converter/output.h"
#include "converter/row_store.h"
#include "converter/wevlin.h"
#include "gif/decoder.h"
#include "gif/record_readers.h"

namespace wevlin {

std::uint64_t SmallImagePixels = 16384;
std::uint64_t AheadWalkBytes = std::uint64_t{64} << 20;
std::uint64_t AheadRasterBytes = std::uint64_t{64} << 20;
std::uint64_t AheadImagePixels = std::uint64_t{64} << 20;
std::uint64_t AheadPixelsWaiting = std::uint64_t{3} << 20;

namespace {

// The rasters found ahead at most: one for each worker and one that waits
// to be taken; more would only hold more of the input and more buffers.
std::size_t AheadRasters(unsigned threads) {
  return std::size_t{threads};
}

// The bytes read ahead from `At` on, as the record readers take them.
struct AheadSource {
  const InputAhead& From;
  std::uint64_t At;
  std::uint8_t ReadByte() { return From.ByteAt(At++); }
};

// The task on `pool`, or run right here without one.
std::future<void> RunOn(mirpa::ThreadPool* pool, std::packaged_task<void()> task) {
  if (pool != nullptr) return pool->Submit(std::move(task));
  std::future<void> done = task.get_future();
  task();
  return done;
}

// The sub-blocks from offset `at` on, read ahead as far as they go: the
// offset after their zero-length block; nothing when the input ends first or
// a length byte lies at or past `limit`.
std::optional<std::uint64_t> SubBlocksEnd(std::uint64_t at, std::uint64_t limit) {
  for (;;) {
    if (at >= limit || !Input.Has(at + 1)) return std::nullopt;
    const std::uint8_t length = Input.ByteAt(at);
    at += 1 + std::uint64_t{length};
    if (length == 0) return at;
  }
}

}  // namespace

WorkAhead::WorkAhead(RasterWork& inPlace, unsigned threads)
    : inPlace_(inPlace), threads_(threads), spare_(AheadRasters(threads) + 1) {}

WorkAhead::~WorkAhead() {
  // The workers end before the buffers are given back: memory given back
  // while other threads run costs each of them a pause. Running tasks end
  // first; queued ones are dropped.
  pool_.reset();
}

// One thread fewer than the count for the workers: the flow's thread, which
// reads, stores and writes every image in turn, keeps a processor of its own.
mirpa::ThreadPool* WorkAhead::PoolFor(std::uint64_t pixels) {
  if (pixels < SmallImagePixels) return nullptr;
  if (!pool_) pool_.emplace(std::max(1u, threads_ - 1));
  return &*pool_;
}

void WorkAhead::Decode(const RasterShape& shape) {
  if (!TakeDecoded(shape)) inPlace_.Decode(shape);
}

// The current image's pixels from the raster decoded ahead at the flow's
// offset: true, its bytes passed; false, having taken nothing, when there
// is none or it was not decoded as the one-thread run decodes it.
bool WorkAhead::TakeDecoded(const RasterShape& shape) {
  current_ = {};
  const std::uint64_t at = Input.Offset();
  if (rasters_.empty() || rasters_.front().Held->Offset != at) Restart(at, shape);
  ScanAhead(at);
  if (rasters_.empty() || rasters_.front().Held->Offset != at) return false;
  Queued front = std::move(rasters_.front());
  rasters_.pop_front();
  pixelsAhead_ -= front.Held->Shape.Area;
  AheadRaster& raster = *front.Held;
  front.Decoded.wait();
  const bool usable =
      raster.Usable && raster.Shape.Bound == shape.Bound && raster.Shape.Area == shape.Area;
  if (usable) {
    StorePixels(std::span(raster.Pixels).first(raster.Count));
    Input.Consume(raster.Size);
  }
  if (usable && raster.Encodes && raster.Shape == shape)
    current_ = std::move(front);
  else if (!raster.Encodes)
    spare_.Give(std::move(front.Held));  // the worker is done with it
  return usable;
}

void WorkAhead::Encode() {
  Queued taken = std::move(current_);
  current_ = {};
  if (!taken.Held) {
    inPlace_.Encode();
    return;
  }
  try {
    taken.Encoded.get();
  } catch (const std::exception&) {
    // Out of memory on the worker, say: the screen copy holds the same
    // pixels, encoded here as by the one-thread run.
    inPlace_.Encode();
    return;
  }
  const AheadRaster& raster = *taken.Held;
  const std::span<const std::uint8_t> encoded = raster.Encoded;
  std::size_t written = 0;
  std::size_t row = 0;
  WalkOutputRows([&](std::span<const std::uint8_t>) {
    const std::size_t end = raster.RowEnds[row++];
    WriteOutput(encoded.subspan(written, end - written));
    written = end;
  });
  WriteOutput(encoded.subspan(written));
  spare_.Give(std::move(taken.Held));
}

// Drops what was found ahead and walks again from the current image's raster.
void WorkAhead::Restart(std::uint64_t at, const RasterShape& shape) {
  // Decodes still running read their bytes where the input holds them, and
  // the flow may have passed those bytes: the walk below must not fill those
  // pieces again before the decodes are done.
  for (Queued& queued : rasters_) queued.Decoded.wait();
  rasters_.clear();
  pixelsAhead_ = 0;
  scan_ = at;
  scanAtRaster_ = true;
  scanEnded_ = false;
  next_ = shape;
}

// A raster with the buffers of one used before, when there is one (its
// promises are spent, its buffers not).
std::shared_ptr<AheadRaster> WorkAhead::NewRaster() {
  auto raster = std::make_shared<AheadRaster>();
  if (const std::shared_ptr<AheadRaster> old = spare_.Take()) {
    raster->Pixels = std::move(old->Pixels);
    raster->Encoded = std::move(old->Encoded);
    raster->RowEnds = std::move(old->RowEnds);
  }
  return raster;
}

void WorkAhead::ScanAhead(std::uint64_t at) {
  const std::uint64_t limit = at + AheadWalkBytes;
  while (!scanEnded_ && rasters_.size() < AheadRasters(threads_) &&
         pixelsAhead_ < AheadPixelsWaiting && scan_ < limit)
    scanEnded_ = scanAtRaster_ ? !TakeRaster() : !PassBlock(limit);
}

// The raster at the walk: its bytes found in the input and handed to a
// worker (or worked here, for a small image); false when the input ends
// inside it, it is too long to hold or its image too large.
bool WorkAhead::TakeRaster() {
  // No raster of an image larger than the screen copy can ever hold is read
  // or decoded ahead: the flow ends the run at it (a smaller image may still
  // fail to fit, and its raster decoded ahead is then dropped).
  if (next_.Area > AheadImagePixels || next_.Area > MostScreenPixels()) return false;
  // Its sub-blocks follow the minimum code size.
  const std::optional<std::uint64_t> ends = SubBlocksEnd(scan_ + 1, scan_ + 1 + AheadRasterBytes);
  if (!ends) return false;
  const std::uint64_t end = *ends;
  std::shared_ptr<AheadRaster> held = NewRaster();
  AheadRaster& raster = *held;
  raster.Offset = scan_;
  raster.Shape = next_;
  raster.Size = static_cast<std::size_t>(end - scan_);
  Input.Spans(scan_, raster.Size, raster.Source);
  std::future<void> decoded = raster.Decoded.get_future();
  std::future<void> encoded = raster.EncodeDone.get_future();
  RunOn(PoolFor(raster.Shape.Area), std::packaged_task<void()>([held] { DecodeAndEncode(*held); }));
  rasters_.push_back({held, std::move(decoded), std::move(encoded)});
  pixelsAhead_ += raster.Shape.Area;
  scan_ = end;
  scanAtRaster_ = false;
  return true;
}

// The block at the walk passed as the block loop takes it: an image's
// descriptor and local map (its raster comes next), an extension, a stray
// byte. False at the terminator, the end of the input or, inside an
// extension, at `limit`: the walk stops there and starts again at a later
// image's raster, so that a long extension is not held in memory whole.
bool WorkAhead::PassBlock(std::uint64_t limit) {
  if (!Input.Has(scan_ + 1)) return false;
  switch (Input.ByteAt(scan_)) {
    case ',': {
      constexpr std::size_t Descriptor = 9;
      if (!Input.Has(scan_ + 1 + Descriptor)) return false;
      mirpa::RecordState image;
      AheadSource source{Input, scan_ + 1};
      mirpa::records::ReadImageDescriptor(image, source);
      // Every image is written with the current one's lace choice.
      next_ = ShapeOf(
          image.Info, image.Interlaced,
          static_cast<std::uint8_t>(image.HasLocalMap ? image.PixelBits[1] : mirpa::PixelBits[0]),
          next_.OutputLaced);
      const std::size_t map = image.HasLocalMap ? std::size_t{3} * image.Info.LocalColors : 0;
      scan_ += 1 + Descriptor + map;
      scanAtRaster_ = true;
      return true;
    }
    case '!': {
      // Its sub-blocks follow the introducer and the function code.
      const std::optional<std::uint64_t> end = SubBlocksEnd(scan_ + 2, limit);
      if (!end) return false;
      scan_ = *end;
      return true;
    }
    case ';':
      return false;
    default:
      ++scan_;
      return true;
  }
}

}  // namespace wevlin
