// A raster's data sub-blocks gathered into one piece, for a decoder that has
// the whole raster at hand: its codes are read with no sub-block logic per
// code, in one unaligned 8-byte load each.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "gif/stream/lzw_decode.h"

namespace mirpa {

// The raster's minimum code size byte, then its data bytes (Size in all),
// then ReadSlack zero bytes that are readable but not part of it. Pos is the
// next byte: after a raster, one past the last byte a code used (a decoder
// that reads a byte only when a code needs it would have read as many). Ran
// says the data ran out before an end code came.
struct GatheredSource {
  static constexpr bool WorksOnACopy = true;
  static constexpr std::size_t ReadSlack = 8;
  const std::uint8_t* Bytes = nullptr;
  std::size_t Size = 0;
  std::size_t Pos = 0;
  bool Ran = false;

  std::uint8_t ReadByte() { return Pos < Size ? Bytes[Pos++] : 0; }

  // Codes at a bit position in the gathered bytes, least significant bit
  // first. A code that would reach past the data ends the raster as the
  // zero-length block does: its bits are dropped and the end code returned.
  struct Bits {
    const std::uint8_t* Data;
    std::uint64_t At, End;  // in bits
    bool Ran = false;

    explicit Bits(const GatheredSource& source)
        : Data(source.Bytes),
          At(8 * std::uint64_t{source.Pos}),
          End(8 * std::uint64_t{source.Size}) {}

    [[gnu::always_inline]] std::uint32_t Code(std::uint32_t width, std::uint32_t mask,
                                              std::uint32_t endCode, GatheredSource&) {
      if (At + width > End) [[unlikely]] {
        At = End;
        Ran = true;
        return endCode;
      }
      return CodeAtHand(width, mask);
    }

    // How many codes of up to 16 bits the data holds from here on, at least.
    std::uint64_t CodesAtHand() const { return (End - At) / 16; }

    // The next code, whose bits are known to be in the data.
    [[gnu::always_inline]] std::uint32_t CodeAtHand(std::uint32_t width, std::uint32_t mask) {
      // At / 8 < Size, so the 8 bytes lie within the data and its slack.
      std::uint64_t bytes = 0;
      std::memcpy(&bytes, Data + (At >> 3), sizeof bytes);
      if constexpr (std::endian::native == std::endian::big) bytes = lzw::ByteSwap(bytes);
      const auto code = static_cast<std::uint32_t>(bytes >> (At & 7)) & mask;
      At += width;
      return code;
    }

    void GiveBack(GatheredSource& source) const {
      source.Pos = static_cast<std::size_t>((At + 7) / 8);
      source.Ran = Ran;
    }
  };
};

// Gathers `raster` (its minimum code size byte, then data sub-blocks) into
// `store` and returns a source over it: the bytes a MemorySource over the
// raster gives the decoder, up to the first zero-length block, with the same
// zeros where the raster is cut short (a cut block's missing bytes, and a
// zero-length block past the end). `store` keeps its memory for the next.
GatheredSource Gather(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& store);

}  // namespace mirpa
