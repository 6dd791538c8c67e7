// Rasters decoded on worker threads, when every answer is known beforehand:
// from the raster of the current image on, the blocks that follow are read
// ahead (into the input's read-ahead) and walked by their lengths, and each
// raster found is decoded from its bytes on a worker, with a decoder of its
// own, into a buffer of the image's size; decodes are taken before encodes.
// The flow takes the results in file order and feeds the pixels through the
// row store's sink, which prints the rows and fills the screen copy as the
// decoder would have. A raster that fills its image exactly is then encoded
// from that buffer in the output's row order, which is what the one-thread
// run reads back from the screen copy.
// A raster whose decode could come out differently from the one-thread run's
// in any way (refused, cut by the end of the input, running on past its
// image, or ending where the bytes it leaves unread are not plain) is
// decoded in place instead, from the same input.
#include <algorithm>
#include <array>
#include <exception>
#include <utility>

#include "converter/wevlin.h"
#include "gif/lzw_decode.h"
#include "gif/raster_decoder.h"

namespace wevlin {

DecodeAhead* Decodes = nullptr;
std::uint64_t AheadBytes = std::uint64_t{64} << 20;

namespace {

// True when the one-thread run takes exactly the raster's bytes: the decoder
// read its zero-length block (or stopped right before it), or stopped within
// a sub-block's data, whose rest and the following sub-blocks are skipped by
// their lengths. A decoder that stops right at another sub-block's length
// byte may leave it for the block loop, depending on bits unused.
bool EndsLikeOneThread(std::span<const std::uint8_t> raster, std::size_t used) {
  if (used + 1 >= raster.size()) return true;
  for (std::size_t at = 1; at < raster.size(); at += std::size_t{1} + raster[at])
    if (at == used) return false;
  return true;
}

// The raster's bytes in one piece: where the input holds them when they are
// in one of its pieces, else gathered into the raster's own buffer.
std::span<const std::uint8_t> GatherBytes(AheadRaster& raster) {
  if (raster.Source.size() == 1) return raster.Source.front();
  raster.Bytes.clear();
  for (const std::span<const std::uint8_t> piece : raster.Source)
    raster.Bytes.insert(raster.Bytes.end(), piece.begin(), piece.end());
  return raster.Bytes;
}

void DecodeOnWorker(AheadRaster& raster) {
  const std::span<const std::uint8_t> bytes = GatherBytes(raster);
  thread_local mirpa::RasterDecoder decoder;
  const auto area = static_cast<std::size_t>(raster.Shape.Area);
  raster.Pixels.resize(area + 2 * mirpa::RoomSlack + 16);
  mirpa::MemorySource source{bytes};
  mirpa::SpanSink sink{std::span(raster.Pixels).first(area)};
  const std::int16_t result = decoder.Decode(source, sink, raster.Shape.Bound);
  raster.Count = sink.Count;
  raster.Usable = result == 0 && sink.Count <= area && EndsLikeOneThread(bytes, source.Pos);
  // A raster that fills its image exactly leaves in the screen copy just
  // its pixels, which the one-thread run then reads back in the output's
  // order: they are encoded from here.
  raster.Encodes = raster.Usable && sink.Count == area && area > 0;
}

// The decoded image's rows in the output's order: the index in the input's
// row order of each row the output walk meets.
std::span<const std::uint32_t> OutputOrder(const RasterShape& shape) {
  const auto height = static_cast<std::uint32_t>(shape.Area / shape.Width);
  thread_local std::vector<std::uint32_t> inputRow, order;
  inputRow.resize(height);
  order.clear();
  const auto walk = [height](bool laced, auto onRow) {
    mirpa::PassRow<std::int64_t> at{laced ? FirstLacePass : SinglePass, 0};
    for (std::uint32_t i = 0; i < height; ++i) {
      onRow(i, static_cast<std::size_t>(at.Y));
      at = mirpa::NextPassRow<std::int64_t>(at, 0, height, height);
    }
  };
  walk(shape.InputLaced, [&](std::uint32_t i, std::size_t y) { inputRow[y] = i; });
  walk(shape.OutputLaced, [&](std::uint32_t, std::size_t y) { order.push_back(inputRow[y]); });
  return order;
}

void EncodeDecoded(AheadRaster& raster) {
  raster.Encoded.clear();
  raster.Encoded.reserve(raster.Count + raster.Count / 2 + 1024);
  EncodeRaster(std::span(raster.Pixels).first(raster.Count), raster.Shape.Width,
               OutputOrder(raster.Shape), raster.Shape.MapBits, raster.Encoded, raster.RowEnds);
}

// Decodes the raster and, when its pixels are all the image's, queues its
// encode behind the decodes (on `pool`, or here without one); then tells
// the flow.
void DecodeAndEncode(const std::shared_ptr<AheadRaster>& held, mirpa::ThreadPool* pool) {
  AheadRaster& raster = *held;
  try {
    DecodeOnWorker(raster);
    // The raster holds the promise, not the task, so that neither keeps
    // the other alive.
    if (raster.Encodes)
      RunOn(pool, std::packaged_task<void()>([held] {
              try {
                EncodeDecoded(*held);
                held->EncodeDone.set_value();
              } catch (...) {
                held->EncodeDone.set_exception(std::current_exception());
              }
            }),
            false);
  } catch (...) {
    // Out of memory, say: the flow decodes the raster in place, where what
    // happens is what happens to the one-thread run.
    raster.Usable = raster.Encodes = false;
  }
  raster.Decoded.set_value();
}

}  // namespace

DecodeAhead::DecodeAhead(EncodeQueue& workers, unsigned threads)
    : workers_(workers), threads_(threads) {
  Decodes = this;
}

DecodeAhead::~DecodeAhead() {
  // The workers end before the buffers are given back: memory given back
  // while other threads run costs each of them a pause.
  workers_.StopWorkers();
  Decodes = nullptr;
}

bool DecodeAhead::Decode(const RasterShape& shape) {
  encoding_ = {};
  const std::uint64_t at = Input.Offset();
  if (rasters_.empty() || rasters_.front().Held->Offset != at) Restart(at, shape);
  ScanAhead(at);
  if (rasters_.empty() || rasters_.front().Held->Offset != at) return false;
  Queued front = std::move(rasters_.front());
  rasters_.pop_front();
  AheadRaster& raster = *front.Held;
  front.Decoded.wait();
  const bool usable =
      raster.Usable && raster.Shape.Bound == shape.Bound && raster.Shape.Area == shape.Area;
  if (usable) {
    RowStoreSink sink = RowStoreSink::AtCursor();
    sink.PutString(raster.Pixels.data(), raster.Count);
    sink.Finish();
    FlushRow();
    Input.Consume(raster.Size);
  }
  if (usable && raster.Encodes && raster.Shape == shape)
    encoding_ = std::move(front);
  else if (!raster.Encodes)
    Recycle(std::move(front.Held));  // the worker is done with it
  return usable;
}

std::shared_ptr<AheadRaster> DecodeAhead::TakeEncoding(std::future<void>& done) {
  done = std::move(encoding_.Encoded);
  return std::move(encoding_.Held);
}

// The buffers are used again rather than given back (see EncodeQueue).
void DecodeAhead::Recycle(std::shared_ptr<AheadRaster> raster) {
  if (spare_.size() < 2 * std::size_t{threads_}) spare_.push_back(std::move(raster));
}

// Drops what was found ahead and scans again from the current image's raster.
void DecodeAhead::Restart(std::uint64_t at, const RasterShape& shape) {
  // Decodes still running read their bytes where the input holds them, and
  // the flow may have passed those bytes: the scan below must not fill those
  // pieces again before the decodes are done.
  for (Queued& queued : rasters_) queued.Decoded.wait();
  rasters_.clear();
  scan_ = at;
  scanAtRaster_ = true;
  scanEnded_ = false;
  next_ = shape;
}

// A raster with the buffers of one used before, when there is one.
std::shared_ptr<AheadRaster> DecodeAhead::SpareRaster() {
  auto raster = std::make_shared<AheadRaster>();
  if (!spare_.empty()) {
    AheadRaster& old = *spare_.back();
    raster->Bytes = std::move(old.Bytes);
    raster->Pixels = std::move(old.Pixels);
    raster->Encoded = std::move(old.Encoded);
    raster->RowEnds = std::move(old.RowEnds);
    spare_.pop_back();
  }
  return raster;
}

// The rasters found ahead at most: enough to keep the workers busy, since
// each raster's encode goes on after the flow has taken its pixels; more
// would only hold more of the input, in memory touched for the first time.
std::size_t DecodeAhead::AheadRasters() const {
  return std::size_t{threads_} / 2 + 2;
}

void DecodeAhead::ScanAhead(std::uint64_t at) {
  const std::uint64_t limit = at + AheadBytes;
  while (!scanEnded_ && rasters_.size() < AheadRasters() && scan_ < limit)
    scanEnded_ = scanAtRaster_ ? !TakeRaster() : !PassBlock(limit);
}

// The raster at the scan: its bytes found in the input and handed to a
// worker (or decoded here, for a small image); false when the input ends
// inside it or it is too long to hold.
bool DecodeAhead::TakeRaster() {
  std::uint64_t end = scan_ + 1;  // the minimum code size
  for (;;) {
    if (end - scan_ > AheadBytes || !Input.Has(end + 1)) return false;
    const std::uint8_t length = Input.ByteAt(end);
    ++end;
    if (length == 0) break;
    end += length;
  }
  if (!Input.Has(end) || next_.Area > AheadBytes) return false;
  std::shared_ptr<AheadRaster> held = SpareRaster();
  AheadRaster& raster = *held;
  raster.Offset = scan_;
  raster.Shape = next_;
  raster.Size = static_cast<std::size_t>(end - scan_);
  Input.Spans(scan_, raster.Size, raster.Source);
  std::future<void> decoded = raster.Decoded.get_future();
  std::future<void> encoded = raster.EncodeDone.get_future();
  // Decodes go before the encodes queued, as the flow waits for them.
  mirpa::ThreadPool* pool = workers_.PoolFor(raster.Shape.Area);
  RunOn(pool, std::packaged_task<void()>([held, pool] { DecodeAndEncode(held, pool); }), true);
  rasters_.push_back({held, std::move(decoded), std::move(encoded)});
  scan_ = end;
  scanAtRaster_ = false;
  return true;
}

// The block at the scan passed as the block loop takes it: an image's
// descriptor and local map (its raster comes next), an extension, a stray
// byte. False at the terminator, the end of the input or, inside an
// extension, at `limit`: the walk stops there and starts again at a later
// image's raster, so that a long extension is not held in memory whole.
bool DecodeAhead::PassBlock(std::uint64_t limit) {
  if (!Input.Has(scan_ + 1)) return false;
  switch (Input.ByteAt(scan_)) {
    case ',': {
      constexpr std::size_t Descriptor = 9;
      if (!Input.Has(scan_ + 1 + Descriptor)) return false;
      std::array<std::uint8_t, Descriptor> d{};
      for (std::size_t i = 0; i < Descriptor; ++i) d[i] = Input.ByteAt(scan_ + 1 + i);
      mirpa::GifInfoRecord info{};
      info.ImageWidth = static_cast<std::uint16_t>(d[4] | d[5] << 8);
      info.ImageHeight = static_cast<std::uint16_t>(d[6] | d[7] << 8);
      const std::uint8_t flags = d[8];
      const std::size_t map = (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0;
      next_.Area = std::uint64_t{info.ImageWidth} * info.ImageHeight;
      next_.Bound = mirpa::lzw::RunOnBound(info);
      next_.Width = info.ImageWidth;
      next_.InputLaced = (flags & 0x40) != 0;
      next_.MapBits =
          static_cast<std::uint8_t>((flags & 0x80) != 0 ? (flags & 7) + 1 : mirpa::PixelBits[0]);
      scan_ += 1 + Descriptor + map;
      scanAtRaster_ = true;
      return true;
    }
    case '!':
      scan_ += 2;  // the introducer and the function code
      for (;;) {
        if (scan_ >= limit || !Input.Has(scan_ + 1)) return false;
        const std::uint8_t length = Input.ByteAt(scan_);
        scan_ += 1 + std::uint64_t{length};
        if (length == 0) return true;
      }
    case ';':
      return false;
    default:
      ++scan_;
      return true;
  }
}

}  // namespace wevlin
