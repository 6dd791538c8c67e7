// The scroll loop: window positions at the edges, pictures no larger than the
// screen in a direction, ignored keys, and stores narrower or lower than the
// screen.
#include <gtest/gtest.h>

#include "tests/vgaview/panorel_test_support.h"
#include "vgaview/panorel.h"

namespace panoreltest {
namespace {

struct Picture {
  int Width, Height;
  std::uint32_t Heap;
  int Scale;
};

// Runs the picture with the keys pressed after the beep; returns the final screen.
void ExpectWindowAfter(const Picture& p, const std::string& keys, int viewX, int viewY) {
  static std::map<std::pair<int, int>, std::vector<std::uint8_t>> files;
  auto& file = files[{p.Width, p.Height}];
  if (file.empty()) file = BuildGif(PatternGif(p.Width, p.Height));
  ViewerMachine machine({"p.gif"}, "\r", keys + Esc, p.Heap);
  machine.Files["p.gif"] = file;
  ASSERT_EQ(RunPanorel(machine), 0);
  StoreModel store = ModelStore(p.Width, p.Height, Pattern(p.Width, p.Height), false, p.Scale);
  ASSERT_EQ(panorel::StoredWidth, store.Width);
  ASSERT_EQ(panorel::StoredHeight, store.Height);
  EXPECT_TRUE(SameScreen(Window(store, viewX, viewY), LastCapture(machine).VgaMemory))
      << "expected the window at (" << viewX << ", " << viewY << ")";
}

// Stored 707 x 530: the window ranges over 0..387 and 0..330.
const Picture Shrunk = {800, 600, 400000, 906};

struct PositionCase {
  const char* Name;
  std::string Keys;
  int ViewX, ViewY;
};

void PrintTo(const PositionCase& c, std::ostream* os) {
  *os << c.Name;
}

class ScrollPositionTest : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ScrollPositionTest, StepsOfTenCutShortAtTheEdges) {
  const PositionCase& c = GetParam();
  ExpectWindowAfter(Shrunk, c.Keys, c.ViewX, c.ViewY);
}

INSTANTIATE_TEST_SUITE_P(
    Shrunk707x530, ScrollPositionTest,
    ::testing::Values(PositionCase{"right38", Repeat(Right, 38), 380, 0},
                      PositionCase{"right39", Repeat(Right, 39), 387, 0},
                      PositionCase{"right40", Repeat(Right, 40), 387, 0},
                      PositionCase{"back_left1", Repeat(Right, 40) + Left, 377, 0},
                      PositionCase{"back_left2", Repeat(Right, 40) + Repeat(Left, 2), 367, 0},
                      PositionCase{"back_left38", Repeat(Right, 40) + Repeat(Left, 38), 7, 0},
                      PositionCase{"back_left39", Repeat(Right, 40) + Repeat(Left, 39), 0, 0},
                      PositionCase{"left_at_origin", Left + Up, 0, 0},
                      PositionCase{"down34", Repeat(Down, 34), 0, 330},
                      PositionCase{"down34_up1", Repeat(Down, 34) + Up, 0, 320},
                      PositionCase{"mixed",
                                   Repeat(Down, 40) + Repeat(Right, 3) + Repeat(Up, 2) +
                                       "\x1bOD",  // the other form of Left
                                   20, 310}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ScrollView, FullSizePictureRightThenDown) {
  const Picture full = {640, 480, 524288, 1024};
  ExpectWindowAfter(full, Right, 10, 0);
  ExpectWindowAfter(full, Right + Down, 10, 10);
}

TEST(ScrollView, OneColumnWiderThanTheScreen) {
  const Picture p = {321, 200, 524288, 1024};
  ExpectWindowAfter(p, Right, 1, 0);
  ExpectWindowAfter(p, Right + Right + Down, 1, 0);
  ExpectWindowAfter(p, Right + Left, 0, 0);
}

TEST(ScrollView, PicturesNoLargerThanTheScreenDoNotMove) {
  for (const Picture& p : {Picture{320, 200, 524288, 1024}, Picture{100, 50, 524288, 1024}})
    ExpectWindowAfter(p, Right + Down + Left + Up + Right, 0, 0);
}

TEST(ScrollView, OtherKeysAreReadAndIgnored) {
  // F1, Home, Page Up, Delete, Enter and plain keys, then one right arrow.
  const Picture full = {640, 480, 524288, 1024};
  ExpectWindowAfter(full, "\x1bOP\x1b[H\x1b[5~\x1b[3~\raq " + Right, 10, 0);
}

TEST(ScrollView, StoreNarrowerOrLowerThanTheScreenIsNotReadBeyondItsEdges) {
  // Tall and narrow: the vertical steps refill 320 columns, the store holds 200.
  ExpectWindowAfter({200, 600, 524288, 1024}, Repeat(Down, 3) + Up, 0, 20);
  // Wide and low: the horizontal steps refill 200 rows, the store holds 150.
  ExpectWindowAfter({600, 150, 524288, 1024}, Repeat(Right, 3) + Left, 20, 0);
}

}  // namespace
}  // namespace panoreltest
