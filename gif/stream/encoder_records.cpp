// The global record writers: signature, logical screen descriptor, colour
// map and image descriptor, those of gif/stream/record_writers.h through the
// callback slot. They copy what the decoder has just read, so they read its
// public variables directly and keep no header values of their own.
#include <algorithm>
#include <array>

#include "gif/stream/encoder.h"
#include "gif/stream/record_writers.h"

namespace tolve {

WriteByteProc GifWriteByte = nullptr;

void InitEncoder() {
  NewRaster = true;
}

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
  CallbackByteSink sink;
  records::WriteSignature(sink, mirpa::GifSignature);
}

void WriteScreenDescriptor(std::uint16_t width, std::uint16_t height, std::uint16_t background,
                           std::uint16_t colorBits, std::uint16_t pixelBits, bool hasGlobalMap) {
  CallbackByteSink sink;
  records::WriteScreenDescriptor(sink, width, height, background, colorBits, pixelBits,
                                 hasGlobalMap);
}

void WriteColorMap() {
  // The map arrays hold 256 entries; a larger count cannot be served from
  // them, so the writer stops at the arrays' end.
  const std::size_t count = std::min<std::size_t>(mirpa::GifInfo.Colors(mirpa::ActiveMap), 256);
  CallbackByteSink sink;
  records::WriteColorMap(sink, count, [](std::size_t i) {
    return std::array<std::uint8_t, 3>{mirpa::MapRed[i], mirpa::MapGreen[i], mirpa::MapBlue[i]};
  });
}

void WriteImageDescriptor(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                          std::uint16_t height, std::uint16_t pixelBits, bool hasLocalMap,
                          bool interlaced) {
  CallbackByteSink sink;
  records::WriteImageDescriptor(sink, left, top, width, height, pixelBits, hasLocalMap, interlaced);
}

}  // namespace tolve
