// The decoding library's private state and internal operations, shared by its
// own source files (and reachable by its tests). Hosts use gif/decoder.h only.
#pragma once

#include <array>
#include <cstdint>

#include "gif/decoder.h"

namespace mirpa {

// Sub-block layer: bytes of the current data sub-block not yet read
// (0 = the next byte read is a length byte).
extern std::uint16_t BlockLeft;

std::uint16_t ReadWord();     // two bytes, low byte first
std::int16_t ReadDataByte();  // the next sub-block data byte 0..255, or -1 at a zero-length block

// LZW raster decoder state.
inline constexpr std::size_t TableSize = 4096;  // codes 0..4095

extern std::uint16_t InitCodeSize;  // the raster's minimum code size
extern std::uint16_t CodeSize;      // current code width, InitCodeSize + 1 .. 12
extern std::uint16_t ClearCode;     // 2^InitCodeSize
extern std::uint16_t EndCode;       // ClearCode + 1
extern std::uint16_t FirstFree;     // ClearCode + 2, the first entry after a clear
extern std::int16_t FreeCode;       // the next entry to be made
extern std::int16_t MaxCode;        // 2^CodeSize: the width grows when FreeCode reaches it
extern std::uint16_t OldCode;       // the previous code, as read
extern std::uint16_t InCode;        // the code just read
extern std::uint16_t FirstChar;     // first pixel of the string just decoded
extern std::array<std::uint16_t, TableSize> Prefix;
extern std::array<std::uint8_t, TableSize> Suffix;
extern std::array<std::uint8_t, TableSize> PixelStack;
extern std::int16_t StackCount;
extern std::uint32_t BitBuffer;  // unused bits of the last data byte in bits 16 and up
extern std::int16_t BitsLeft;    // how many of them, 0..8

void ResetCodeSize();
std::uint16_t ReadCode();

// The steps of ReadDataByte and ReadCode on a caller's copy of their state,
// so that the raster decoder can keep that state in registers; the
// functions above run the same steps on the globals.

// One data byte of the current sub-block sequence: a length byte is read
// when the block is used up; a zero-length block yields -1 and leaves
// blockLeft 0, so the next call reads the following byte as a length byte.
inline std::int16_t NextDataByte(std::uint16_t& blockLeft) {
  if (blockLeft == 0) {
    blockLeft = GifReadByte();
    if (blockLeft == 0) return -1;
  }
  --blockLeft;
  return GifReadByte();
}

// The next code of `codeSize` bits, least significant bit first. The unused
// bits of the last data byte sit in bits 16 and up of bitBuffer; the code is
// built in the top codeSize bits of its low 16 bits. A byte is read only when
// the code needs one of its bits; a -1 from the sub-block layer enters the
// buffer as FFh.
inline std::uint16_t NextCode(std::uint32_t& bitBuffer, std::int16_t& bitsLeft,
                              std::uint16_t& blockLeft, std::uint16_t codeSize) {
  std::int16_t need = static_cast<std::int16_t>(codeSize);
  while (need > bitsLeft) {
    bitBuffer >>= bitsLeft;
    need = static_cast<std::int16_t>(need - bitsLeft);
    auto byte = static_cast<std::uint8_t>(NextDataByte(blockLeft));
    bitBuffer = (bitBuffer & 0xFFFFu) | (static_cast<std::uint32_t>(byte) << 16);
    bitsLeft = 8;
  }
  if (need > 0) {
    bitBuffer >>= need;
    bitsLeft = static_cast<std::int16_t>(bitsLeft - need);
  }
  return static_cast<std::uint16_t>((static_cast<std::uint16_t>(bitBuffer) >> (16 - codeSize)) &
                                    CodeMask[codeSize]);
}

}  // namespace mirpa
