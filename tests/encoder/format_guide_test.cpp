// The worked example of gif/README.md: the file its hex dump shows is what
// the encoder writes for that picture, its raster holds the codes and widths
// the guide lists, and both decoders give the picture back.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "gif/lzw_decode.h"
#include "tests/encoder/encoder_harness.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace {

using namespace encodertest;
using Bytes = std::vector<std::uint8_t>;

std::string GuideText() {
  std::ifstream in(GIF_README);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The bytes of the guide's first ```KIND block.
Bytes GuideBytes(const std::string& kind = "hex") {
  const std::string text = GuideText();
  const std::string fence = "```" + kind + "\n";
  const auto from = text.find(fence);
  if (from == std::string::npos) return {};
  const auto to = text.find("```", from + fence.size());
  std::istringstream block(text.substr(from + fence.size(), to - from - fence.size()));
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

// One row of the code walk: the code, its width, the pixels of its string
// and the entry it makes (entry, prefix, suffix; entry 0 for none).
struct WalkRow {
  int Code, Width;
  std::vector<std::uint16_t> Pixels;
  int Entry, Prefix, Suffix;
};

// The table after the ```raster block: | code | width | ... | pixels |
// entry = prefix + suffix |.
std::vector<WalkRow> GuideWalk() {
  const std::string text = GuideText();
  const auto from = text.find("```raster\n");
  if (from == std::string::npos) return {};
  std::istringstream lines(text.substr(text.find("| code |", from)));
  std::vector<WalkRow> rows;
  std::string line;
  std::getline(lines, line);  // the heading
  std::getline(lines, line);  // the rule under it
  while (std::getline(lines, line) && line.starts_with("|")) {
    std::vector<std::string> cells;
    std::istringstream split(line.substr(1));
    for (std::string cell; std::getline(split, cell, '|');) cells.push_back(cell);
    if (cells.size() < 5) return {};
    WalkRow row{std::stoi(cells[0]), std::stoi(cells[1]), {}, 0, 0, 0};
    std::istringstream pixels(cells[3]);
    for (int p; pixels >> p;) row.Pixels.push_back(static_cast<std::uint16_t>(p));
    char equals = 0, plus = 0;
    std::istringstream(cells[4]) >> row.Entry >> equals >> row.Prefix >> plus >> row.Suffix;
    rows.push_back(row);
  }
  return rows;
}

// Each string as the decoder hands it on: a code's string in one piece.
struct StringsSink {
  std::vector<std::vector<std::uint16_t>>* Strings;
  void Put(std::uint16_t pixel) { Strings->push_back({pixel}); }
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    Strings->emplace_back(pixels, pixels + n);
  }
};

TEST(FormatGuide, TheCodeWalkIsWhatTheCodersDo) {
  const Bytes raster = GuideBytes("raster");
  const std::vector<WalkRow> walk = GuideWalk();
  ASSERT_EQ(walk.size(), 9u) << "no code walk in " << GIF_README;

  // Our encoder writes that raster for the walk's pixels.
  std::vector<std::uint8_t> pixels;
  for (const WalkRow& row : walk) pixels.insert(pixels.end(), row.Pixels.begin(), row.Pixels.end());
  EXPECT_EQ(EncodeRaster(2, pixels), raster);

  // It holds the walk's codes at the walk's widths.
  std::vector<Code> listed;
  for (const WalkRow& row : walk) listed.push_back({row.Code, row.Width});
  EXPECT_EQ(ReadCodes(SplitRaster(raster)).Codes, listed);

  // The decoder hands on each code's string and makes each entry listed.
  std::vector<std::vector<std::uint16_t>> strings;
  StringsSink sink{&strings};
  mirpa::MemorySource source{raster};
  const decodertest::ImageSizeScope image(14, 1);
  EXPECT_EQ(mirpa::DecodeRaster(source, sink), 0);
  std::vector<std::vector<std::uint16_t>> expected;
  for (const WalkRow& row : walk) {
    if (!row.Pixels.empty()) expected.push_back(row.Pixels);
    if (row.Entry == 0) continue;
    SCOPED_TRACE("entry " + std::to_string(row.Entry));
    EXPECT_EQ(mirpa::Prefix[static_cast<std::size_t>(row.Entry)], row.Prefix);
    EXPECT_EQ(mirpa::Suffix[static_cast<std::size_t>(row.Entry)], row.Suffix);
  }
  EXPECT_EQ(strings, expected);
}

}  // namespace
