// Whole files through the real program, as a batch render: no display, the
// screen captured to a PNG, the answers from a pipe or none at all. The
// capture is compared with the file as giflib decodes it, placed by the
// viewer's rules (index i in colour i % 4, halving, start line).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/giflib_io.h"
#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_compare.h"

namespace {

using testsupport::GiflibPicture;
using testsupport::SameScreen;

constexpr int W = 320, H = 200;
using Screen = std::vector<std::uint8_t>;  // W x H colour numbers

struct Capture {
  bool Ok = false;
  Screen Pixels;
  std::vector<std::array<std::uint8_t, 3>> Palette;
};

// The capture when it is an 8-bit indexed PNG of the screen's size.
Capture ReadCapture(const std::string& path) {
  Capture capture;
  std::optional<testsupport::DecodedPng> png = testsupport::ReadIndexedPng(path);
  if (!png || png->Width != W || png->Height != H) return capture;
  capture.Pixels = png->Pixels;
  for (std::size_t i = 0; i + 2 < png->Palette.size(); i += 3)
    capture.Palette.push_back({png->Palette[i], png->Palette[i + 1], png->Palette[i + 2]});
  capture.Ok = true;
  return capture;
}

struct Result {
  int ExitCode = -1;
  std::string Output;
  Capture Screen;
};

// Runs the program on the file with the given standard input (nullptr:
// none, closed at once), no display, the capture in a temporary PNG.
Result RunBinary(const std::vector<std::uint8_t>& gif, const char* input) {
  testsupport::ScratchDir dir("vindra-batch");
  Result result;
  if (!dir.Made()) {
    ADD_FAILURE() << "mkdtemp failed";
    return result;
  }
  testsupport::WriteFileBytes(dir.Path("pic.gif"), gif);
  testsupport::ChildOptions options;
  options.Env = {"PC_CAPTURE=out.png"};
  options.Directory = dir.Path();
  options.ErrorsToOutput = true;
  testsupport::ChildResult run =
      testsupport::RunChild(VINDRA_BINARY, {"pic.gif"}, input ? input : "", options);
  EXPECT_FALSE(run.TimedOut) << "the program did not end";
  result.ExitCode = run.Code;
  result.Output = run.Output;
  result.Screen = ReadCapture(dir.Path("out.png"));
  return result;
}

// The screen the viewer's rules give for giflib's reading of the file:
// rowOf/colOf map picture coordinates to screen ones (-1: not drawn).
Screen Expected(const GiflibPicture& picture, const std::function<int(int)>& rowOf,
                const std::function<int(int)>& colOf) {
  Screen screen(W * H, 0);
  int mapSize = static_cast<int>(picture.GlobalMap.size() / 3);
  for (const auto& image : picture.Images) {
    int colours = image.HasLocalMap ? static_cast<int>(image.LocalMap.size() / 3) : mapSize;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        int sy = rowOf(image.Top + y), sx = colOf(image.Left + x);
        if (sy < 0 || sy >= H || sx < 0 || sx >= W) continue;
        int index = image.Pixels[y * image.Width + x];
        screen[sy * W + sx] = index < colours ? index % 4 : 0;
      }
  }
  return screen;
}

int Same(int v) {
  return v;
}

TEST(VindraBatch, ImageMagickPictureWithoutQuestions) {
  auto gif = testsupport::MakeWithTool(
      "convert -size 200x120 gradient:yellow-navy -swirl 200 -colors 16 gif87:\"$OUT\"");
  auto picture = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(picture.has_value());
  auto run = RunBinary(gif, nullptr);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_TRUE(run.Screen.Ok) << "no indexed 320 x 200 capture";
  EXPECT_TRUE(SameScreen(Expected(*picture, Same, Same), run.Screen.Pixels));
  ASSERT_GE(run.Screen.Palette.size(), 4u);
  EXPECT_EQ(run.Screen.Palette[1], (std::array<std::uint8_t, 3>{0x00, 0xAA, 0x00}));
  EXPECT_NE(run.Output.find("Press <Enter> to display"), std::string::npos);
}

// An interlaced 640 x 480 picture halved both ways from start line 40, the
// answers typed through a pipe: screen (x, y) shows picture (2x + 1, 2y + 40).
TEST(VindraBatch, InterlacedLargePictureHalvedFromAStartLine) {
  auto gif = testsupport::MakeWithTool(
      "/usr/bin/python3 -c \"\n"
      "from PIL import Image\n"
      "im = Image.new('P', (640, 480))\n"
      "im.putpalette([v for i in range(256) for v in (i, 255 - i, (i * 7) % 256)])\n"
      "im.putdata([((x * 3) ^ (y * 5) ^ (x * y >> 6)) & 255 for y in range(480) for x in "
      "range(640)])\n"
      "im.save('$OUT', interlace=True)\n"
      "\"");
  ASSERT_GE(gif.size(), 6u);
  ASSERT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF87a");
  auto picture = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(picture.has_value());
  ASSERT_TRUE(picture->Images.at(0).Interlaced);
  auto run = RunBinary(gif, "y40\ny\n");
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  EXPECT_NE(run.Output.find("Smashing"), std::string::npos) << run.Output;
  EXPECT_NE(run.Output.find("Squeezing"), std::string::npos) << run.Output;
  auto rowOf = [](int r) { return (r - 40) >= 0 && (r - 40) % 2 == 0 ? (r - 40) / 2 : -1; };
  auto colOf = [](int c) { return c % 2 == 1 ? c / 2 : -1; };
  ASSERT_TRUE(run.Screen.Ok);
  EXPECT_TRUE(SameScreen(Expected(*picture, rowOf, colOf), run.Screen.Pixels));
}

// A file cut short inside its raster, with no one at the keyboard: the run
// still ends by itself, keeping the rows that were whole.
TEST(VindraBatch, TruncatedFileEndsByItself) {
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(1 + k % 3);
  auto gif = testsupport::EncodeWithGiflib(320, 200, 2, pixels);
  auto picture = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(picture.has_value());
  gif.resize(gif.size() / 2);
  auto run = RunBinary(gif, nullptr);
  ASSERT_EQ(run.ExitCode, 0) << run.Output;
  ASSERT_TRUE(run.Screen.Ok);
  // Compare the first 50 rows, well inside the half that is whole.
  Screen expected = Expected(*picture, Same, Same);
  expected.resize(50 * W);
  Screen top(run.Screen.Pixels.begin(), run.Screen.Pixels.begin() + 50 * W);
  expected.resize(W * H, 0);
  top.resize(W * H, 0);
  EXPECT_TRUE(SameScreen(expected, top));
}

// A second image whose raster the decoder refuses (minimum code size 10):
// the first stays on the screen and in the capture, no tone sounds, and the
// run ends with exit code 1 and a line on standard error naming the image.
TEST(VindraBatch, RefusedRasterKeepsTheScreenAndEndsWithCode1) {
  std::vector<std::uint8_t> pixels(320 * 200);
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k % 4);
  auto gif = testsupport::EncodeWithGiflib(320, 200, 2, pixels);
  auto picture = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(gif.back(), ';');
  gif.pop_back();
  // 8 x 8 at (0, 0), no local map; code size 10, one sub-block, the trailer.
  const std::vector<std::uint8_t> refused = {',', 0, 0,  0, 0,    8,    0, 8,
                                             0,   0, 10, 2, 0x4C, 0x01, 0, ';'};
  gif.insert(gif.end(), refused.begin(), refused.end());
  auto run = RunBinary(gif, nullptr);
  EXPECT_EQ(run.ExitCode, 1) << run.Output;
  EXPECT_TRUE(run.Output.ends_with("vindra: image 2: LZW minimum code size 10 is outside 2..9\n"))
      << run.Output;
  EXPECT_EQ(run.Output.find('\a'), std::string::npos);
  ASSERT_TRUE(run.Screen.Ok);
  EXPECT_TRUE(SameScreen(Expected(*picture, Same, Same), run.Screen.Pixels));
}

}  // namespace
