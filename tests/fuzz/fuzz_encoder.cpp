// Encodes arbitrary pixels at an arbitrary depth and decodes the raster back:
// the decoder must give exactly the pixels (a pixel at or above the clear
// code is encoded as its low bits), in an image that holds them, as a host
// describes it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "gif/decoder.h"
#include "gif/encoder.h"

namespace {

// Kept across runs so that a run allocates nothing once they have grown.
std::vector<std::uint8_t> Pixels;
std::vector<std::uint8_t> Stream;
std::size_t ReadPos;
// Each decoded pixel is compared with the expected one as it comes.
std::span<const std::uint8_t> Expected;
std::size_t Decoded;
std::uint8_t Mask;

void WriteByte(std::uint8_t b) {
  Stream.push_back(b);
}
std::uint8_t ReadByte() {
  return ReadPos < Stream.size() ? Stream[ReadPos++] : 0;
}
void PutPixel(std::uint16_t p) {
  if (Decoded >= Expected.size() || static_cast<std::uint8_t>(p) != (Expected[Decoded] & Mask))
    std::abort();
  ++Decoded;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t bits = static_cast<std::uint16_t>(data[0] % 8 + 1);
  // Repeat the pixels to reach long rasters (table resets, many sub-blocks)
  // from short inputs.
  const std::size_t repeat = data[1] % 16 + 1;
  Pixels.clear();
  for (std::size_t r = 0; r < repeat; ++r) Pixels.insert(Pixels.end(), data + 2, data + size);

  Stream.clear();
  ReadPos = 0;
  tolve::GifWriteByte = WriteByte;
  tolve::InitEncoder();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {bits, bits};
  for (std::uint8_t p : Pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();
  // Two rasters in a row must not disturb each other; the second is the
  // pixels once, which costs a fraction of the first.
  const std::size_t firstEnd = Stream.size();
  const std::span<const std::uint8_t> once(data + 2, size - 2);
  for (std::uint8_t p : once) tolve::EncodePixel(p);
  tolve::FinishRaster();

  // The image a host would describe around these pixels (rows of at most
  // 65,535), which bounds how far the decoder lets a raster run on.
  const std::size_t width = std::clamp<std::size_t>(Pixels.size(), 1, 65535);
  mirpa::GifInfo.ImageWidth = static_cast<std::uint16_t>(width);
  mirpa::GifInfo.ImageHeight = static_cast<std::uint16_t>((Pixels.size() + width - 1) / width);

  const std::uint16_t codeSize = bits < 2 ? 2 : bits;
  Mask = static_cast<std::uint8_t>((1u << codeSize) - 1);
  mirpa::GifReadByte = ReadByte;
  mirpa::GifPutPixel = PutPixel;
  for (int raster = 0; raster < 2; ++raster) {
    ReadPos = raster == 0 ? 0 : firstEnd;
    Expected = raster == 0 ? std::span<const std::uint8_t>(Pixels) : once;
    Decoded = 0;
    if (mirpa::DecodeRaster() != 0) std::abort();
    if (Decoded != Expected.size()) std::abort();
  }
  return 0;
}
