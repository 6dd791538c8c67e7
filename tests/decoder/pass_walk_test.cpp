// The row walk every host follows: the interlace passes in order, passes
// without a row in the image passed over, and the single pass starting again
// after the last row. The orders are written out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "gif/decoder.h"

namespace {

using Walk = mirpa::PassRow<int>;

// The first `count` rows from `start` in an image of rows [0, height).
std::vector<int> Rows(Walk start, int height, int count) {
  std::vector<int> rows;
  for (Walk at = start; static_cast<int>(rows.size()) < count;
       at = mirpa::NextPassRow(at, 0, height, static_cast<std::uint32_t>(height)))
    rows.push_back(at.Y);
  return rows;
}

// Height 1: every interlace pass after the first is empty.
static_assert(mirpa::NextPassRow(Walk{1, 0}, 0, 1, 1).Pass == 5);
static_assert(mirpa::NextPassRow(Walk{1, 0}, 0, 1, 1).Y == 0);

TEST(PassWalk, InterlacedOrderForEachShape) {
  struct Case {
    int Height;
    std::vector<int> Order;
  };
  const Case cases[] = {
      {1, {0}},
      {2, {0, 1}},
      {3, {0, 2, 1}},
      {5, {0, 4, 2, 1, 3}},
      {8, {0, 4, 2, 6, 1, 3, 5, 7}},
      {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
      {17, {0, 8, 16, 4, 12, 2, 6, 10, 14, 1, 3, 5, 7, 9, 11, 13, 15}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Height);
    // One row past the image: the walk starts again at row 0 of pass 5.
    std::vector<int> expected = c.Order;
    expected.push_back(0);
    EXPECT_EQ(Rows({1, 0}, c.Height, c.Height + 1), expected);
  }
}

// RasterRowOf is the walk read backwards: each row's place in it.
TEST(PassWalk, RasterRowOfIsEachRowsPlaceInTheWalk) {
  for (int height = 1; height <= 40; ++height) {
    SCOPED_TRACE(height);
    const std::vector<int> order = Rows({1, 0}, height, height);
    for (int place = 0; place < height; ++place)
      EXPECT_EQ(
          mirpa::RasterRowOf(static_cast<std::uint32_t>(order[static_cast<std::size_t>(place)]),
                             static_cast<std::uint32_t>(height)),
          static_cast<std::uint32_t>(place));
  }
}

TEST(PassWalk, SinglePassRunsOnFromRowZero) {
  EXPECT_EQ(Rows({5, 0}, 3, 7), (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
  // Past the last interlace pass, the single pass.
  EXPECT_EQ(Rows({4, 1}, 4, 6), (std::vector<int>{1, 3, 0, 1, 2, 3}));
}

TEST(PassWalk, PassEndedOnlyWhenTheStepLeavesTheBottom) {
  const Walk inPass = mirpa::NextPassRow(Walk{1, 0}, 0, 10, 10);
  EXPECT_EQ(inPass.Pass, 1);
  EXPECT_EQ(inPass.Y, 8);
  EXPECT_FALSE(inPass.PassEnded);
  const Walk next = mirpa::NextPassRow(inPass, 0, 10, 10);
  EXPECT_EQ(next.Pass, 2);
  EXPECT_EQ(next.Y, 4);
  EXPECT_TRUE(next.PassEnded);
  const Walk again = mirpa::NextPassRow(Walk{5, 9}, 0, 10, 10);
  EXPECT_EQ(again.Pass, 5);
  EXPECT_EQ(again.Y, 0);
  EXPECT_TRUE(again.PassEnded);
}

// Rows counted from the image's top on the screen; 16-bit rows wrap, and the
// bottom is compared after the wrap, as a host with 16-bit positions has it.
TEST(PassWalk, RowsFromTheTopAndSixteenBitWrap) {
  const Walk shifted = mirpa::NextPassRow(mirpa::PassRow<int>{1, 108}, 100, 110, 10);
  EXPECT_EQ(shifted.Pass, 2);
  EXPECT_EQ(shifted.Y, 104);

  using Wrapped = mirpa::PassRow<std::int16_t>;
  const std::int16_t top = 32760;
  const auto bottom = static_cast<std::int16_t>(top + 16);  // wraps to -32760
  const Wrapped first = mirpa::NextPassRow(Wrapped{1, top}, top, bottom, 16);
  EXPECT_EQ(first.Pass, 1);
  EXPECT_EQ(first.Y, -32768);
  const Wrapped second = mirpa::NextPassRow(first, top, bottom, 16);
  EXPECT_EQ(second.Pass, 2);
  EXPECT_EQ(second.Y, 32764);
}

}  // namespace
