// GIF89a files in the viewer: the graphic control block in front of an image
// makes pixels transparent, asks for a pause after the image and says what
// becomes of its rectangle before the next one. The pauses are seen through
// the scripted machine, with the screen as it stands at each.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/cgaview/vindra_support.h"
#include "tests/support/giflib_io.h"

namespace vindratest {
namespace {

using giftest::Append;
using giftest::Bytes;
using giftest::GraphicControl;
using giftest::Image;

constexpr const char* Gif89a = "87a,89a";

Screen ScreenOf(const pc::VideoState& video) {
  Screen screen{};
  for (int y = 0; y < ScreenHeight; ++y)
    for (int x = 0; x < ScreenWidth; ++x) At(screen, x, y) = video.PixelAt(x, y);
  return screen;
}

void Fill(Screen& screen, int left, int top, int width, int height, std::uint8_t colour) {
  for (int y = top; y < top + height; ++y)
    for (int x = left; x < left + width; ++x) At(screen, x, y) = colour;
}

Image Solid(int left, int top, int width, int height, int colour) {
  Image image{left, top, width, height};
  image.Pixels.assign(static_cast<std::size_t>(width * height), colour);
  return image;
}

// A 16 x 8 screen, four colours, background colour 1, with the blocks given
// (graphic control blocks and images) in order.
Bytes Animation(const std::vector<Bytes>& blocks, const std::string& signature = "GIF89a") {
  Bytes file = giftest::Header(16, 8, 2, true, 1, signature);
  for (const Bytes& block : blocks) Append(file, block);
  file.push_back(';');
  return file;
}

Outcome Play(const Bytes& file, const std::string& keys = "\r", const std::string& later = "") {
  auto machine = std::make_unique<pc::ScriptedMachine>(std::vector<std::string>{"pic.gif"}, keys);
  machine->Files["pic.gif"] = file;
  machine->Settings["GIF_VERSIONS"] = Gif89a;
  machine->RecordPauseScreens = true;
  machine->KeysWhenWaited = later;
  return RunOn(std::move(machine));
}

// Four images: a ground that stays (disposal 1), a block with transparent
// pixels cleared to the background after it (2), a block put back to what it
// covered (3), and a last image without a control block. The last image's
// pause would come only before another image, so there is none.
TEST(VindraAnimation, DelaysTransparencyAndDisposals) {
  Image holed = Solid(4, 2, 6, 3, 3);
  for (int i : {0, 7, 17}) holed.Pixels[static_cast<std::size_t>(i)] = 0;  // transparent
  const Bytes file = Animation({GraphicControl(1, 30), giftest::ImageBlock(Solid(0, 0, 16, 8, 2)),
                                GraphicControl(2, 50, 0), giftest::ImageBlock(holed),
                                GraphicControl(3, 20), giftest::ImageBlock(Solid(2, 1, 4, 4, 0)),
                                giftest::ImageBlock(Solid(0, 0, 2, 2, 3))});
  Outcome run = Play(file);
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Machine->InputWaits, (std::vector<std::uint32_t>{300, 500, 200}));
  EXPECT_TRUE(run.Toned());
  ASSERT_EQ(run.Machine->PauseScreens.size(), 3u);

  Screen expected{};
  Fill(expected, 0, 0, 16, 8, 2);
  EXPECT_TRUE(SameScreen(expected, ScreenOf(run.Machine->PauseScreens[0])));

  Fill(expected, 4, 2, 6, 3, 3);
  for (auto [x, y] : {std::pair{4, 2}, {5, 3}, {9, 4}}) At(expected, x, y) = 2;  // beneath shows
  EXPECT_TRUE(SameScreen(expected, ScreenOf(run.Machine->PauseScreens[1])));

  Fill(expected, 4, 2, 6, 3, 1);  // the background colour
  const Screen beforeThird = expected;
  Fill(expected, 2, 1, 4, 4, 0);
  EXPECT_TRUE(SameScreen(expected, ScreenOf(run.Machine->PauseScreens[2])));

  expected = beforeThird;
  Fill(expected, 0, 0, 2, 2, 3);
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// A key pressed during a pause ends the run as a key pressed while drawing
// does: no further image, no tone, no wait for Enter.
TEST(VindraAnimation, KeyInAPauseEndsTheRun) {
  const Bytes file = Animation({GraphicControl(0, 100), giftest::ImageBlock(Solid(0, 0, 16, 8, 2)),
                                giftest::ImageBlock(Solid(0, 0, 16, 8, 3))});
  Outcome run = Play(file, "\r", "x");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Machine->InputWaits, (std::vector<std::uint32_t>{1000}));
  EXPECT_TRUE(run.Machine->Tones.empty());
  EXPECT_EQ(run.Machine->Modes.back(), pc::VideoMode::Text);
  Screen expected{};
  Fill(expected, 0, 0, 16, 8, 2);
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// The terminal's answers to the display's queries that arrive late, in a
// pause, are no key: the animation plays on to its end.
TEST(VindraAnimation, LateTerminalAnswersInAPauseAreNoKey) {
  const Bytes file = Animation({GraphicControl(0, 100), giftest::ImageBlock(Solid(0, 0, 16, 8, 2)),
                                giftest::ImageBlock(Solid(0, 0, 16, 8, 3))});
  Outcome run = Play(file, "\r", "\x1b_Gi=31;OK\x1b\\\x1b[?2;0;1000;1000S\x1b[6;16;8t\x1b[?62;4c");
  EXPECT_EQ(run.ExitCode, 0);
  ASSERT_FALSE(run.Machine->InputWaits.empty());
  EXPECT_EQ(run.Machine->InputWaits.front(), 1000u);
  EXPECT_TRUE(run.Toned());
  Screen expected{};
  Fill(expected, 0, 0, 16, 8, 3);
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// The rectangle cleared is the one the image covered on the screen, halved
// as the fitting dialogue chose.
TEST(VindraAnimation, DisposalFollowsTheHalvedPlacement) {
  Bytes file = giftest::Header(640, 400, 2, true, 1, "GIF89a");
  Append(file, giftest::ImageBlock(Solid(0, 0, 640, 400, 2)));
  Append(file, GraphicControl(2, 0));
  Append(file, giftest::ImageBlock(Solid(10, 11, 20, 9, 3)));
  Append(file, giftest::ImageBlock(Solid(0, 0, 1, 1, 0)));
  file.push_back(';');
  Outcome run = Play(file, "yy\r");
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Machine->InputWaits.empty());  // no delay asked
  Screen expected{};
  Fill(expected, 0, 0, 320, 200, 2);
  // Columns 10..29 land on 5..14; of rows 11..19 the even ones 12..18 on 6..9.
  Fill(expected, 5, 6, 10, 4, 1);
  At(expected, 0, 0) = 0;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// In a GIF87a file extensions are never read, whatever GIF_VERSIONS allows:
// a block shaped like a graphic control one changes nothing.
TEST(VindraAnimation, Gif87aFilesKeepTheirExtensionsUnread) {
  const Bytes file = Animation(
      {giftest::ImageBlock(Solid(0, 0, 16, 8, 2)), GraphicControl(2, 50, 3),
       giftest::ImageBlock(Solid(0, 0, 4, 4, 3)), giftest::ImageBlock(Solid(8, 0, 1, 1, 1))},
      "GIF87a");
  Outcome run = Play(file);
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Machine->InputWaits.empty());
  Screen expected{};
  Fill(expected, 0, 0, 16, 8, 2);
  Fill(expected, 0, 0, 4, 4, 3);
  At(expected, 8, 0) = 1;
  EXPECT_TRUE(SameScreen(expected, run.Picture()));
}

// An animation as Pillow writes it, played as giflib reads it: each pause is
// the delay of the image before it, the screen at each pause is what the
// images so far leave (colour index i shown as i % 4, transparent pixels
// not drawn, disposals 2 and 3 applied), and the last image stays.
TEST(VindraAnimation, PillowAnimationPlaysAsGiflibReadsIt) {
  const Bytes file = testsupport::MakeWithTool(
      "/usr/bin/python3 -c \"import os; from PIL import Image;"
      " pal=[0,0,0, 200,0,0, 0,200,0, 0,0,200]+[0]*756;"
      " fs=[Image.new('P',(40,30),k%4) for k in range(5)]; [f.putpalette(pal) for f in fs];"
      " [fs[k].paste((k+1)%4,(3*k,2*k,3*k+14,2*k+9)) for k in range(5)];"
      " fs[2].paste(0,(0,0,40,4));"
      " fs[0].save(os.environ['OUT'], save_all=True, append_images=fs[1:], optimize=False,"
      " duration=[70,120,30,250,90], disposal=[1,1,3,2,1], transparency=0, loop=0)\"");
  auto pic = testsupport::DecodeWithGiflib(file);
  ASSERT_TRUE(pic);
  ASSERT_EQ(std::string(file.begin(), file.begin() + 6), "GIF89a");
  const auto& images = pic->Images;
  ASSERT_GE(images.size(), 3u);
  // The file holds what the test is about.
  for (int disposal : {2, 3})
    EXPECT_TRUE(std::any_of(images.begin(), images.end(),
                            [&](const auto& image) { return image.Disposal == disposal; }))
        << "no disposal " << disposal;
  EXPECT_TRUE(std::any_of(images.begin(), images.end(),
                          [](const auto& image) { return image.Transparent >= 0; }));

  const std::size_t globalColours = pic->GlobalMap.size() / 3;
  const auto background = static_cast<std::uint8_t>(
      std::size_t(pic->Background) < globalColours ? pic->Background % 4 : 0);
  Screen screen{}, beneath{};
  std::vector<Screen> atPauses;
  std::vector<std::uint32_t> waits;
  for (std::size_t k = 0; k < images.size(); ++k) {
    const auto& image = images[k];
    if (k > 0) {
      const auto& before = images[k - 1];
      if (before.Delay > 0) {
        waits.push_back(static_cast<std::uint32_t>(before.Delay) * 10);
        atPauses.push_back(screen);
      }
      for (int y = before.Top; y < std::min(before.Top + before.Height, ScreenHeight); ++y)
        for (int x = before.Left; x < std::min(before.Left + before.Width, ScreenWidth); ++x) {
          if (before.Disposal == 2) At(screen, x, y) = background;
          if (before.Disposal == 3) At(screen, x, y) = At(beneath, x, y);
        }
    }
    if (image.Disposal == 3) beneath = screen;
    for (int y = 0; y < image.Height; ++y)
      for (int x = 0; x < image.Width; ++x) {
        const int pixel = image.Pixels[static_cast<std::size_t>(y * image.Width + x)];
        if (pixel != image.Transparent && image.Left + x < ScreenWidth &&
            image.Top + y < ScreenHeight)
          At(screen, image.Left + x, image.Top + y) = static_cast<std::uint8_t>(pixel % 4);
      }
  }

  Outcome run = Play(file);
  ASSERT_EQ(run.ExitCode, 0);
  EXPECT_TRUE(run.Toned());
  EXPECT_EQ(run.Machine->InputWaits, waits);
  ASSERT_EQ(run.Machine->PauseScreens.size(), atPauses.size());
  for (std::size_t i = 0; i < atPauses.size(); ++i)
    EXPECT_TRUE(SameScreen(atPauses[i], ScreenOf(run.Machine->PauseScreens[i]))) << "pause " << i;
  EXPECT_TRUE(SameScreen(screen, run.Picture()));
}

}  // namespace
}  // namespace vindratest
