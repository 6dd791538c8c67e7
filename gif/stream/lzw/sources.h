// The LZW decoder's byte sources: what a source must offer (ByteSource),
// the callback form's and the memory source, what lets the decoder work on a
// copy of a source or sink, or load a source's bytes ahead, and the
// sub-block layer's one data byte.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gif/stream/decoder.h"

namespace mirpa {

// Where the raster's bytes come from: ReadByte gives the next one.
template <class S>
concept ByteSource = requires(S& source) {
  { source.ReadByte() } -> std::convertible_to<std::uint8_t>;
};

// The callback form's source.
struct CallbackSource {
  std::uint8_t ReadByte() { return GifReadByte(); }
};

// A source over bytes in memory; zeros past their end, as from a file that
// has run out. The bytes are the caller's, read where they lie: they must be
// there whenever a decode reads through the source.
struct MemorySource {
  static constexpr bool WorksOnACopy = true;
  std::span<const std::uint8_t> Bytes;
  std::size_t Pos = 0;
  std::uint8_t ReadByte() { return Pos < Bytes.size() ? Bytes[Pos++] : 0; }
  std::span<const std::uint8_t> Window() const {
    return Pos < Bytes.size() ? Bytes.subspan(Pos) : std::span<const std::uint8_t>{};
  }
  void Skip(std::ptrdiff_t n) {
    Pos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Pos) + n);
  }
};

namespace lzw {

// A source or sink that nothing else looks at while a raster is decoded
// (WorksOnACopy) is decoded with a copy of it, which the compiler can keep
// in registers; the copy goes back to the caller's when the raster ends (an
// exception leaves the caller's as it was before the raster).
template <class T>
concept WorksOnACopy = requires {
  requires T::WorksOnACopy;
};

// A source the decoder works on a copy of, whose bytes it can see ahead:
// Window() gives the bytes from the next one on that can be read now (as
// many as are at hand), Skip(n) moves on by n (back, for n < 0). The bit
// reader loads several bytes of a sub-block at once from such a source and
// gives back what it did not use before it reads a byte the slow way, and
// when the raster ends.
template <class S>
concept ReadsAhead = ByteSource<S> && WorksOnACopy<S> && requires(S& source, std::ptrdiff_t n) {
  { source.Window() } -> std::convertible_to<std::span<const std::uint8_t>>;
  source.Skip(n);
};

// One data byte of the current sub-block sequence: a length byte is read
// when the block is used up; a zero-length block yields -1 and leaves the
// count 0, so the next call reads the following byte as a length byte.
template <class Count, ByteSource Source>
std::int32_t NextDataByte(Count& blockLeft, Source& source) {
  if (blockLeft == 0) [[unlikely]] {
    blockLeft = source.ReadByte();
    if (blockLeft == 0) [[unlikely]]
      return -1;
  }
  --blockLeft;
  return source.ReadByte();
}

}  // namespace lzw
}  // namespace mirpa
