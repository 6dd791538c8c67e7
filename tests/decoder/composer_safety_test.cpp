// Composer and the calls on it, held and fed the ways a caller may: made
// from a screen that goes or changes before it draws, given frames made by
// hand, and an animation with disposal 2.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/decoder/gif_test_files.h"

namespace {

using giftest::Bytes;
using Canvases = std::vector<std::vector<std::uint8_t>>;

std::vector<std::uint8_t> Copy(std::span<const std::uint8_t> canvas) {
  return {canvas.begin(), canvas.end()};
}

// The screen it was made from is a temporary, gone before the first Draw.
TEST(ComposerSafety, AScreenThatIsGoneBeforeItDraws) {
  const Bytes two = giftest::TwoFrames();
  mirpa::Composer composer(mirpa::ReadGif(two).Screen);
  const mirpa::GifFile file = mirpa::ReadGif(two);
  const auto all = mirpa::ComposeAll(file);
  ASSERT_EQ(all.size(), 2u);
  for (std::size_t f = 0; f < all.size(); ++f)
    EXPECT_EQ(Copy(composer.Draw(file.Frames[f])), all[f]) << f;
}

// Its file replaced by a larger one: it goes on drawing on the screen it
// was made from, clipped to it.
TEST(ComposerSafety, AFileReplacedByALargerOne) {
  giftest::Image small(0, 0, 4, 3);
  small.RasterBytes = giftest::LzwRaster(2, giftest::Ramp(4 * 3, 4));
  giftest::Image large(0, 0, 40, 30);
  large.RasterBytes = giftest::LzwRaster(3, giftest::Ramp(40 * 30, 8));
  mirpa::GifFile file = mirpa::ReadGif(giftest::File(4, 3, 2, {small}));
  const mirpa::LogicalScreen first = file.Screen;
  mirpa::Composer composer(file.Screen);
  composer.Draw(file.Frames[0]);
  const mirpa::Frame smallFrame = file.Frames[0];

  file = mirpa::ReadGif(giftest::File(40, 30, 3, {large}));
  ASSERT_EQ(file.Frames.size(), 1u);
  const auto drawn = Copy(composer.Draw(file.Frames[0]));
  mirpa::Composer kept(first);  // a screen that stays as it was
  kept.Draw(smallFrame);
  EXPECT_EQ(drawn, Copy(kept.Draw(file.Frames[0])));
  EXPECT_EQ(drawn.size(), 4u * 3u * 4u);
}

// A frame of `width` x `height` at (left, top), every index `index`.
mirpa::Frame Filled(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                    std::uint16_t height, std::uint8_t index, std::uint8_t disposal = 0) {
  mirpa::Frame frame;
  frame.Left = left;
  frame.Top = top;
  frame.Width = width;
  frame.Height = height;
  frame.Indices.assign(std::size_t{width} * height, index);
  frame.Control = mirpa::FrameControl{0, disposal, false, std::nullopt};
  return frame;
}

// Indices that do not fill the frame's rectangle: refused, never read past
// or drawn, the canvas given as it was and the frames around it composed
// as if it were not there.
TEST(ComposerSafety, AFrameWhoseIndicesDoNotFillItIsRefused) {
  mirpa::LogicalScreen screen;
  screen.Width = 8;
  screen.Height = 6;
  screen.GlobalMap = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
  const mirpa::Frame before = Filled(1, 1, 4, 4, 1, 2), after = Filled(2, 0, 3, 3, 2);
  struct Case {
    const char* name;
    std::uint16_t width, height;
    std::size_t indices;
  };
  for (const Case& c : {Case{"10 of 64 x 64", 64, 64, 10}, Case{"none of 1 x 1", 1, 1, 0},
                        Case{"one too few", 4, 3, 11}, Case{"one too many", 4, 3, 13}}) {
    SCOPED_TRACE(c.name);
    mirpa::Frame bad = Filled(0, 0, c.width, c.height, 2);
    bad.Indices.resize(c.indices, 2);
    bad.Offset = 77;

    mirpa::Composer alone(screen);  // refused first: a blank canvas
    mirpa::DecodeError error;
    EXPECT_EQ(Copy(alone.Draw(bad, &error)), std::vector<std::uint8_t>(8 * 6 * 4, 0));
    EXPECT_EQ(error.Kind, mirpa::ErrorKind::BadFrame);
    EXPECT_EQ(error.Offset, 77u);
    EXPECT_EQ(mirpa::ErrorKindName(error.Kind), "bad frame");

    mirpa::Composer composer(screen), reference(screen);
    const auto shown = Copy(composer.Draw(before));
    reference.Draw(before);
    mirpa::DecodeError refused;
    EXPECT_EQ(Copy(composer.Draw(bad, &refused)), shown);
    EXPECT_EQ(refused.Kind, mirpa::ErrorKind::BadFrame);
    const auto drawn = Copy(composer.Draw(after));
    EXPECT_EQ(drawn, Copy(reference.Draw(after)));

    mirpa::GifFile file;
    file.Screen = screen;
    file.Frames = {before, bad, after};
    mirpa::DecodeError all;
    const auto canvases = mirpa::ComposeAll(file, {}, &all);
    ASSERT_EQ(canvases.size(), 3u);
    EXPECT_EQ(canvases[1], shown);
    EXPECT_EQ(canvases[2], drawn);
    EXPECT_EQ(all.Kind, mirpa::ErrorKind::BadFrame);
    EXPECT_EQ(all.Offset, 77u);
  }
}

// A frame made by hand sets no decoded count: it is drawn whole, as the
// writer writes it whole.
TEST(ComposerSafety, AFrameMadeByHandIsDrawnWhole) {
  mirpa::GifFile file;
  file.Screen.Width = 4;
  file.Screen.Height = 1;
  file.Screen.GlobalMap = {{0, 0, 0}, {255, 255, 255}};
  mirpa::Frame frame;
  frame.Width = 4;
  frame.Height = 1;
  frame.Indices = {1, 1, 1, 1};
  file.Frames.push_back(frame);
  const std::vector<std::uint8_t> white(16, 255);
  mirpa::Composer composer(file.Screen);
  EXPECT_EQ(Copy(composer.Draw(frame)), white);
  EXPECT_EQ(mirpa::ComposeAll(file), Canvases{white});
  const mirpa::GifFile reread = mirpa::ReadGif(tolve::WriteGif(file).Bytes);
  ASSERT_EQ(reread.Frames.size(), 1u);
  EXPECT_EQ(reread.Frames[0].Decoded, 4u);
  EXPECT_EQ(mirpa::ComposeAll(reread), Canvases{white});
}

Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(
        static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

// A 1 x 1 screen, a frame of disposal 2 and one after it: the disposal
// clears the first frame's rectangle before the second draws.
TEST(ComposerSafety, AFrameAfterADisposalTwoFrame) {
  const Bytes bytes = FromHex(
      "4749463839610100010080000000000000000021f90408000000002c000000000100010000020244"
      "01002c00000000010001000002024401003b");
  ASSERT_EQ(bytes.size(), 58u);
  const std::vector<std::uint8_t> black = {0, 0, 0, 255};
  const mirpa::GifFile file = mirpa::ReadGif(bytes);
  ASSERT_FALSE(file.Error) << file.Error.Message;
  ASSERT_EQ(file.Frames.size(), 2u);
  ASSERT_EQ(file.Frames[0].Control->Disposal, 2);
  mirpa::Composer composer(file.Screen);
  for (const mirpa::Frame& frame : file.Frames) EXPECT_EQ(Copy(composer.Draw(frame)), black);
  const auto all = mirpa::ComposeAll(file);
  const mirpa::ComposedGif composed = mirpa::ComposeGif(bytes);
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(composed.Frames(), 2u);
  for (std::size_t f = 0; f < 2; ++f) {
    EXPECT_EQ(all[f], black) << f;
    EXPECT_EQ(Copy(composed.Canvas(f)), black) << f;
  }
}

}  // namespace
