// The stream interface's private operations (gif/stream/decoder_state.cpp,
// stream_records.cpp and lzw_decoder.cpp define them), shared by the
// library's own source files and its tests. Hosts use gif/decoder.h and
// gif/lzw_decode.h.
#pragma once

#include <array>
#include <cstdint>

#include "gif/stream/decoder.h"
#include "gif/stream/lzw_decode.h"

namespace mirpa {

// Sub-block layer: bytes of the current data sub-block not yet read
// (0 = the next byte read is a length byte).
extern std::uint16_t BlockLeft;

std::uint16_t ReadWord();     // two bytes, low byte first
std::int16_t ReadDataByte();  // the next sub-block data byte 0..255, or -1 at a zero-length block
void SkipSubBlocks();         // the rest of a sub-block sequence, its zero-length block included

// The LZW raster decoder's state is declared in gif/stream/lzw/shared_state.h,
// beside the tables it views.

std::uint16_t ReadCode();  // EndCode at the zero-length block that ends the data

}  // namespace mirpa
