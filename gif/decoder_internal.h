// The decoding library's private state and internal operations, shared by its
// own source files, the raster decoder's core (gif/lzw_decode.h) and its
// tests. Hosts use gif/decoder.h and gif/lzw_decode.h.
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
void SkipSubBlocks();         // the rest of a sub-block sequence, its zero-length block included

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
// Strings are built backwards from the end of the pixel stack; the 16 bytes
// after it let a string be copied from there in 16-byte pieces.
inline constexpr std::size_t StackSlack = 16;
extern std::array<std::uint8_t, TableSize + StackSlack> PixelStack;
extern std::int16_t StackCount;
extern std::uint32_t BitBuffer;  // unused bits of the last data byte in bits 16 and up
extern std::int16_t BitsLeft;    // how many of them, 0..8

void ResetCodeSize();
std::uint16_t ReadCode();  // EndCode at the zero-length block that ends the data

}  // namespace mirpa
