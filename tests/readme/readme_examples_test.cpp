// The README's four examples, run in a scratch directory on a tool-made
// animation: what they show and write is what the libraries give.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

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

// Appends the first `upTo` bytes of `bytes` to growing.gif as a program
// still writing it would, in small pieces with pauses; the bytes of each
// frame only once the example has shown every frame before it, so that it
// must show each frame before the rest of the file exists. False when it
// waited for a frame in vain.
bool WriteGrowing(const std::vector<std::uint8_t>& bytes, std::size_t upTo) {
  // Where each stretch ends: at the next frame's start, the last at upTo.
  std::vector<std::size_t> ends;
  const std::vector<mirpa::Frame> frames = mirpa::ReadGif(bytes).Frames;
  for (std::size_t f = 1; f < frames.size() && frames[f].Offset < upTo; ++f)
    ends.push_back(frames[f].Offset);
  ends.push_back(upTo);
  std::ofstream out("growing.gif", std::ios::binary | std::ios::app);
  std::size_t written = 0;
  bool shownInTime = true;
  for (std::size_t k = 0; k < ends.size(); ++k) {
    // Frames 0 .. k-1 lie whole in what is written.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (readme::FramesShown < k && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    shownInTime = shownInTime && readme::FramesShown >= k;
    for (; written < ends[k]; std::this_thread::sleep_for(std::chrono::milliseconds(2))) {
      const std::size_t piece = std::min<std::size_t>(37, ends[k] - written);
      out.write(reinterpret_cast<const char*>(bytes.data() + written),
                static_cast<std::streamsize>(piece));
      out.flush();
      written += piece;
    }
  }
  return shownInTime;
}

TEST_F(InScratch, FeedExampleShowsEachFrameOfAGrowingFileAsItArrives) {
  const auto canvases = mirpa::ComposeAll(mirpa::ReadGif(anim));
  const std::size_t lastFrame = mirpa::ReadGif(anim).Frames.back().Offset;
  // The whole file, and the file cut inside its last frame (the example
  // then ends it as cut once no byte has come for a second).
  for (const std::size_t upTo : {anim.size(), lastFrame + 20}) {
    SCOPED_TRACE(upTo);
    std::ofstream("growing.gif", std::ios::binary | std::ios::trunc).close();
    readme::Frames.clear();
    readme::FramesShown = 0;
    bool shownInTime = false;
    std::thread writer([&] { shownInTime = WriteGrowing(anim, upTo); });
    const bool ran = Example_feed();
    writer.join();
    ASSERT_TRUE(ran);
    EXPECT_TRUE(shownInTime);
    const std::vector<std::uint8_t> written(anim.begin(), anim.begin() + upTo);
    const auto expected = mirpa::ComposeAll(mirpa::ReadGif(written));
    ASSERT_EQ(readme::Frames.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(readme::Frames[i].Rgba, expected[i]);
      EXPECT_EQ(readme::Frames[i].Delay, 20);
    }
  }
  EXPECT_EQ(canvases.size(), 3u);
  ASSERT_EQ(std::remove("growing.gif"), 0);
  EXPECT_FALSE(Example_feed());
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
