// Where the viewer puts decoded pixels: row order, halving, offsets, clipping
// and the colour translation, read back from the in-memory screen.
#include <functional>

#include "tests/cgaview/vindra_support.h"

namespace {

using giftest::Image;
using vindratest::At;
using vindratest::RunVindra;
using vindratest::SameScreen;
using vindratest::Screen;

// Pixels of an image in stream order, from the content of each image row.
std::vector<int> StreamPixels(int width, int height, bool interlaced,
                              const std::function<int(int x, int row)>& pixel) {
  std::vector<int> pixels;
  for (int r : giftest::RowsInStreamOrder(height, interlaced))
    for (int x = 0; x < width; ++x) pixels.push_back(pixel(x, r));
  return pixels;
}

TEST(VindraPlacement, PlainImageFillsTheScreenRowByRowInColourModFour) {
  Image image{0, 0, 320, 200};
  for (int k = 0; k < 320 * 200; ++k) image.Pixels.push_back((k * 5 + k / 320) % 256);
  auto run = RunVindra(giftest::File(320, 200, 8, {image}), "\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  for (int k = 0; k < 320 * 200; ++k) At(expected, k % 320, k / 320) = image.Pixels[k] % 4;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// Stream row k carries a marker at column 7 - k, so each screen row shows
// which stream row landed there. One more half row follows the image: the
// cursor is back at the image's first row, in the single pass.
TEST(VindraPlacement, InterlacedRowsLandInPassOrder) {
  struct Case {
    int Height;
    std::vector<int> Order;  // screen row of stream row k
  };
  for (const Case& c : {Case{8, {0, 4, 2, 6, 1, 3, 5, 7}}, Case{3, {0, 2, 1}}, Case{1, {0}}}) {
    SCOPED_TRACE(c.Height);
    Image image{0, 0, 8, c.Height, true};
    for (int k = 0; k < c.Height; ++k)
      for (int x = 0; x < 8; ++x) image.Pixels.push_back(x == 7 - k ? 1 : 0);
    for (int x = 0; x < 4; ++x) image.Pixels.push_back(3);
    auto run = RunVindra(giftest::File(320, 200, 2, {image}), "\r");
    ASSERT_EQ(run.ExitCode, 0);
    Screen expected{};
    for (int k = 0; k < c.Height; ++k) At(expected, 7 - k, c.Order[k]) = 1;
    for (int x = 0; x < 4; ++x) At(expected, x, 0) = 3;
    EXPECT_TRUE(SameScreen(expected, run.Picture()));
  }
}

TEST(VindraPlacement, SmashDrawsEvenCursorRowsAtHalfHeight) {
  // Sequential 400 rows: even rows are numbered colours, odd rows 0, so a
  // drawn odd row would show as a gap.
  Image tall{0, 0, 4, 400};
  tall.Pixels = StreamPixels(4, 400, false, [](int, int r) { return r % 2 ? 0 : 1 + (r / 2) % 3; });
  auto run = RunVindra(giftest::File(4, 400, 2, {tall}), "y\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  for (int s = 0; s < 200; ++s)
    for (int x = 0; x < 4; ++x) At(expected, x, s) = 1 + s % 3;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));

  // Interlaced 8 rows, a marker at column r in image row r: with an even top
  // the odd rows (all of pass 4) are dropped, with an odd top the even ones,
  // the first row included.
  for (int top : {0, 1}) {
    SCOPED_TRACE(top);
    Image laced{0, top, 8, 8, true};
    laced.Pixels = StreamPixels(8, 8, true, [](int x, int r) { return x == r ? 1 : 0; });
    auto run2 = RunVindra(giftest::File(8, 400, 2, {laced}), "y\r");
    ASSERT_EQ(run2.ExitCode, 0);
    Screen expected2{};
    for (int r = 0; r < 8; ++r)
      if ((r + top) % 2 == 0) At(expected2, r, (r + top) / 2) = 1;
    EXPECT_TRUE(SameScreen(expected2, run2.Picture()));
  }
}

TEST(VindraPlacement, SqueezeKeepsTheOddColumnOfEachPair) {
  Image row{0, 0, 4, 1};
  row.Pixels = {1, 2, 3, 1};
  auto run = RunVindra(giftest::File(400, 200, 2, {row}), "y\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  At(expected, 0, 0) = 2;
  At(expected, 1, 0) = 1;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

TEST(VindraPlacement, StartLineShiftsThePictureUp) {
  Image tall{0, 0, 4, 400};
  tall.Pixels = StreamPixels(4, 400, false, [](int, int r) { return 1 + r % 3; });
  auto run = RunVindra(giftest::File(4, 400, 2, {tall}), "n100\r\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  for (int s = 0; s < 200; ++s)
    for (int x = 0; x < 4; ++x) At(expected, x, s) = 1 + (s + 100) % 3;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// Halving applies to the shifted position: with start column 100 and
// squeezing, screen column s shows picture column 2s + 1 + 100.
TEST(VindraPlacement, StartColumnWithSqueeze) {
  Image wide{0, 0, 1400, 2};
  wide.Pixels = StreamPixels(1400, 2, false, [](int x, int) { return x % 4; });
  auto run = RunVindra(giftest::File(1400, 2, 2, {wide}), "y100\r\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  for (int y = 0; y < 2; ++y)
    for (int s = 0; s < 320; ++s) At(expected, s, y) = (2 * s + 1 + 100) % 4;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

TEST(VindraPlacement, ColumnsPastTheRightEdgeAreDroppedNotWrapped) {
  Image image{300, 0, 100, 2};
  image.Pixels = StreamPixels(100, 2, false, [](int x, int) { return 1 + x % 3; });
  auto run = RunVindra(giftest::File(320, 200, 2, {image}), "\r");
  ASSERT_EQ(run.ExitCode, 0);
  Screen expected{};
  for (int y = 0; y < 2; ++y)
    for (int x = 300; x < 320; ++x) At(expected, x, y) = 1 + (x - 300) % 3;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// Row 0: global map of 2 colours, so indices 2..15 have no translation and
// show as 0. Row 1: a local map of 16 colours (13 -> 1). Row 2: no local map
// again, so the global translation. Row 3: a corrupt raster with 9-bit roots,
// whose values above 255 count by their low 8 bits (301 -> 45 -> 1).
TEST(VindraPlacement, ColourTranslationPerMap) {
  std::vector<int> ramp;
  for (int i = 0; i < 16; ++i) ramp.push_back(i);
  Image global{0, 0, 16, 1};
  global.Pixels = ramp;
  Image local{0, 1, 16, 1};
  local.LocalBits = 4;
  local.Pixels = ramp;
  Image globalAgain{0, 2, 16, 1};
  globalAgain.Pixels = ramp;
  Image high{0, 3, 4, 1};
  high.LocalBits = 8;
  high.MinCodeSize = 9;
  high.Pixels = {301, 302, 258, 511};
  auto run = RunVindra(giftest::File(320, 200, 1, {global, local, globalAgain, high}), "\r");
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  At(expected, 1, 0) = 1;
  At(expected, 1, 2) = 1;
  for (int i = 0; i < 16; ++i) At(expected, i, 1) = i % 4;
  At(expected, 0, 3) = 1;
  At(expected, 1, 3) = 2;
  At(expected, 2, 3) = 2;
  At(expected, 3, 3) = 3;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
  EXPECT_EQ(run.Picture()[320 + 13], 1);
}

// Images are drawn over each other; a "," after the trailer starts one more,
// and an extension and stray bytes between blocks are passed over.
TEST(VindraPlacement, EveryImageOfTheFileIsDrawnEvenAfterTheTrailer) {
  Image first{0, 0, 8, 2};
  first.Pixels.assign(16, 3);
  Image over{2, 1, 2, 2};
  over.Pixels = {1, 1, 2, 2};
  Image afterTrailer{10, 0, 2, 1};
  afterTrailer.Pixels = {2, 1};
  giftest::Bytes file = giftest::File(320, 200, 2, {first, over});
  giftest::Append(file, {'!', 0xFE, 3, 'a', 'b', 'c', 0, 0x00, 0x42});
  giftest::Append(file, giftest::ImageBlock(afterTrailer));
  file.push_back(';');
  auto run = RunVindra(file, "\r");
  ASSERT_EQ(run.ExitCode, 0);
  Screen expected{};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 8; ++x) At(expected, x, y) = 3;
  At(expected, 2, 1) = At(expected, 3, 1) = 1;
  At(expected, 2, 2) = At(expected, 3, 2) = 2;
  At(expected, 10, 0) = 2;
  At(expected, 11, 0) = 1;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
  EXPECT_TRUE(run.Toned());
}

// Holds back one key until the viewer has polled the keyboard a number of
// times in graphics mode: the key arrives while a given row is drawn.
class KeyDuringDrawing : public pc::ScriptedMachine {
 public:
  KeyDuringDrawing(std::string keys, char key, int pollsBefore)
      : ScriptedMachine({"pic.gif"}, std::move(keys)), key_(key), pollsBefore_(pollsBefore) {}

  int InputByte(int timeoutMs) override {
    if (graphics_ && timeoutMs == 0 && !released_) {
      if (polls_++ < pollsBefore_) return pc::InputNone;
      released_ = true;
    }
    if (released_ && !delivered_) {
      delivered_ = true;
      return static_cast<unsigned char>(key_);
    }
    return ScriptedMachine::InputByte(timeoutMs);
  }
  void ModeChanged(const pc::VideoState& video) override {
    graphics_ = video.Mode == pc::VideoMode::Cga4;
    ScriptedMachine::ModeChanged(video);
  }

 private:
  char key_;
  int pollsBefore_;
  int polls_ = 0;
  bool graphics_ = false, released_ = false, delivered_ = false;
};

TEST(VindraPlacement, KeyDuringRowFiveEndsAfterThatRow) {
  Image image{0, 0, 8, 10};
  image.Pixels.assign(80, 1);
  // Rows 0..4 find no key; the key arrives while row 5 is drawn.
  auto machine = std::make_unique<KeyDuringDrawing>("\r", 'x', 5);
  machine->Files["pic.gif"] = giftest::File(320, 200, 2, {image});
  auto run = vindratest::RunOn(std::move(machine));
  ASSERT_EQ(run.ExitCode, 0) << run.Machine->Output;
  Screen expected{};
  for (int y = 0; y < 6; ++y)
    for (int x = 0; x < 8; ++x) At(expected, x, y) = 1;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
  EXPECT_FALSE(run.Toned());
  ASSERT_FALSE(run.Machine->Modes.empty());
  EXPECT_EQ(run.Machine->Modes.back(), pc::VideoMode::Text);
}

}  // namespace
