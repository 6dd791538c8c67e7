// The LZW decoder's bit readers: the sub-block reader every source can be
// read with (BitReader), and the seam for a source that brings a reader of
// its own (BringsBitReader; gif/stream/gathered_source.h has the one the
// whole-file reader uses).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "gif/stream/lzw/sources.h"

namespace mirpa::lzw {

// The 8 bytes of v in the opposite order.
inline std::uint64_t ByteSwap(std::uint64_t v) {
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
  return r;
}

// The bit reader: variable-width codes from the data sub-blocks, least
// significant bit first. Window is a window on the bit stream: bit 16 is the
// next unused bit, the bits below it the last ones used, and Left unused bits
// sit from bit 16 up. Each byte goes in right above the unused bits, and each
// code shifts the window by its width. A byte is read only when the code
// needs one of its bits. The zero-length block that ends the data ends the
// raster as an end code would: the bits of a code cut short by it are
// dropped and the end code is returned.
struct BitReader {
  std::uint64_t Window = 0;
  std::uint32_t Left = 0;
  std::uint32_t BlockLeft = 0;

  template <ByteSource Source>
  [[gnu::always_inline]] std::uint32_t Code(std::uint32_t width, std::uint32_t mask,
                                            std::uint32_t endCode, Source& source) {
    if constexpr (ReadsAhead<Source>) {
      if (Left < width) {
        // As many bytes of this sub-block as fit above the unused bits, at
        // most six, in one load, when they make up the code.
        const std::span<const std::uint8_t> ahead = source.Window();
        const std::uint32_t room = (48 - Left) / 8;
        const std::uint32_t take = BlockLeft < room ? BlockLeft : room;
        if (ahead.size() >= 8 && Left + 8 * take >= width) [[likely]] {
          std::uint64_t bytes = 0;
          std::memcpy(&bytes, ahead.data(), sizeof bytes);
          if constexpr (std::endian::native == std::endian::big) bytes = ByteSwap(bytes);
          bytes &= ~std::uint64_t{0} >> (64 - 8 * take);
          Window |= bytes << (16 + Left);
          Left += 8 * take;
          BlockLeft -= take;
          source.Skip(static_cast<std::ptrdiff_t>(take));
        } else {
          GiveBack(source);
        }
      }
    }
    while (Left < width) {
      const std::int32_t byte = NextDataByte(BlockLeft, source);
      if (byte < 0) [[unlikely]] {
        Window >>= Left;
        Left = 0;
        return endCode;
      }
      Window |= static_cast<std::uint64_t>(byte) << (16 + Left);
      Left += 8;
    }
    const auto code = static_cast<std::uint32_t>(Window >> 16) & mask;
    Window >>= width;
    Left -= width;
    return code;
  }

  // Returns the whole bytes loaded ahead and not used to the source, so that
  // the reader is as one that reads a byte only when a code needs it.
  template <ByteSource Source>
  void GiveBack(Source& source) {
    if constexpr (ReadsAhead<Source>) {
      const std::uint32_t bytes = Left / 8;
      if (bytes == 0) return;
      Left -= 8 * bytes;
      Window &= (std::uint64_t{1} << (16 + Left)) - 1;
      BlockLeft += bytes;
      source.Skip(-static_cast<std::ptrdiff_t>(bytes));
    }
  }
};

// A source that brings a bit reader of its own (`typename S::Bits`, made
// from the source) is read with it in place of BitReader: one whose bytes
// need no sub-block logic per code. Such a reader has BitReader's Code and
// GiveBack and gives the same codes, and, for the stretches of place from
// values, CodesAtHand (how many codes of up to 16 bits its data still holds,
// at least) and CodeAtHand (the next code, its bits known to be there); the
// raster's bit state is not kept behind (it is for decoders with tables of
// their own).
template <class S>
concept BringsBitReader = ByteSource<S> && requires(S& source) {
  typename S::Bits;
  {typename S::Bits(source)};
};

template <class S>
struct ReaderFor {
  using type = BitReader;
};
template <BringsBitReader S>
struct ReaderFor<S> {
  using type = typename S::Bits;
};

}  // namespace mirpa::lzw
