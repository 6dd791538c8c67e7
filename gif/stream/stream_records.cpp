// Readers of the stream records around a raster: signature, logical screen
// descriptor, colour map, image descriptor and extension block, and the data
// sub-block layer they share with the raster decoder. They check nothing:
// each consumes its fixed pattern of bytes and stores what it finds.
#include "gif/stream/decoder.h"
#include "gif/stream/decoder_internal.h"
#include "gif/stream/lzw_decode.h"
#include "gif/stream/record_readers.h"

namespace mirpa {

std::uint16_t ReadWord() {
  CallbackSource source;
  return records::ReadWord(source);
}

std::int16_t ReadDataByte() {
  CallbackSource source;
  return static_cast<std::int16_t>(lzw::NextDataByte(BlockLeft, source));
}

// The readers of gif/decoder.h: gif/record_readers.h on the global instance
// and the host's callback source.
void ReadSignature() {
  CallbackSource source;
  records::ReadSignature(GlobalRecords, source);
}

void ReadScreenDescriptor() {
  CallbackSource source;
  records::ReadScreenDescriptor(GlobalRecords, source);
}

void ReadColorMap() {
  CallbackSource source;
  records::ReadColorMap(GlobalRecords, source);
}

void ReadImageDescriptor() {
  CallbackSource source;
  records::ReadImageDescriptor(GlobalRecords, source);
}

void SkipSubBlocks() {
  CallbackSource source;
  records::SkipSubBlocks(BlockLeft, source);
}

// The function code, then data sub-blocks up to and including the
// zero-length terminator, all discarded.
void SkipExtension() {
  GifReadByte();
  BlockLeft = 0;
  SkipSubBlocks();
}

}  // namespace mirpa
