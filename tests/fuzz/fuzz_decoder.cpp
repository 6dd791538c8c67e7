// Feeds arbitrary streams to the decoding library the way a viewer does:
// signature, screen descriptor, maps, then the block loop, with zeros after
// the end of the data. A raster ends at the zero-length block that ends its
// data, so every run ends soon after the input does: reading far past the
// end is a finding (tests/fuzz/fuzz_decoder_io.cpp).
#include <cstddef>
#include <cstdint>

#include "gif/decoder.h"
#include "tests/fuzz/fuzz_decoder_io.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzdecoder::StartInput(data, size);
  mirpa::GifReadByte = fuzzdecoder::ReadByte;
  mirpa::GifPutPixel = fuzzdecoder::PutPixel;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  while (fuzzdecoder::InputLeft()) {
    std::uint8_t block = fuzzdecoder::ReadByte();
    if (block == ',') {
      mirpa::ReadImageDescriptor();
      mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
      if (mirpa::HasLocalMap) mirpa::ReadColorMap();
      if (mirpa::DecodeRaster() != 0) break;
    } else if (block == '!') {
      mirpa::SkipExtension();
    }
  }
  return 0;
}
