// Feeds arbitrary streams to the decoding library the way a viewer does:
// signature, screen descriptor, maps, then the block loop, with zeros after
// the end of the data. A raster ends at the zero-length block that ends its
// data, so every run ends soon after the input does: reading far past the
// end (more than a colour map, a descriptor and one sub-block of zeros) is
// a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gif/decoder.h"

namespace {

const std::uint8_t* Data;
std::size_t Size;
std::size_t Pos;
std::uint32_t Checksum;

constexpr std::size_t MaxReadsPastEnd = 768 + 9 + 256 + 16;

std::uint8_t ReadByte() {
  if (Pos < Size) return Data[Pos++];
  if (++Pos - Size > MaxReadsPastEnd) std::abort();
  return 0;
}

void PutPixel(std::uint16_t pixel) {
  Checksum = Checksum * 31 + pixel;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Data = data;
  Size = size;
  Pos = 0;
  mirpa::GifReadByte = ReadByte;
  mirpa::GifPutPixel = PutPixel;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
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
  return 0;
}
