// The library's one decoder state: the callback form (DecodeRaster() in
// gif/stream/decoder.h) and the inline forms (gif/stream/lzw_decode.h) decode
// on these tables and leave their state here. A decoder with tables of its
// own (gif/stream/raster_decoder.h) neither reads nor writes any of it. The
// variables are defined in gif/stream/decoder_state.cpp, the operations in
// gif/stream/lzw_decoder.cpp.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "gif/stream/lzw/bit_readers.h"
#include "gif/stream/lzw/tables.h"

namespace mirpa {

// The state of the library's decoder. A host reads it only to look behind
// the scenes (the tests do); the core (lzw::Core) works on the tables and
// keeps the rest in itself while a raster is decoded, and this state is
// written when the raster ends.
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
extern std::array<std::uint8_t, TableSize + StackSlack> PixelStack;
extern std::uint32_t BitBuffer;  // unused bits of the last data byte in bits 16 and up
extern std::int16_t BitsLeft;    // how many of them, 0..8

// The width starts one bit above the minimum code size; the entries start
// right after the two control codes.
void ResetCodeSize();

namespace lzw {

// The library's bit reader state (BitBuffer, BitsLeft, BlockLeft) as a
// reader, and back. Between codes at most 8 bits are unused, so the window's
// low 32 bits are all there is of it.
BitReader LoadBitReader();
void SaveBitReader(const BitReader& reader);

// The state a raster starts from: the bit reader and the string state zero,
// and the tables as a fresh process has them (a corrupt raster can read an
// entry before it makes it). Only the entries that rasters have written
// since are cleared; until a raster ends normally all of them count.
void StartRasterState();

// Writes the hot state back at the end of a raster; `highest` is one past
// the highest entry it made.
void SaveRasterState(std::uint32_t codeSize, std::uint32_t mask, std::uint32_t freeCode,
                     std::uint32_t oldCode, std::uint32_t inCode, std::uint32_t firstChar,
                     const BitReader& reader, std::uint32_t highest);

// The side tables of the ways, beside Prefix and Suffix: where each entry's
// string was last written (copy), its length (place and copy), and for
// strings of up to 8 pixels the pixels themselves, first in the lowest byte
// (place).
inline std::array<std::uint32_t, TableSize> StringStart;
inline std::array<std::uint16_t, TableSize> StringLength;
inline std::array<std::uint64_t, TableSize> StringValue;

// The view of the tables above.
struct SharedTableView {
  std::uint16_t* Prefix() const { return mirpa::Prefix.data(); }
  std::uint8_t* Suffix() const { return mirpa::Suffix.data(); }
  std::uint8_t* Stack() const { return PixelStack.data(); }
  std::uint32_t* Start() const { return StringStart.data(); }
  std::uint16_t* Length() const { return StringLength.data(); }
  std::uint64_t* Value() const { return StringValue.data(); }
};

}  // namespace lzw
}  // namespace mirpa
