/*
 * Serves one input at a time from shared static state that StartInput points at new data, and
 * folds the pixels into a running checksum.
 */
#include "tests/fuzz/fuzz_decoder_io.h"

#include <cstdlib>

namespace fuzzdecoder {
namespace {

const std::uint8_t* Data;
std::size_t Size;
std::size_t Pos;
std::uint32_t Checksum;

constexpr std::size_t MaxReadsPastEnd = 768 + 9 + 256 + 16;

}  // namespace

void StartInput(const std::uint8_t* data, std::size_t size) {
  Data = data;
  Size = size;
  Pos = 0;
}

bool InputLeft() {
  return Pos < Size;
}

std::uint8_t ReadByte() {
  if (Pos < Size) return Data[Pos++];
  // Pos keeps counting past the end, so the difference is the number of zeros served.
  if (++Pos - Size > MaxReadsPastEnd) std::abort();
  return 0;
}

void PutPixel(std::uint16_t pixel) {
  Checksum = Checksum * 31 + pixel;
}

}  // namespace fuzzdecoder
