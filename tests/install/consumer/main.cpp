// Another project's program on the installed libraries: encodes one pixel and
// decodes it back.
#include <cstdio>
#include <vector>

#include "gif/decoder.h"
#include "gif/encoder.h"

namespace {
std::vector<std::uint8_t> Bytes;
std::size_t Next;
int Pixel = -1;
void Write(std::uint8_t b) {
  Bytes.push_back(b);
}
std::uint8_t Read() {
  return Next < Bytes.size() ? Bytes[Next++] : 0;
}
void Put(std::uint16_t p) {
  Pixel = p;
}
}  // namespace

int main() {
  tolve::GifWriteByte = Write;
  tolve::InitEncoder();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {1, 1};
  tolve::EncodePixel(1);
  tolve::FinishRaster();
  mirpa::GifReadByte = Read;
  mirpa::GifPutPixel = Put;
  const int result = mirpa::DecodeRaster();
  std::printf("%zu bytes, result %d, pixel %d\n", Bytes.size(), result, Pixel);
  return Bytes.size() == 5 && result == 0 && Pixel == 1 ? 0 : 1;
}
