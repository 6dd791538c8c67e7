// The LZW raster decoder's core, written once for every byte source and
// pixel sink. DecodeRaster() in gif/decoder.h is this core with a source that
// calls GifReadByte and a sink that calls GifPutPixel, once per byte and per
// pixel; a host that knows its source and sink at compile time calls
// DecodeRaster(source, sink) with its own, and the compiler can inline them.
//
// Whatever the source and sink, the core reads the same bytes at the same
// moments (a byte only when a code needs one of its bits), and hands on the
// same pixels in the same order: a sink that looks at the source sees it as
// the callback form would have left it at that pixel.
//
// The parts, each in gif/stream/lzw/: the byte sources (sources.h), the bit
// readers (bit_readers.h), the pixel sinks (sinks.h), the tables (tables.h),
// the library's one decoder state (shared_state.h), the core and its ways
// (core.h) and the test and bench hooks (hooks.h).
#pragma once

#include <cstdint>

#include "gif/stream/decoder.h"
#include "gif/stream/lzw/bit_readers.h"
#include "gif/stream/lzw/core.h"
#include "gif/stream/lzw/hooks.h"
#include "gif/stream/lzw/shared_state.h"
#include "gif/stream/lzw/sinks.h"
#include "gif/stream/lzw/sources.h"
#include "gif/stream/lzw/tables.h"

namespace mirpa {
namespace lzw {

// The most pixels a raster delivers: twice the image's (GifInfo as the image
// descriptor set it) and 65,536 more. No real file's raster comes near it; one
// whose codes run on past its image (the hosts place such pixels again from
// the first row) ends there as if its end code had come, so that a file's cost
// follows its size and its image's, not what its codes expand to.
inline std::uint64_t RunOnBound(const GifInfoRecord& info) {
  return 2 * std::uint64_t{info.ImageWidth} * info.ImageHeight + 65536;
}

// The library's one decoder: the shared tables, the state in the globals.
template <class Hooks, ByteSource Source, PixelSink Sink>
[[gnu::always_inline]] inline std::int16_t DecodeRasterCore(Source& source, Sink& sink) {
  static_assert(!BringsBitReader<Source>, "the library's decoder keeps the block reader's state");
  StartRasterState();
  InitCodeSize = source.ReadByte();
  if (InitCodeSize < 2 || InitCodeSize > 9) return -1;
  ResetCodeSize();
  Core<Source, Sink, SharedTableView, Hooks> core(source, sink, {}, InitCodeSize,
                                                  RunOnBound(GifInfo));
  const std::int16_t result = core.Run();
  const CoreEnd end = core.End();
  SaveRasterState(end.CodeSize, end.Mask, end.FreeCode, end.OldCode, end.InCode, end.FirstChar,
                  end.Bits, end.Highest);
  return result;
}

}  // namespace lzw

// Expands one raster from `source` into `sink`; the result, the run-on bound
// (RunOnBound, from GifInfo) and the state left behind are DecodeRaster()'s. If the source or the
// sink throws, the raster ends there: the tables hold the entries made so far, the rest of the
// decoder state is as the raster's start left it, and the next raster starts
// afresh. Hooks are the tests' and the bench's (gif/stream/lzw/hooks.h).
template <class Hooks = lzw::NoHooks, ByteSource Source, PixelSink Sink>
std::int16_t DecodeRaster(Source& source, Sink& sink) {
  // Plain locals, so that nothing but the core can reach the copies.
  if constexpr (lzw::WorksOnACopy<Source> && lzw::WorksOnACopy<Sink>) {
    Source from = source;
    Sink to = sink;
    const std::int16_t result = lzw::DecodeRasterCore<Hooks>(from, to);
    source = from;
    sink = to;
    return result;
  } else if constexpr (lzw::WorksOnACopy<Source>) {
    Source from = source;
    const std::int16_t result = lzw::DecodeRasterCore<Hooks>(from, sink);
    source = from;
    return result;
  } else if constexpr (lzw::WorksOnACopy<Sink>) {
    Sink to = sink;
    const std::int16_t result = lzw::DecodeRasterCore<Hooks>(source, to);
    sink = to;
    return result;
  } else {
    return lzw::DecodeRasterCore<Hooks>(source, sink);
  }
}

}  // namespace mirpa
