// Reads a whole GIF stream with our own decoding library, placing each
// image's pixels in natural row order; every raster must decode to its end.
#pragma once

#include <gtest/gtest.h>

#include "gif/decoder.h"
#include "tests/converter/wevlin_harness.h"

namespace wevlintest {

struct MirpaImage {
  int Left, Top, Width, Height;
  std::vector<std::uint8_t> Pixels;  // natural row order
  std::size_t Delivered = 0;         // pixels the raster held
};

inline const Bytes* MirpaInput;
inline std::size_t MirpaPos;
inline MirpaImage* MirpaTarget;
inline std::size_t MirpaCount;
inline std::vector<int> MirpaOrder;

inline std::uint8_t MirpaRead() {
  return MirpaPos < MirpaInput->size() ? (*MirpaInput)[MirpaPos++] : 0;
}

inline void MirpaPut(std::uint16_t pixel) {
  MirpaImage& im = *MirpaTarget;
  std::size_t i = MirpaCount++;
  std::size_t w = static_cast<std::size_t>(im.Width);
  if (w == 0 || i / w >= MirpaOrder.size()) return;
  im.Pixels[static_cast<std::size_t>(MirpaOrder[i / w]) * w + i % w] =
      static_cast<std::uint8_t>(pixel);
}

inline std::vector<MirpaImage> DecodeWithMirpa(const Bytes& bytes) {
  MirpaInput = &bytes;
  MirpaPos = 0;
  mirpa::GifReadByte = MirpaRead;
  mirpa::GifPutPixel = MirpaPut;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  std::vector<MirpaImage> images;
  while (MirpaPos < bytes.size()) {
    std::uint8_t b = MirpaRead();
    if (b == ';') break;
    if (b == '!') mirpa::SkipExtension();
    if (b != ',') continue;
    mirpa::ReadImageDescriptor();
    mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
    if (mirpa::HasLocalMap) mirpa::ReadColorMap();
    const auto& info = mirpa::GifInfo;
    MirpaImage im{info.ImageLeft, info.ImageTop, info.ImageWidth, info.ImageHeight, {}};
    im.Pixels.assign(static_cast<std::size_t>(im.Width) * im.Height, 0);
    MirpaOrder.clear();
    for (int pass = mirpa::Interlaced ? 1 : 5; pass <= (mirpa::Interlaced ? 4 : 5); ++pass)
      for (int y = mirpa::PassStart[pass]; y < im.Height; y += mirpa::PassStep[pass])
        MirpaOrder.push_back(y);
    MirpaTarget = &im;
    MirpaCount = 0;
    EXPECT_EQ(mirpa::DecodeRaster(), 0);
    im.Delivered = MirpaCount;
    images.push_back(std::move(im));
  }
  return images;
}

}  // namespace wevlintest
