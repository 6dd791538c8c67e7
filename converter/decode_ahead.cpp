// Rasters decoded on worker threads, when every answer is known beforehand:
// from the raster of the current image on, the blocks that follow are read
// ahead (into the input's read-ahead) and walked by their lengths, and each
// raster found is decoded from a copy of its bytes on a worker, with a
// decoder of its own, into a buffer of the image's size. The flow takes the
// results in file order and feeds the pixels through the row store's sink,
// which prints the rows and fills the screen copy as the decoder would have.
// A raster whose decode could come out differently from the one-thread run's
// in any way (refused, cut by the end of the input, running on past its
// image, or ending where the bytes it leaves unread are not plain) is
// decoded in place instead, from the same input.
#include <algorithm>
#include <utility>

#include "converter/wevlin.h"
#include "gif/lzw_decode.h"
#include "gif/raster_decoder.h"

namespace wevlin {

DecodeAhead* Decodes = nullptr;

namespace {

// Nothing is read further ahead than this, and no raster longer than it is
// decoded on a worker; the pixels of an image larger than it neither.
constexpr std::uint64_t AheadLimit = std::uint64_t{64} << 20;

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

void DecodeOnWorker(DecodeAhead::Raster& raster) {
  thread_local mirpa::RasterDecoder decoder;
  raster.Pixels.resize(static_cast<std::size_t>(raster.Area) + 2 * mirpa::RoomSlack + 16);
  mirpa::MemorySource source{raster.Bytes};
  mirpa::SpanSink sink{std::span(raster.Pixels).first(static_cast<std::size_t>(raster.Area))};
  const std::int16_t result = decoder.Decode(source, sink, raster.Bound);
  raster.Count = sink.Count;
  raster.Usable =
      result == 0 && sink.Count <= raster.Area && EndsLikeOneThread(raster.Bytes, source.Pos);
}

}  // namespace

DecodeAhead::DecodeAhead(EncodeQueue& workers, unsigned threads)
    : workers_(workers), threads_(threads) {
  Decodes = this;
}

DecodeAhead::~DecodeAhead() {
  Decodes = nullptr;
}

bool DecodeAhead::Decode(std::uint64_t area, std::uint64_t bound) {
  const std::uint64_t at = Input.Offset();
  if (rasters_.empty() || rasters_.front().Held->Offset != at) Restart(at, area, bound);
  ScanAhead(at);
  if (rasters_.empty() || rasters_.front().Held->Offset != at) return false;
  rasters_.front().Done.wait();
  Raster& raster = *rasters_.front().Held;
  const bool usable = raster.Usable && raster.Bound == bound && raster.Area == area;
  if (usable) {
    RowStoreSink sink = RowStoreSink::AtCursor();
    sink.PutString(raster.Pixels.data(), raster.Count);
    sink.Finish();
    FlushRow();
    Input.Consume(raster.Bytes.size());
  }
  // The buffers are used again rather than given back (see EncodeQueue).
  if (spare_.size() < 2 * std::size_t{threads_})
    spare_.push_back({std::move(raster.Bytes), std::move(raster.Pixels)});
  rasters_.pop_front();
  return usable;
}

// Drops what was found ahead and scans again from the current image's raster.
void DecodeAhead::Restart(std::uint64_t at, std::uint64_t area, std::uint64_t bound) {
  rasters_.clear();  // decodes still running hold their rasters
  scan_ = at;
  scanAtRaster_ = true;
  scanEnded_ = false;
  nextArea_ = area;
  nextBound_ = bound;
}

void DecodeAhead::ScanAhead(std::uint64_t at) {
  while (!scanEnded_ && rasters_.size() < 2 * std::size_t{threads_} && scan_ - at < AheadLimit)
    scanEnded_ = scanAtRaster_ ? !TakeRaster() : !PassBlock();
}

// The raster at the scan: gathered and handed to a worker; false when the
// input ends inside it or it is too long to hold.
bool DecodeAhead::TakeRaster() {
  std::uint64_t end = scan_ + 1;  // the minimum code size
  for (;;) {
    if (end - scan_ > AheadLimit || !Input.Has(end + 1)) return false;
    const std::uint8_t length = Input.Bytes(end, 1)[0];
    ++end;
    if (length == 0) break;
    end += length;
  }
  if (!Input.Has(end) || nextArea_ > AheadLimit) return false;
  const auto held = std::make_shared<Raster>();
  Raster& raster = *held;
  raster.Offset = scan_;
  raster.Area = nextArea_;
  raster.Bound = nextBound_;
  const auto bytes = Input.Bytes(scan_, static_cast<std::size_t>(end - scan_));
  if (!spare_.empty()) {
    raster.Bytes = std::move(spare_.back().first);
    raster.Pixels = std::move(spare_.back().second);
    spare_.pop_back();
  }
  raster.Bytes.assign(bytes.begin(), bytes.end());
  rasters_.push_back({held, workers_.Pool().Submit(
                                std::packaged_task<void()>([held] { DecodeOnWorker(*held); }))});
  scan_ = end;
  scanAtRaster_ = false;
  return true;
}

// The block at the scan passed as the block loop takes it: an image's
// descriptor and local map (its raster comes next), an extension, a stray
// byte. False at the terminator or the end of the input.
bool DecodeAhead::PassBlock() {
  if (!Input.Has(scan_ + 1)) return false;
  switch (Input.Bytes(scan_, 1)[0]) {
    case ',': {
      constexpr std::size_t Descriptor = 9;
      if (!Input.Has(scan_ + 1 + Descriptor)) return false;
      const auto d = Input.Bytes(scan_ + 1, Descriptor);
      mirpa::GifInfoRecord info{};
      info.ImageWidth = static_cast<std::uint16_t>(d[4] | d[5] << 8);
      info.ImageHeight = static_cast<std::uint16_t>(d[6] | d[7] << 8);
      const std::uint8_t flags = d[8];
      const std::size_t map = (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0;
      nextArea_ = std::uint64_t{info.ImageWidth} * info.ImageHeight;
      nextBound_ = mirpa::lzw::RunOnBound(info);
      scan_ += 1 + Descriptor + map;
      scanAtRaster_ = true;
      return true;
    }
    case '!':
      scan_ += 2;  // the introducer and the function code
      for (;;) {
        if (!Input.Has(scan_ + 1)) return false;
        const std::uint8_t length = Input.Bytes(scan_, 1)[0];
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
