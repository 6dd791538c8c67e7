// The record writers: signature, logical screen descriptor, colour map and
// image descriptor. They copy what the decoder has just read, so they read
// its public variables directly and keep no header values of their own.
#include <algorithm>

#include "gif/stream/encoder.h"

namespace tolve {

WriteByteProc GifWriteByte = nullptr;

void InitEncoder() {
  NewRaster = true;
}

namespace {

// Multi-byte numbers go out little-endian: low byte first.
void WriteWord(std::uint16_t value) {
  GifWriteByte(static_cast<std::uint8_t>(value & 0xFF));
  GifWriteByte(static_cast<std::uint8_t>(value >> 8));
}

}  // namespace

// Bit 7 global map, bits 6-4 colour bits - 1, bits 2-0 pixel bits - 1.
std::uint8_t ScreenFlags(std::uint16_t colorBits, std::uint16_t pixelBits, bool hasGlobalMap) {
  unsigned flags = 0;
  if (hasGlobalMap) flags |= 0x80u;
  flags |= (colorBits - 1u) << 4;
  flags |= pixelBits - 1u;
  return static_cast<std::uint8_t>(flags & 0xFF);
}

// Bit 7 local map, bit 6 interlaced, bits 2-0 pixel bits - 1.
std::uint8_t ImageFlags(std::uint16_t pixelBits, bool hasLocalMap, bool interlaced) {
  unsigned flags = 0;
  if (hasLocalMap) flags |= 0x80u;
  if (interlaced) flags |= 0x40u;
  flags |= pixelBits - 1u;
  return static_cast<std::uint8_t>(flags & 0xFF);
}

void WriteSignature() {
  // Always six bytes, whatever the string holds; a short string gives zeros.
  for (std::size_t i = 0; i < 6; ++i)
    GifWriteByte(i < mirpa::GifSignature.size() ? static_cast<std::uint8_t>(mirpa::GifSignature[i])
                                                : 0);
}

void WriteScreenDescriptor(std::uint16_t width, std::uint16_t height, std::uint16_t background,
                           std::uint16_t colorBits, std::uint16_t pixelBits, bool hasGlobalMap) {
  WriteWord(width);
  WriteWord(height);
  GifWriteByte(ScreenFlags(colorBits, pixelBits, hasGlobalMap));
  GifWriteByte(static_cast<std::uint8_t>(background & 0xFF));
  GifWriteByte(0);
}

void WriteColorMap() {
  // The map arrays hold 256 entries; a larger count cannot be served from
  // them, so the writer stops at the arrays' end.
  const std::size_t count = std::min<std::size_t>(mirpa::GifInfo.Colors(mirpa::ActiveMap), 256);
  for (std::size_t i = 0; i < count; ++i) {
    GifWriteByte(mirpa::MapRed[i]);
    GifWriteByte(mirpa::MapGreen[i]);
    GifWriteByte(mirpa::MapBlue[i]);
  }
}

void WriteImageDescriptor(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                          std::uint16_t height, std::uint16_t pixelBits, bool hasLocalMap,
                          bool interlaced) {
  WriteWord(left);
  WriteWord(top);
  WriteWord(width);
  WriteWord(height);
  GifWriteByte(ImageFlags(pixelBits, hasLocalMap, interlaced));
}

}  // namespace tolve
