// What the whole-file types keep of what they are given, held the ways a
// caller may: a Decoder's bytes and a frame's map are refused where they
// would be gone before they are read, a Decoder moved between frames and
// the canvases of a ComposedGif moved away keep working (the sanitizers
// watch the memory).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"

namespace {

using giftest::Bytes;

// A Decoder reads its bytes in place: a vector about to go is refused at
// compile time, one the caller keeps (or any span) is taken.
static_assert(!std::is_constructible_v<mirpa::Decoder, std::vector<std::uint8_t>&&>);
static_assert(!std::is_constructible_v<mirpa::Decoder, std::vector<std::uint8_t>>);
static_assert(std::is_constructible_v<mirpa::Decoder, std::vector<std::uint8_t>&>);
static_assert(std::is_constructible_v<mirpa::Decoder, const std::vector<std::uint8_t>&>);
static_assert(std::is_constructible_v<mirpa::Decoder, std::span<const std::uint8_t>>);

// MapIn may give the screen's own map: a screen about to go is refused.
template <class Screen>
concept MapInTakes = requires(const mirpa::Frame& frame, Screen&& screen) {
  frame.MapIn(std::forward<Screen>(screen));
};
static_assert(!MapInTakes<mirpa::LogicalScreen>);
static_assert(MapInTakes<mirpa::LogicalScreen&>);
static_assert(MapInTakes<const mirpa::LogicalScreen&>);

bool SameFrame(const mirpa::Frame& a, const mirpa::Frame& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height &&
         a.Indices == b.Indices && a.LocalMap == b.LocalMap && a.Decoded == b.Decoded &&
         a.Offset == b.Offset;
}

// Moved to another Decoder after its first frame, from bytes in memory and
// from a reader: the new one reads the rest as the first would have.
TEST(HeldTypes, ADecoderMovedBetweenFramesReadsOn) {
  const Bytes bytes = giftest::TwoFrames();
  const mirpa::GifFile whole = mirpa::ReadGif(bytes);
  ASSERT_EQ(whole.Frames.size(), 2u);
  auto reader = [&bytes, at = std::size_t{0}](std::span<std::uint8_t> into) mutable {
    const std::size_t n = std::min<std::size_t>({into.size(), bytes.size() - at, 5});
    std::memcpy(into.data(), bytes.data() + at, n);
    at += n;
    return n;
  };
  for (const bool fromReader : {false, true}) {
    SCOPED_TRACE(fromReader ? "reader" : "bytes");
    mirpa::Decoder first = fromReader ? mirpa::Decoder(mirpa::StreamReader(reader))
                                      : mirpa::Decoder(std::span<const std::uint8_t>(bytes));
    ASSERT_TRUE(first.Open());
    mirpa::Frame frame;
    ASSERT_TRUE(first.NextFrame(frame));
    EXPECT_TRUE(SameFrame(frame, whole.Frames[0]));
    mirpa::Decoder moved = std::move(first);
    ASSERT_TRUE(moved.NextFrame(frame));
    EXPECT_TRUE(SameFrame(frame, whole.Frames[1]));
    EXPECT_FALSE(moved.NextFrame(frame));
    EXPECT_FALSE(moved.Error());
    EXPECT_EQ(moved.Screen().Width, whole.Screen.Width);
  }
}

// The canvases stay where they were when the ComposedGif is moved: spans
// taken before the move read the same pixels after it, the last frame's
// (the Composer's own canvas) too.
TEST(HeldTypes, ComposedCanvasesOutliveAMove) {
  const Bytes bytes = giftest::TwoFrames();
  mirpa::ComposedGif composed = mirpa::ComposeGif(bytes);
  ASSERT_EQ(composed.Frames(), 2u);
  const auto expected = mirpa::ComposeAll(mirpa::ReadGif(bytes));
  std::vector<std::span<const std::uint8_t>> before;
  for (std::size_t f = 0; f < composed.Frames(); ++f) before.push_back(composed.Canvas(f));
  const mirpa::ComposedGif moved = std::move(composed);
  for (std::size_t f = 0; f < moved.Frames(); ++f) {
    EXPECT_EQ(before[f].data(), moved.Canvas(f).data()) << f;
    EXPECT_TRUE(
        std::equal(before[f].begin(), before[f].end(), expected[f].begin(), expected[f].end()))
        << f;
  }
}

}  // namespace
