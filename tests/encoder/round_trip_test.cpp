// Whole files written with the encoder (signature, screen descriptor, map,
// image descriptor, raster, trailer) and read back by the decoding library
// and by giflib: both must give exactly the pixels encoded.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/encoder/encoder_harness.h"
#include "tests/support/giflib_io.h"

namespace {

using namespace encodertest;
using Bytes = std::vector<std::uint8_t>;

enum class Pattern { Noise, Flat, Gradient };

struct Picture {
  int Width, Height, Bits;
  Pattern Kind;
};

// Serves as the test name, so it keeps to letters, digits and underscores, as GoogleTest requires:
// noise8_17x13.
std::string Describe(const Picture& p) {
  const char* kind = p.Kind == Pattern::Noise ? "noise" : p.Kind == Pattern::Flat ? "flat" : "grad";
  return std::string(kind) + std::to_string(p.Bits) + "_" + std::to_string(p.Width) + "x" +
         std::to_string(p.Height);
}
std::string PictureName(const testing::TestParamInfo<Picture>& info) {
  return Describe(info.param);
}
void PrintTo(const Picture& p, std::ostream* os) {
  *os << Describe(p);
}

// Fills the picture row by row with values below 1 << Bits. The generator is seeded from size and
// depth alone, so a failing picture comes out the same on every run.
Bytes MakePixels(const Picture& p) {
  Bytes out(static_cast<std::size_t>(p.Width) * p.Height);
  const int colors = 1 << p.Bits;
  std::mt19937 rng(static_cast<std::uint32_t>(p.Width * 131 + p.Height * 7 + p.Bits));
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      int v = 0;
      switch (p.Kind) {
        case Pattern::Noise:
          v = static_cast<int>(rng() % colors);
          break;
        case Pattern::Flat:
          // Blocks of 37 by 23 pixels, one value up per block across and three per block down: x =
          // 40, y = 25 gives 1 + 3 = 4, which wraps to 0 at 2 bits.
          v = ((x / 37) + 3 * (y / 23)) % colors;
          break;
        case Pattern::Gradient:
          // The largest x + 2 * y is 3 less than the divisor, which keeps v below colors: at 17x13
          // and 3 bits the last pixel gives 40 * 8 / 43 = 7.
          v = (x + 2 * y) * colors / (p.Width + 2 * p.Height);
          break;
      }
      out[static_cast<std::size_t>(y) * p.Width + x] = static_cast<std::uint8_t>(v);
    }
  return out;
}

void SetGreyMap(int bits) {
  const int colors = 1 << bits;
  for (int i = 0; i < 256; ++i) {
    // Climbs from 0 to 255 over the colours in use, so at 3 bits entry 1 is 255 / 7 = 36; later
    // entries get 0. The colors > 1 test prevents a division by zero.
    const auto v = static_cast<std::uint8_t>(i < colors && colors > 1 ? i * 255 / (colors - 1) : 0);
    mirpa::MapRed[i] = v;
    mirpa::MapGreen[i] = static_cast<std::uint8_t>(255 - v);
    mirpa::MapBlue[i] = static_cast<std::uint8_t>(v / 2);
  }
}

// A file with one image; with localBits > 0 the image has a local map of its
// own and the global map has globalBits.
Bytes EncodeFile(int width, int height, int globalBits, int localBits, const Bytes& pixels) {
  StartOutput();
  mirpa::GifSignature = "GIF87a";
  tolve::WriteSignature();
  const auto w = static_cast<std::uint16_t>(width), h = static_cast<std::uint16_t>(height);
  const auto gb = static_cast<std::uint16_t>(globalBits);
  tolve::WriteScreenDescriptor(w, h, 0, gb, gb, true);
  mirpa::GifInfo.GlobalColors = static_cast<std::uint16_t>(1 << globalBits);
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = gb;
  SetGreyMap(globalBits);
  tolve::WriteColorMap();
  tolve::GifWriteByte(',');
  const int bits = localBits > 0 ? localBits : globalBits;
  tolve::WriteImageDescriptor(0, 0, w, h, static_cast<std::uint16_t>(bits), localBits > 0, false);
  if (localBits > 0) {
    // SetGreyMap overwrites the tables that held the global map, so this has to follow the global
    // WriteColorMap. ActiveMap stays at 1 while the pixels are encoded.
    mirpa::ActiveMap = 1;
    mirpa::PixelBits[1] = static_cast<std::uint16_t>(localBits);
    mirpa::GifInfo.LocalColors = static_cast<std::uint16_t>(1 << localBits);
    SetGreyMap(localBits);
    tolve::WriteColorMap();
  }
  for (std::uint8_t p : pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();
  tolve::GifWriteByte(';');
  return Written;
}

// Reads the file back with the decoding library's readers and raster decoder.
Bytes DecodeFileWithMirpa(const Bytes& file) {
  StartInput(file);
  // EncodeFile may have left ActiveMap at 1, so it is put back before the global map is read.
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  EXPECT_EQ(mirpa::GifSignature, "GIF87a");
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  EXPECT_EQ(decodertest::FeedByte(), ',');
  mirpa::ReadImageDescriptor();
  mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
  if (mirpa::HasLocalMap) mirpa::ReadColorMap();
  const MirpaRaster raster = DecodeRasterWithMirpa(file, InputPos());
  EXPECT_EQ(raster.Result, 0);
  return raster.Pixels;
}

// Runs one encoded file through both decoders. A failed ASSERT returns from here only, so the
// caller's later statements still run.
void CheckRoundTrip(int width, int height, int globalBits, int localBits, const Bytes& pixels) {
  const Bytes file = EncodeFile(width, height, globalBits, localBits, pixels);
  EXPECT_EQ(file.back(), ';');
  EXPECT_EQ(DecodeFileWithMirpa(file), pixels) << "decoding library";

  std::string error;
  const auto pic = testsupport::DecodeWithGiflib(file, &error);
  ASSERT_TRUE(pic.has_value()) << "giflib: " << error;
  EXPECT_EQ(pic->ScreenWidth, width);
  EXPECT_EQ(pic->ScreenHeight, height);
  ASSERT_EQ(pic->Images.size(), 1u);
  const auto& image = pic->Images[0];
  EXPECT_EQ(image.HasLocalMap, localBits > 0);
  const int bits = localBits > 0 ? localBits : globalBits;
  const Bytes& map = localBits > 0 ? image.LocalMap : pic->GlobalMap;
  ASSERT_EQ(map.size(), 3u << bits);
  // Bytes 0 to 2 are entry 0, so this is the red of entry 1: 255 at 1 bit, 36 at 3 bits, 1 at 8
  // bits.
  EXPECT_EQ(map[3], mirpa::MapRed[1]);
  EXPECT_EQ(image.Pixels, pixels) << "giflib";
}

class RoundTrip : public testing::TestWithParam<Picture> {};

TEST_P(RoundTrip, DecodersGiveBackThePixels) {
  const Picture& p = GetParam();
  CheckRoundTrip(p.Width, p.Height, p.Bits, 0, MakePixels(p));
}

// Three sizes for each depth and pattern make 72 pictures, and the five long or large ones make
// 77. No two may share depth, pattern and size, since their test names would clash.
std::vector<Picture> Pictures() {
  std::vector<Picture> out;
  for (int bits = 1; bits <= 8; ++bits)
    for (Pattern kind : {Pattern::Noise, Pattern::Flat, Pattern::Gradient}) {
      out.push_back({1, 1, bits, kind});
      out.push_back({17, 13, bits, kind});
      out.push_back({320, 200, bits, kind});
    }
  out.push_back({1024, 1024, 8, Pattern::Noise});
  out.push_back({1024, 1024, 4, Pattern::Gradient});
  out.push_back({1024, 1024, 1, Pattern::Flat});
  out.push_back({1, 700, 8, Pattern::Noise});
  out.push_back({3001, 1, 2, Pattern::Noise});
  return out;
}

INSTANTIATE_TEST_SUITE_P(Pictures, RoundTrip, testing::ValuesIn(Pictures()), PictureName);

TEST(RoundTripLocalMap, RasterUsesTheLocalMapsCodeSize) {
  // Global map of 8 bits, local map of 3: the raster must be coded with
  // minimum code size 3.
  const Picture p{200, 150, 3, Pattern::Noise};
  CheckRoundTrip(p.Width, p.Height, 8, 3, MakePixels(p));
  // Signature, screen descriptor, 256-entry global map, comma, image descriptor and 8-entry local
  // map come to 815 bytes, so index 815 is the raster's first byte, its minimum code size.
  const std::size_t rasterAt = 6 + 7 + 3 * 256 + 1 + 9 + 3 * 8;
  EXPECT_EQ(Written[rasterAt], 3);
}

TEST(RoundTripTool, PictureMadeByImageMagick) {
  const Bytes source = testsupport::MakeWithTool(
      "convert -size 160x120 plasma:fractal -seed 3 -colors 200 gif87:\"$OUT\"");
  const auto pic = testsupport::DecodeWithGiflib(source);
  ASSERT_TRUE(pic.has_value());
  ASSERT_EQ(pic->Images.size(), 1u);
  const auto& image = pic->Images[0];
  // Only the indices are carried over; EncodeFile gives them its own 256-entry map, so the
  // source's colours play no part.
  CheckRoundTrip(image.Width, image.Height, 8, 0, image.Pixels);
}

}  // namespace
