// The raster decoder's callback form and the state its core (gif/lzw_decode.h)
// keeps between rasters.
#include <algorithm>

#include "gif/stream/decoder.h"
#include "gif/stream/decoder_internal.h"
#include "gif/stream/lzw_decode.h"

namespace mirpa {

namespace {

// One past the highest table entry written since the tables were last all
// zero. A raster in progress counts as having written all of them, so that a
// raster left by an exception is cleared up after in full.
std::uint32_t TablesWritten = 0;

}  // namespace

// The width starts one bit above the minimum code size; the entries start
// right after the two control codes. The tables and the bit reader are left
// alone.
void ResetCodeSize() {
  CodeSize = static_cast<std::uint16_t>(InitCodeSize + 1);
  MaxCode = static_cast<std::int16_t>(1 << CodeSize);
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = static_cast<std::uint16_t>(ClearCode + 1);
  FirstFree = static_cast<std::uint16_t>(EndCode + 1);
  FreeCode = static_cast<std::int16_t>(FirstFree);
}

namespace lzw {

BitReader LoadBitReader() {
  return {BitBuffer, static_cast<std::uint32_t>(BitsLeft), BlockLeft};
}

void SaveBitReader(const BitReader& reader) {
  BitBuffer = static_cast<std::uint32_t>(reader.Window);
  BitsLeft = static_cast<std::int16_t>(reader.Left);
  BlockLeft = static_cast<std::uint16_t>(reader.BlockLeft);
}

void StartRasterState() {
  std::fill_n(Prefix.begin(), TablesWritten, 0);
  std::fill_n(Suffix.begin(), TablesWritten, 0);
  TablesWritten = TableSize;
  OldCode = 0;
  InCode = 0;
  FirstChar = 0;
  SaveBitReader({});
}

void SaveRasterState(std::uint32_t codeSize, std::uint32_t mask, std::uint32_t freeCode,
                     std::uint32_t oldCode, std::uint32_t inCode, std::uint32_t firstChar,
                     const BitReader& reader, std::uint32_t highest) {
  CodeSize = static_cast<std::uint16_t>(codeSize);
  MaxCode = static_cast<std::int16_t>(mask + 1);
  FreeCode = static_cast<std::int16_t>(freeCode);
  OldCode = static_cast<std::uint16_t>(oldCode);
  InCode = static_cast<std::uint16_t>(inCode);
  FirstChar = static_cast<std::uint16_t>(firstChar);
  SaveBitReader(reader);
  TablesWritten = highest;
}

}  // namespace lzw

std::uint16_t ReadCode() {
  lzw::BitReader reader = lzw::LoadBitReader();
  CallbackSource source;
  const std::uint32_t code = reader.Code(CodeSize, CodeMask[CodeSize], EndCode, source);
  lzw::SaveBitReader(reader);
  return static_cast<std::uint16_t>(code);
}

std::int16_t DecodeRaster() {
  CallbackSource source;
  CallbackSink sink;
  return DecodeRaster(source, sink);
}

}  // namespace mirpa
