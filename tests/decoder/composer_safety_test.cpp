// Composer and the calls on it, held and fed the ways a caller may: made
// from a screen that goes or changes before it draws.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"

namespace {

using giftest::Bytes;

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

}  // namespace
