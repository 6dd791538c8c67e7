// Encodes arbitrary pixels at an arbitrary depth and decodes the raster back:
// the decoder must give exactly the pixels (a pixel at or above the clear
// code is encoded as its low bits).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gif/decoder.h"
#include "gif/encoder.h"

namespace {

std::vector<std::uint8_t> Stream;
std::size_t ReadPos;
std::vector<std::uint8_t> Decoded;

void WriteByte(std::uint8_t b) {
  Stream.push_back(b);
}
std::uint8_t ReadByte() {
  return ReadPos < Stream.size() ? Stream[ReadPos++] : 0;
}
void PutPixel(std::uint16_t p) {
  Decoded.push_back(static_cast<std::uint8_t>(p));
  if (Decoded.size() > (1u << 22)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::uint16_t bits = static_cast<std::uint16_t>(data[0] % 8 + 1);
  // Repeat the pixels to reach long rasters (table resets, many sub-blocks)
  // from short inputs.
  const std::size_t repeat = data[1] % 16 + 1;
  std::vector<std::uint8_t> pixels;
  for (std::size_t r = 0; r < repeat; ++r) pixels.insert(pixels.end(), data + 2, data + size);

  Stream.clear();
  Decoded.clear();
  ReadPos = 0;
  tolve::GifWriteByte = WriteByte;
  tolve::InitEncoder();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {bits, bits};
  for (std::uint8_t p : pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();
  // Two rasters in a row must not disturb each other.
  const std::size_t firstEnd = Stream.size();
  for (std::uint8_t p : pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();

  const std::uint16_t codeSize = bits < 2 ? 2 : bits;
  const std::uint8_t mask = static_cast<std::uint8_t>((1u << codeSize) - 1);
  std::vector<std::uint8_t> expected;
  for (std::uint8_t p : pixels) expected.push_back(static_cast<std::uint8_t>(p & mask));

  mirpa::GifReadByte = ReadByte;
  mirpa::GifPutPixel = PutPixel;
  for (int raster = 0; raster < 2; ++raster) {
    ReadPos = raster == 0 ? 0 : firstEnd;
    Decoded.clear();
    if (mirpa::DecodeRaster() != 0) std::abort();
    if (Decoded != expected) std::abort();
  }
  return 0;
}
