// ComposeGif, every canvas in one call, against ComposeAll on the frames
// ReadGif gives: the same canvases, delays, loop count and error, for whole,
// cut and damaged files, within a budget and across its blocks.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/decoder/gif_test_files.h"

namespace {

using giftest::Bytes;

// ComposeGif's result is ComposeAll(ReadGif(...))'s, field by field.
void ExpectComposedAsComposeAll(std::span<const std::uint8_t> bytes, const std::string& what,
                                const mirpa::Limits& budget = {}) {
  mirpa::ReadOptions options;
  options.Budget = budget;
  options.Threads = 1;
  const mirpa::GifFile file = mirpa::ReadGif(bytes, options);
  // Collects only ComposeAll's own refusal; errors met while reading stay in file.Error.
  mirpa::DecodeError refused;
  const auto canvases = mirpa::ComposeAll(file, budget, &refused);
  const mirpa::ComposedGif composed = mirpa::ComposeGif(bytes, options);
  // ComposeGif reports one error where this side has two sources. A refusal by ComposeAll takes
  // precedence, and only without one does the reader's error count, such as that of a cut file.
  const mirpa::DecodeError& expected = refused ? refused : file.Error;
  EXPECT_EQ(composed.Error.Kind, expected.Kind) << what;
  EXPECT_EQ(composed.Error.Message, expected.Message) << what;
  EXPECT_EQ(composed.Error.Offset, expected.Offset) << what;
  EXPECT_EQ(composed.Screen.Width, file.Screen.Width) << what;
  EXPECT_EQ(composed.Screen.Height, file.Screen.Height) << what;
  // Fatal, because the loop below indexes both results by this count. It leaves only this helper,
  // so the calling test still goes on to its next file.
  ASSERT_EQ(composed.Frames(), canvases.size()) << what;
  if (!refused) {
    EXPECT_EQ(composed.LoopCount, file.LoopCount) << what;
  }
  for (std::size_t f = 0; f < canvases.size(); ++f) {
    const auto canvas = composed.Canvas(f);
    // The four-iterator form also compares lengths, so a canvas that is too short or too long
    // fails, and two empty ones are equal.
    ASSERT_TRUE(std::equal(canvas.begin(), canvas.end(), canvases[f].begin(), canvases[f].end()))
        << what << " frame " << f;
    const mirpa::Frame& frame = file.Frames[f];
    EXPECT_EQ(composed.Delays[f], frame.Control ? frame.Control->Delay : 0) << what;
  }
}

TEST(ComposeGif, GivesComposeAllsCanvasesForWholeCutAndDamagedFiles) {
  std::vector<std::pair<std::string, Bytes>> files;
  for (const std::string& path : giftest::CorpusFiles())
    files.emplace_back(path, testsupport::ReadFileBytes(path));
  for (const auto& [name, path] : giftest::ToolAnimations())
    files.emplace_back(name, testsupport::ReadFileBytes(path));
  files.emplace_back("two frames", giftest::TwoFrames());
  // A screen of no pixels: every canvas is empty.
  giftest::Image dot(0, 0, 1, 1);
  dot.RasterBytes = giftest::LzwRaster(2, {1});
  files.emplace_back("empty screen", giftest::File(0, 0, 2, {dot, dot, dot}));
  // The fixed seed repeats the same cuts and flips on each run, as long as the files and their
  // order stay the same, since all of them draw from this one sequence.
  std::mt19937 random(11);
  for (const auto& [name, bytes] : files) {
    ExpectComposedAsComposeAll(bytes, name);
    // Cut at a few points, and with a few bytes changed.
    for (int i = 0; i < 6 && bytes.size() > 1; ++i) {
      const std::size_t cut = random() % bytes.size();
      ExpectComposedAsComposeAll(std::span(bytes).first(cut),
                                 name + " cut at " + std::to_string(cut));
      Bytes damaged = bytes;
      // Each round flips one bit of one byte. Two of the three flips may hit the same bit and
      // cancel, but an odd number cannot cancel entirely, so the damaged bytes always differ from
      // the file's.
      for (int j = 0; j < 3; ++j) damaged[random() % damaged.size()] ^= 1u << (random() % 8);
      ExpectComposedAsComposeAll(damaged, name + " damaged, round " + std::to_string(i));
    }
  }
}

TEST(ComposeGif, RefusesCanvasesBeyondTheBudgetAsComposeAllDoes) {
  const Bytes two = giftest::TwoFrames();  // a 16 x 12 screen, two frames
  // A canvas is 16 x 12 = 192 pixels and two are 384. The budgets are 383, one short of both; 384,
  // exactly enough; and 191, short of even the first.
  for (const mirpa::Limits& budget :
       {mirpa::Limits{1u << 20, 16 * 12 * 2 - 1, 9}, mirpa::Limits{1u << 20, 16 * 12 * 2, 9},
        mirpa::Limits{1u << 20, 16 * 12 - 1, 9}})
    ExpectComposedAsComposeAll(two, "budget " + std::to_string(budget.TotalPixels), budget);
  // A screen beyond the budget is the decoder's refusal, where it was found.
  mirpa::ReadOptions small;
  // Here the first limit is the tight one, 191 against a screen of 192 pixels, and the second is
  // ample, so the refusal comes from reading the screen and not from composing.
  small.Budget = {16 * 12 - 1, 1u << 20, 9};
  const mirpa::ComposedGif screen = mirpa::ComposeGif(two, small);
  EXPECT_EQ(screen.Error.Message, mirpa::ReadGif(two, small).Error.Message);
  // The signature takes bytes 0 to 5, so 6 is where the screen's width and height begin.
  EXPECT_EQ(screen.Error.Offset, 6u);
  EXPECT_EQ(screen.Frames(), 0u);
  mirpa::ReadOptions options;
  options.Budget = {1u << 20, 16 * 12 * 2 - 1, 9};
  const mirpa::ComposedGif refused = mirpa::ComposeGif(two, options);
  EXPECT_EQ(refused.Error.Kind, mirpa::ErrorKind::LimitExceeded);
  // The first canvas alone would fit in 383 pixels, but a refusal gives no canvases at all.
  EXPECT_EQ(refused.Frames(), 0u);
}

// Nine dots on a screen of 2^25 pixels: canvases of 2^28 + 2^25 pixels,
// past the default budget by the last frame, refused as ComposeAll refuses
// them, with no frame, from bytes and from a reader, before any canvas is
// made (one of 128 MiB a frame, eight of them had they been made first).
TEST(ComposeGif, CanvasesPastTheBudgetAtTheLastFrameAreRefusedWhole) {
  giftest::Image dot(0, 0, 1, 1);
  dot.RasterBytes = giftest::LzwRaster(2, {1});
  const Bytes bytes = giftest::File(4096, 8192, 1, std::vector<giftest::Image>(9, dot));
  ExpectComposedAsComposeAll(bytes, "nine dots on 4096 x 8192");
  std::size_t given = 0;
  mirpa::Decoder decoder([&](std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), bytes.size() - given);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(given), n, into.begin());
    given += n;
    return n;
  });
  const mirpa::ComposedGif streamed = mirpa::ComposeGif(decoder);
  EXPECT_EQ(streamed.Error.Kind, mirpa::ErrorKind::LimitExceeded);
  EXPECT_EQ(streamed.Frames(), 0u);
  EXPECT_EQ(mirpa::ComposeGif(bytes).Frames(), 0u);
}

TEST(ComposeGif, CanvasesAcrossSeveralBlocksAndFromAStream) {
  // A 1500 x 1500 screen: three canvases to a block, so seven frames take
  // three blocks, the last one part full.
  mirpa::GifFile gif;
  gif.Screen = {1500, 1500, 0, 2, mirpa::Palette(4)};
  for (int i = 0; i < 4; ++i)
    gif.Screen.GlobalMap[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(60 * i), 7,
                                                         static_cast<std::uint8_t>(200 - 50 * i)};
  for (int f = 0; f < 7; ++f) {
    mirpa::Frame frame;
    // Frame 6 starts at column 1200 and ends at 1200 + 300 = 1500, the right edge, so each frame
    // lies wholly on the screen. The step down of 150 exceeds the height of 40, so no two overlap.
    frame.Left = static_cast<std::uint16_t>(200 * f);
    frame.Top = static_cast<std::uint16_t>(150 * f);
    frame.Width = 300;
    frame.Height = 40;
    frame.Indices.assign(300u * 40u, static_cast<std::uint8_t>(f % 4));
    // Nothing removes a rectangle once drawn, so canvas f shows f + 1 of them. Canvas 3, the first
    // of the second block, therefore needs what canvas 2 held at the end of the first.
    frame.Control = mirpa::FrameControl{static_cast<std::uint16_t>(10 * f), 1, false, std::nullopt};
    gif.Frames.push_back(std::move(frame));
  }
  const Bytes bytes = tolve::WriteGif(gif).Bytes;
  ExpectComposedAsComposeAll(bytes, "seven frames of 1500 x 1500");

  const testsupport::ScratchDir dir("compose_gif_test");
  const std::string path = dir.Path("blocks.gif");
  testsupport::WriteFileBytes(path, bytes);
  mirpa::Decoder decoder = mirpa::OpenGifFile(path);
  const mirpa::ComposedGif streamed = mirpa::ComposeGif(decoder);
  // Both calls use default options, unlike the helper, which fixes one thread.
  const mirpa::ComposedGif fromBytes = mirpa::ComposeGif(bytes);
  ASSERT_FALSE(streamed.Error) << streamed.Error.Message;
  ASSERT_EQ(streamed.Frames(), 7u);
  for (std::size_t f = 0; f < 7; ++f) {
    const auto a = streamed.Canvas(f), b = fromBytes.Canvas(f);
    EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end())) << "frame " << f;
    EXPECT_EQ(streamed.Delays[f], 10 * f);
  }
}

}  // namespace
