// The README's three examples, run in a scratch directory on a tool-made
// animation: what they show and write is what the libraries give.
#include <gtest/gtest.h>
#include <unistd.h>

#include "gif/gif_file.h"
#include "tests/readme/example_support.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace {

// The tests name their files without a directory, so each test makes its own scratch directory the
// working directory.
struct InScratch : testing::Test {
  testsupport::ScratchDir dir{"readme_test"};
  std::vector<std::uint8_t> anim = testsupport::MakeWithTool(
      "convert -delay 20 -dispose background -page 30x20+0+0 -size 30x20 xc:navy "
      "-page 30x20+4+3 -size 10x8 xc:gold -page 30x20+25+15 -size 10x10 xc:red gif:\"$OUT\"");
  void SetUp() override {
    ASSERT_TRUE(dir.Made());
    ASSERT_EQ(::chdir(dir.Path().c_str()), 0);
  }
  // dir is a member and is destroyed after TearDown, so the process has already left the directory
  // by then.
  void TearDown() override { ASSERT_EQ(::chdir("/"), 0); }
};

TEST_F(InScratch, DecodeExampleShowsTheComposedFrames) {
  testsupport::WriteFileBytes("anim.gif", anim);
  // Frames is one global list that show() appends to, so what an earlier test in the same process
  // left there must go first.
  readme::Frames.clear();
  ASSERT_TRUE(Example_decode());
  const mirpa::GifFile file = mirpa::ReadGif(anim);
  const auto canvases = mirpa::ComposeAll(file);
  ASSERT_EQ(readme::Frames.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(readme::Frames[i].Rgba, canvases[i]);
    EXPECT_EQ(readme::Frames[i].Delay, 20);
  }
  // The second frame: gold at (4,3) on the first frame's cleared screen.
  const auto& second = readme::Frames[1].Rgba;
  // A canvas holds four bytes per pixel in rows of 30, so (4,3) starts at byte (3 * 30 + 4) * 4 =
  // 376 and its alpha is byte 379.
  EXPECT_EQ(second[(3 * 30 + 4) * 4 + 3], 255);
  // The alpha of pixel (0,0), which the navy frame covered: 0 shows that its background disposal
  // cleared it before gold was drawn.
  EXPECT_EQ(second[0 + 3], 0);
}

TEST_F(InScratch, StreamExampleShowsTheFramesOneAtATime) {
  testsupport::WriteFileBytes("anim.gif", anim);
  readme::Frames.clear();
  ASSERT_TRUE(Example_stream());
  const auto canvases = mirpa::ComposeAll(mirpa::ReadGif(anim));
  ASSERT_EQ(readme::Frames.size(), canvases.size());
  for (std::size_t i = 0; i < canvases.size(); ++i) EXPECT_EQ(readme::Frames[i].Rgba, canvases[i]);
  // Without the file, the example stops at Open.
  ASSERT_EQ(std::remove("anim.gif"), 0);
  EXPECT_FALSE(Example_stream());
}

// Pixels and delays are checked through giflib, a reader independent of the one under test; loop
// count, comment and disposals come from ReadGif. The delay must change from 20 to 8 while indices
// and disposals stay as they were.
TEST_F(InScratch, RoundTripExampleWritesWhatGiflibReadsBack) {
  testsupport::WriteFileBytes("in.gif", anim);
  ASSERT_TRUE(Example_roundtrip());
  const auto written = testsupport::ReadFileBytes("out.gif");
  const mirpa::GifFile in = mirpa::ReadGif(anim), out = mirpa::ReadGif(written);
  ASSERT_FALSE(out.Error) << out.Error.Message;
  EXPECT_EQ(out.LoopCount, 0);
  EXPECT_EQ(out.Comments.back(), "slowed down");
  const auto giflib = testsupport::DecodeWithGiflib(written);
  ASSERT_TRUE(giflib.has_value());
  ASSERT_EQ(giflib->Images.size(), in.Frames.size());
  for (std::size_t i = 0; i < in.Frames.size(); ++i) {
    EXPECT_EQ(giflib->Images[i].Pixels, in.Frames[i].Indices);
    EXPECT_EQ(giflib->Images[i].Delay, 8);
    EXPECT_EQ(out.Frames[i].Control->Disposal, in.Frames[i].Control->Disposal);
  }
}

}  // namespace
