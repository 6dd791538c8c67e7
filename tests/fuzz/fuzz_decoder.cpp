// Feeds arbitrary streams to the decoding library the way a viewer does:
// signature, screen descriptor, maps, then the block loop, with zeros after
// the end of the data. Pixels are bounded per run: a raster without an end
// code goes on for ever by design, so the sink stops it once the data is used
// up and a generous number of pixels has passed.
#include <cstddef>
#include <cstdint>

#include "gif/decoder.h"

namespace {

const std::uint8_t* Data;
std::size_t Size;
std::size_t Pos;
std::size_t PixelsAfterEnd;
std::uint32_t Checksum;

struct StopRaster {};

std::uint8_t ReadByte() {
  return Pos < Size ? Data[Pos++] : (++Pos, 0);
}

void PutPixel(std::uint16_t pixel) {
  Checksum = Checksum * 31 + pixel;
  if (Pos >= Size && ++PixelsAfterEnd > (1u << 16)) throw StopRaster{};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Data = data;
  Size = size;
  Pos = 0;
  PixelsAfterEnd = 0;
  mirpa::GifReadByte = ReadByte;
  mirpa::GifPutPixel = PutPixel;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  try {
    while (Pos < Size) {
      std::uint8_t block = ReadByte();
      if (block == ',') {
        mirpa::ReadImageDescriptor();
        mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
        if (mirpa::HasLocalMap) mirpa::ReadColorMap();
        if (mirpa::DecodeRaster() != 0) break;
      } else if (block == '!') {
        mirpa::SkipExtension();
      }
    }
  } catch (const StopRaster&) {
  }
  return 0;
}
