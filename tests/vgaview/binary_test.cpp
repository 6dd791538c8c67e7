// The real program on whole files made by ImageMagick: keys through a pipe,
// sent after the beep as a user would, and the screen capture compared with
// the picture giflib decodes, stored and scrolled by the viewer's rules.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/support/child_process.h"
#include "tests/support/giflib_io.h"
#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/vgaview/panorel_test_support.h"

namespace panoreltest {
namespace {

struct BinaryRun {
  int ExitCode = -1;
  std::string Output;
};

// Runs the program with the file, PC_DISPLAY=none, PC_CAPTURE and PC_HEAP.
// `keys` are written at once; `afterBeep` once the bell (the tone without a
// sound device) has appeared on standard output, then standard input ends.
BinaryRun RunProgram(const std::string& file, const std::string& capture, std::uint32_t heap,
                     const std::string& keys, const std::string& afterBeep) {
  testsupport::ChildOptions options;
  options.Env = {"PC_CAPTURE=" + capture, "PC_HEAP=" + std::to_string(heap)};
  testsupport::ChildProcess child(PANOREL_BINARY, {file}, options);
  child.Send(keys);
  if (!afterBeep.empty() && child.WaitFor("\a", 30000)) child.Send(afterBeep);
  child.CloseInput();
  BinaryRun run;
  run.ExitCode = child.Finish(30000);
  run.Output = child.Output();
  if (child.TimedOut()) ADD_FAILURE() << "the program did not end";
  return run;
}

class PanorelBinary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Made()); }

  // Writes the file, runs the program and checks the capture against the
  // picture giflib decodes, stored at `scale` and seen from (viewX, viewY).
  void ExpectShown(const std::vector<std::uint8_t>& gif, std::uint32_t heap, int scale,
                   const std::string& keys, int viewX, int viewY) {
    const std::string file = dir_.Path("pic.gif"), capture = dir_.Path("screen.png");
    testsupport::WriteFileBytes(file, gif);
    std::optional<testsupport::GiflibPicture> truth = testsupport::DecodeWithGiflib(gif);
    ASSERT_TRUE(truth.has_value());
    ASSERT_EQ(truth->Images.size(), 1u);
    const testsupport::GiflibImage& image = truth->Images[0];

    BinaryRun run = RunProgram(file, capture, heap, "\r", keys + "\x1b");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find('\a'), std::string::npos) << "no beep";
    std::optional<testsupport::DecodedPng> png = testsupport::ReadIndexedPng(capture);
    ASSERT_TRUE(png.has_value()) << "no indexed capture";
    ASSERT_EQ(png->Width, 320);
    ASSERT_EQ(png->Height, 200);

    StoreModel store = ModelStore(image.Width, image.Height, image.Pixels, image.Interlaced, scale);
    std::array<std::uint8_t, 64000> screen{};
    std::copy(png->Pixels.begin(), png->Pixels.end(), screen.begin());
    EXPECT_TRUE(SameScreen(Window(store, viewX, viewY), screen));

    // The registers of the picture's map, in 6 bits, shown as v * 4 + v / 16.
    const std::vector<std::uint8_t>& map = image.HasLocalMap ? image.LocalMap : truth->GlobalMap;
    ASSERT_GE(png->Palette.size(), map.size());
    for (std::size_t i = 0; i < map.size() / 3; ++i)
      for (int k = 0; k < 3; ++k) {
        const int v = map[3 * i + k] / 4;
        ASSERT_EQ(png->Palette[3 * i + k], v * 4 + v / 16) << "colour " << i << " component " << k;
      }
  }

  testsupport::ScratchDir dir_{"panorel-test"};
};

TEST_F(PanorelBinary, ShowsAndScrollsAFullSizePicture) {
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -size 700x450 gradient:red-blue -swirl 300 -colors 200 gif87:\"$OUT\"");
  ExpectShown(gif, 524288, 1024, Right + Right + Down, 20, 10);
}

TEST_F(PanorelBinary, ShrinksAnInterlacedPictureToTheHeap) {
  // 400,000 bytes free: stored 707 x 530.
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -seed 5 -size 800x600 plasma:fractal -colors 250 -interlace GIF gif87:\"$OUT\"");
  ExpectShown(gif, 400000, 906, Repeat(Right, 39) + Repeat(Down, 40) + Up, 387, 320);
}

TEST_F(PanorelBinary, KeyWaitingDuringDecodingEndsTheProgram) {
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -size 330x220 gradient:white-black -colors 64 gif87:\"$OUT\"");
  const std::string file = dir_.Path("pic.gif"), capture = dir_.Path("screen.png");
  testsupport::WriteFileBytes(file, gif);
  BinaryRun run = RunProgram(file, capture, 524288, "\r" + Right, "");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output.find('\a'), std::string::npos) << "beeped after an abort";
  std::optional<testsupport::DecodedPng> png = testsupport::ReadIndexedPng(capture);
  ASSERT_TRUE(png.has_value());
  // The first row is drawn, the last one not.
  std::optional<testsupport::GiflibPicture> truth = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(truth.has_value());
  const std::vector<std::uint8_t>& pixels = truth->Images[0].Pixels;
  EXPECT_TRUE(std::equal(png->Pixels.begin(), png->Pixels.begin() + 320, pixels.begin()));
  EXPECT_TRUE(std::all_of(png->Pixels.end() - 320, png->Pixels.end(),
                          [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace panoreltest
