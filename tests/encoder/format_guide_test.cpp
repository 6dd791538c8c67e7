// The worked example of gif/README.md: the file its hex dump shows is what
// the encoder writes for that picture, its raster holds the codes and widths
// the guide lists, and both decoders give the picture back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "tests/encoder/encoder_harness.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace {

using namespace encodertest;
using Bytes = std::vector<std::uint8_t>;

// The bytes of the guide's first ```hex block.
Bytes GuideBytes() {
  std::ifstream in(GIF_README);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  const auto from = text.find("```hex\n");
  if (from == std::string::npos) return {};
  const auto to = text.find("```", from + 7);
  std::istringstream block(text.substr(from + 7, to - from - 7));
  Bytes bytes;
  for (std::string pair; block >> pair;)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(pair, nullptr, 16)));
  return bytes;
}

// The guide's picture: 4 x 2, four colours, a white row over a red one.
const Bytes Pixels = {1, 1, 1, 1, 2, 2, 2, 2};

Bytes EncodeGuidePicture() {
  StartOutput();
  tolve::InitEncoder();
  mirpa::GifSignature = "GIF87a";
  tolve::WriteSignature();
  tolve::WriteScreenDescriptor(4, 2, 0, 2, 2, true);
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = 2;
  mirpa::GifInfo.GlobalColors = 4;
  const std::uint8_t map[4][3] = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 255}};
  for (int i = 0; i < 4; ++i) {
    mirpa::MapRed[i] = map[i][0];
    mirpa::MapGreen[i] = map[i][1];
    mirpa::MapBlue[i] = map[i][2];
  }
  tolve::WriteColorMap();
  tolve::GifWriteByte(',');
  tolve::WriteImageDescriptor(0, 0, 4, 2, 2, false, false);
  for (std::uint8_t p : Pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();
  tolve::GifWriteByte(';');
  return Written;
}

TEST(FormatGuide, TheExampleIsWhatTheEncoderWrites) {
  const Bytes guide = GuideBytes();
  ASSERT_EQ(guide.size(), 43u) << "no 43-byte hex block in " << GIF_README;
  EXPECT_EQ(EncodeGuidePicture(), guide);

  // The raster starts at offset 35; its codes as the guide's table lists them.
  const CodeList codes = ReadCodes(SplitRaster(guide, 35));
  const std::vector<Code> listed = {{4, 3}, {1, 3}, {6, 3}, {1, 3}, {2, 4}, {9, 4}, {2, 4}, {5, 4}};
  EXPECT_EQ(codes.Codes, listed);
  EXPECT_EQ(codes.BitsUsed, 28u);

  const decodertest::DecodedStream ours = decodertest::DecodeStream(guide);
  ASSERT_EQ(ours.Images.size(), 1u);
  EXPECT_EQ(ours.Images[0].Result, 0);
  EXPECT_EQ(ours.Images[0].Pixels, Pixels);
  const auto giflib = testsupport::DecodeWithGiflib(guide);
  ASSERT_TRUE(giflib.has_value());
  ASSERT_EQ(giflib->Images.size(), 1u);
  EXPECT_EQ(giflib->Images[0].Pixels, Pixels);
}

}  // namespace
