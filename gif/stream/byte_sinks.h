// Where the encoding library's bytes go: what a byte sink must offer, and the
// two the library has, the callback slot's and a byte vector. The record
// writers (gif/stream/record_writers.h) and the LZW raster encoder
// (gif/lzw_encode.h) write through the same sinks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolve {

using WriteByteProc = void (*)(std::uint8_t byte);

// Byte sink, set by the host before the first library call.
extern WriteByteProc GifWriteByte;

// Where encoded bytes go: Write is called with each finished piece (a
// record, the raster's code size byte, a whole sub-block with its length
// byte, the end of the raster), in stream order.
template <class S>
concept ByteSink = requires(S& sink, const std::uint8_t* bytes, std::size_t count) {
  sink.Write(bytes, count);
};

// The callback form's sink: one GifWriteByte call per byte.
struct CallbackByteSink {
  void Write(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) GifWriteByte(bytes[i]);
  }
};

// A sink that appends to a byte vector, which must outlive it.
struct VectorSink {
  std::vector<std::uint8_t>& Out;
  void Write(const std::uint8_t* bytes, std::size_t count) {
    Out.insert(Out.end(), bytes, bytes + count);
  }
};

}  // namespace tolve
