// Whole files through the real program, as a batch render: no display, the
// screen captured to a PNG, the answers from a pipe or none at all. The
// capture is compared with the file as giflib decodes it, placed by the
// viewer's rules (index i in colour i mod 4, halving, start line).
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/giflib_io.h"

namespace {

namespace fs = std::filesystem;
using testsupport::GiflibPicture;

constexpr int W = 320, H = 200;
using Screen = std::vector<std::uint8_t>;  // W x H colour numbers

struct Capture {
  bool Ok = false;
  Screen Pixels;
  std::vector<std::array<std::uint8_t, 3>> Palette;
};

struct PngBytes {
  std::vector<std::uint8_t> Data;
  std::size_t Pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t count) {
  auto* source = static_cast<PngBytes*>(png_get_io_ptr(png));
  if (source->Pos + count > source->Data.size()) png_error(png, "short file");
  std::memcpy(out, source->Data.data() + source->Pos, count);
  source->Pos += count;
}

// Reads an 8-bit indexed PNG with libpng, keeping the indices as stored.
Capture ReadIndexedPng(const std::string& path) {
  Capture capture;
  PngBytes source{testsupport::ReadFileBytes(path)};
  if (source.Data.empty()) return capture;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    return Capture{};
  }
  png_set_read_fn(png, &source, ReadFromMemory);
  png_read_info(png, info);
  if (png_get_image_width(png, info) == W && png_get_image_height(png, info) == H &&
      png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE &&
      png_get_bit_depth(png, info) == 8) {
    capture.Pixels.resize(W * H);
    std::vector<png_bytep> rows(H);
    for (int y = 0; y < H; ++y) rows[y] = capture.Pixels.data() + y * W;
    png_read_image(png, rows.data());
    png_colorp palette = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &palette, &count);
    for (int i = 0; i < count; ++i)
      capture.Palette.push_back({palette[i].red, palette[i].green, palette[i].blue});
    capture.Ok = true;
  }
  png_destroy_read_struct(&png, &info, nullptr);
  return capture;
}

struct Result {
  int ExitCode = -1;
  std::string Output;
  Capture Screen;
};

// Runs the program on the file with the given standard input (nullptr:
// /dev/null), no display, the capture in a temporary PNG.
Result RunBinary(const std::vector<std::uint8_t>& gif, const char* input) {
  fs::path dir =
      fs::temp_directory_path() / ("vindra-batch-" + std::to_string(::getpid()) + "-" +
                                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
  fs::create_directories(dir);
  testsupport::WriteFileBytes((dir / "pic.gif").string(), gif);
  std::string in = (dir / "keys").string();
  testsupport::WriteFileBytes(in, input
                                      ? std::vector<std::uint8_t>(input, input + std::strlen(input))
                                      : std::vector<std::uint8_t>{});
  std::string command = "cd '" + dir.string() +
                        "' && PC_DISPLAY=none PC_CAPTURE=out.png timeout 60 '" +
                        std::string(VINDRA_BINARY) + "' pic.gif " +
                        (input ? "<keys" : "</dev/null") + " >out.txt 2>&1";
  int status = std::system(command.c_str());
  Result result;
  result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  auto text = testsupport::ReadFileBytes((dir / "out.txt").string());
  result.Output.assign(text.begin(), text.end());
  result.Screen = ReadIndexedPng((dir / "out.png").string());
  fs::remove_all(dir);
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

::testing::AssertionResult SameScreen(const Screen& expected, const Screen& actual) {
  if (actual.size() != expected.size()) return ::testing::AssertionFailure() << "no capture";
  int differences = 0;
  std::string report;
  for (int i = 0; i < W * H; ++i)
    if (expected[i] != actual[i] && differences++ < 8)
      report += " (" + std::to_string(i % W) + "," + std::to_string(i / W) + "): expected " +
                std::to_string(expected[i]) + " got " + std::to_string(actual[i]) + ";";
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ:" << report;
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

}  // namespace
