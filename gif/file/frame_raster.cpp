// The whole-file reader's seam to the LZW raster decoder: each thread
// decodes on tables of its own (a RasterDecoder), so rasters of any number of
// decoders and threads are decoded at once, and the global decoder state
// that the callback form uses is left alone.
#include "gif/file/frame_raster.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "gif/base/pass_walk.h"
#include "gif/file/stream_raster.h"
#include "gif/stream/gathered_source.h"
#include "gif/stream/raster_decoder.h"

namespace mirpa {
namespace {

struct RasterResult {
  std::int16_t Result = 0;  // the decoder's: 0, or -1 for a refused or corrupt raster
  std::size_t Pixels = 0;   // pixels given, at most out.size()
};

// Each thread's tables, shared by every kind of source.
RasterDecoder& ThreadDecoder() {
  thread_local RasterDecoder decoder;
  return decoder;
}

// One raster into `out`, in the raster's own order. The image's end is the
// raster's run-on bound: the first pixel past it (which the sink counts and
// drops) ends the raster as its end code would.
template <ByteSource Source>
RasterResult DecodeInto(Source& source, std::span<std::uint8_t> out) {
  SpanSink sink{out};
  const std::int16_t result = ThreadDecoder().Decode(source, sink, out.size() + 1);
  return {result, std::min(sink.Count, out.size())};
}

// Raster order to display order: each row to its place in the pass walk.
void Deinterlace(std::span<const std::uint8_t> raster, Frame& frame) {
  const std::size_t width = frame.Width;
  PassRow<std::uint32_t> at{1, 0};
  for (std::size_t from = 0; from < raster.size(); from += width) {
    std::copy_n(raster.begin() + static_cast<std::ptrdiff_t>(from), width,
                frame.Indices.begin() + static_cast<std::ptrdiff_t>(at.Y * width));
    at = NextPassRow<std::uint32_t>(at, 0, frame.Height, frame.Height);
  }
}

// Memory for `pixels` indices. Fresh memory of a frame of 64 KiB or more may
// have its pages taken from the kernel in one call: page by page, on first
// touch, a 640x480 frame's 75 faults cost a third as much as decoding it,
// and in one call about two thirds of that. Only advice: where the kernel
// does not take it, the pages come on first touch.
void ReserveIndices(std::vector<std::uint8_t>& indices, std::size_t pixels,
                    [[maybe_unused]] FreshPages pages) {
  if (indices.capacity() >= pixels) return;
  indices.reserve(pixels);
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  constexpr std::uintptr_t Page = 4096;
  if (pages != FreshPages::AtOnce || pixels < 16 * Page) return;
  const auto start = reinterpret_cast<std::uintptr_t>(indices.data());
  const std::uintptr_t begin = (start + Page - 1) & ~(Page - 1);
  const std::uintptr_t end = (start + pixels) & ~(Page - 1);
  madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
}

// A frame's indices from its raster, in display order; decodeInto(out)
// decodes the raster into `out` in the raster's own order. It depends on
// nothing but its arguments (each raster starts its own table), so the
// rasters of several frames can be decoded apart from the record walk and
// each other. The raster writes straight into the indices (memory a reused
// frame already has is kept, not cleared first); what it did not give is
// then made 0.
template <class DecodeInto>
DecodeError IndicesFrom(DecodeInto decodeInto, std::uint8_t minCodeSize, std::size_t offset,
                        Frame& frame, FreshPages pages) {
  const std::size_t pixels = std::size_t{frame.Width} * frame.Height;
  RasterResult result;
  if (frame.Interlaced) {
    std::vector<std::uint8_t> passes(pixels);
    result = decodeInto(std::span(passes));
    std::fill(passes.begin() + static_cast<std::ptrdiff_t>(result.Pixels), passes.end(), 0);
    ReserveIndices(frame.Indices, pixels, pages);
    frame.Indices.resize(pixels);
    Deinterlace(passes, frame);
  } else {
    ReserveIndices(frame.Indices, pixels, pages);
    frame.Indices.resize(pixels);
    result = decodeInto(std::span(frame.Indices));
    std::fill(frame.Indices.begin() + static_cast<std::ptrdiff_t>(result.Pixels),
              frame.Indices.end(), 0);
  }
  frame.Decoded = result.Pixels;
  if (result.Result >= 0) return {};
  return {ErrorKind::BadRaster,
          minCodeSize < 2 || minCodeSize > 9
              ? "a minimum code size outside 2..9"
              : "a corrupt raster (a code chain longer than the table)",
          offset};
}

}  // namespace

DecodeError DecodeFrameIndices(std::span<const std::uint8_t> raster, std::size_t offset,
                               Frame& frame, FreshPages pages) {
  auto decode = [raster](std::span<std::uint8_t> out) {
    // The raster's data in one piece, so that its codes are read without a
    // test for the end of a sub-block each.
    thread_local std::vector<std::uint8_t> gathered;
    GatheredSource source = Gather(raster, gathered);
    return DecodeInto(source, out);
  };
  return IndicesFrom(decode, raster[0], offset, frame, pages);
}

DecodeError DecodeFrameIndices(StreamRasterSource& raster, std::uint8_t minCodeSize,
                               std::size_t offset, Frame& frame) {
  return IndicesFrom([&raster](std::span<std::uint8_t> out) { return DecodeInto(raster, out); },
                     minCodeSize, offset, frame, FreshPages::AtOnce);
}

}  // namespace mirpa
