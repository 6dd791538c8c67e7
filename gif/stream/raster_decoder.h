// A raster decoder with tables of its own: the core of gif/lzw_decode.h run
// on this object's tables, leaving the library's global decoder state alone.
// Each object decodes one raster at a time; any number of them may decode on
// as many threads at once.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "gif/stream/lzw_decode.h"

namespace mirpa {

class RasterDecoder {
 public:
  // Decodes one raster (its minimum code size byte, then its data
  // sub-blocks) from `source` into `sink`, handing on at most `bound` pixels
  // (RunOnBound of the image). The pixels and the result are those of
  // DecodeRaster(source, sink) for the same image: 0, or -1 for a minimum
  // code size outside 2..9 or a corrupt chain. If the source or the sink
  // throws, the raster ends there and the next one starts afresh.
  template <ByteSource Source, PixelSink Sink>
  std::int16_t Decode(Source& source, Sink& sink, std::uint64_t bound) {
    // Plain locals for a source or sink that works on a copy, so that nothing
    // but the core can reach them; they go back when the raster ends.
    Working<Source> from = source;
    Working<Sink> to = sink;
    const std::int16_t result = Run(from, to, bound);
    if constexpr (lzw::WorksOnACopy<Source>) source = from;
    if constexpr (lzw::WorksOnACopy<Sink>) sink = to;
    return result;
  }

 private:
  template <class T>
  using Working = std::conditional_t<lzw::WorksOnACopy<T>, T, T&>;

  template <ByteSource Source, PixelSink Sink>
  [[gnu::always_inline]] std::int16_t Run(Source& source, Sink& sink, std::uint64_t bound) {
    if (!tables_) tables_ = std::make_unique<lzw::TableStore>();
    StartRaster();
    const std::uint32_t minCodeSize = source.ReadByte();
    if (minCodeSize < 2 || minCodeSize > 9) return -1;
    lzw::Core<Source, Sink, lzw::StoreTableView> core(source, sink, {tables_.get()}, minCodeSize,
                                                      bound);
    const std::int16_t result = core.Run();
    written_ = core.End().Highest;
    return result;
  }

  // Each raster starts from zeroed string tables, as the global decoder's
  // do (a corrupt raster can read an entry before it makes it); only the
  // entries written since are cleared. A raster in progress counts as having
  // written them all, so that one ended by an exception is cleared in full.
  void StartRaster() {
    std::fill_n(tables_->Prefix.begin(), written_, 0);
    std::fill_n(tables_->Suffix.begin(), written_, 0);
    written_ = TableSize;
  }

  std::unique_ptr<lzw::TableStore> tables_;  // made at the first raster
  std::uint32_t written_ = 0;                // one past the highest entry written
};

}  // namespace mirpa
