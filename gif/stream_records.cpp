// Readers of the stream records around a raster: signature, logical screen
// descriptor, colour map, image descriptor and extension block, and the data
// sub-block layer they share with the raster decoder. They check nothing:
// each consumes its fixed pattern of bytes and stores what it finds.
#include <algorithm>

#include "gif/decoder.h"
#include "gif/decoder_internal.h"
#include "gif/lzw_decode.h"

namespace mirpa {

std::uint16_t ReadWord() {
  std::uint16_t low = GifReadByte();
  std::uint16_t high = GifReadByte();
  return static_cast<std::uint16_t>(low + 256 * high);
}

std::int16_t ReadDataByte() {
  CallbackSource source;
  return static_cast<std::int16_t>(lzw::NextDataByte(BlockLeft, source));
}

// Six characters, any byte values; comparing them is the host's decision.
void ReadSignature() {
  GifSignature.clear();
  for (int i = 0; i < 6; ++i) GifSignature.push_back(static_cast<char>(GifReadByte()));
}

// width(2) height(2) flags(1) background(1) reserved(1).
// Flags: bit 7 global map; bits 6-4 colour resolution - 1; bit 3 unused;
// bits 2-0 bits per pixel - 1.
void ReadScreenDescriptor() {
  GifInfo.ScreenWidth = ReadWord();
  GifInfo.ScreenHeight = ReadWord();
  std::uint8_t flags = GifReadByte();
  HasGlobalMap = (flags & 0x80) != 0;
  GifInfo.ColorBits = static_cast<std::uint16_t>(((flags & 0x70) >> 4) + 1);
  PixelBits[0] = static_cast<std::uint16_t>((flags & 7) + 1);
  GifInfo.GlobalColors = static_cast<std::uint16_t>(1u << PixelBits[0]);
  GifInfo.Background = GifReadByte();
  GifReadByte();  // reserved
}

// r, g, b for each colour of the active map, into the shared arrays; entries
// past the map's count keep what they held.
void ReadColorMap() {
  // The count comes from the descriptor readers (2..256); one a host set
  // itself must still not run past the arrays.
  std::size_t count = std::min<std::size_t>(GifInfo.Colors(ActiveMap), MapRed.size());
  for (std::size_t i = 0; i < count; ++i) {
    MapRed[i] = GifReadByte();
    MapGreen[i] = GifReadByte();
    MapBlue[i] = GifReadByte();
  }
}

// left(2) top(2) width(2) height(2) flags(1), after the ",".
// Flags: bit 7 local map; bit 6 interlaced; bits 5-3 unused;
// bits 2-0 bits per pixel - 1.
void ReadImageDescriptor() {
  GifInfo.ImageLeft = ReadWord();
  GifInfo.ImageTop = ReadWord();
  GifInfo.ImageWidth = ReadWord();
  GifInfo.ImageHeight = ReadWord();
  std::uint8_t flags = GifReadByte();
  HasLocalMap = (flags & 0x80) != 0;
  Interlaced = (flags & 0x40) != 0;
  PixelBits[1] = static_cast<std::uint16_t>((flags & 7) + 1);
  GifInfo.LocalColors = static_cast<std::uint16_t>(1u << PixelBits[1]);
}

void SkipSubBlocks() {
  while (ReadDataByte() != -1) {
  }
}

// The function code, then data sub-blocks up to and including the
// zero-length terminator, all discarded.
void SkipExtension() {
  GifReadByte();
  BlockLeft = 0;
  SkipSubBlocks();
}

}  // namespace mirpa
