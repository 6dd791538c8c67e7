// The off-screen store: the memory budget, pictures of any size, the pixel
// sink's placement in interlace order, images without columns or rows.
#include <gtest/gtest.h>

#include "tests/support/giflib_io.h"
#include "tests/vgaview/panorel_test_support.h"
#include "vgaview/panorel.h"

namespace panoreltest {
namespace {

struct BudgetCase {
  const char* Name;
  int Width, Height;
  bool Interlaced;
  std::uint32_t Heap;  // nothing is allocated before the image is set up
  int Scale, StoredWidth, StoredHeight;
};

void PrintTo(const BudgetCase& c, std::ostream* os) {
  *os << c.Name;
}

class BudgetTest : public ::testing::TestWithParam<BudgetCase> {};

TEST_P(BudgetTest, ShrinksToTheFreeMemoryAndShowsTheStoredPicture) {
  const BudgetCase& c = GetParam();
  ViewerMachine machine({"p.gif"}, "\r", "", c.Heap);
  machine.Files["p.gif"] = BuildGif(PatternGif(c.Width, c.Height, c.Interlaced));
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(panorel::Scale, c.Scale);
  EXPECT_EQ(panorel::StoredWidth, c.StoredWidth);
  EXPECT_EQ(panorel::StoredHeight, c.StoredHeight);
  StoreModel store =
      ModelStore(c.Width, c.Height, Pattern(c.Width, c.Height), c.Interlaced, c.Scale);
  EXPECT_TRUE(SameScreen(Window(store, 0, 0), LastCapture(machine).VgaMemory));
}

INSTANTIATE_TEST_SUITE_P(
    Budgets, BudgetTest,
    ::testing::Values(
        // 500,000-byte budget: 708 x 708 is too much, 707 x 707 fits.
        BudgetCase{"square_1024", 1024, 1024, false, 533334, 707, 707, 707},
        // 375,000-byte budget: stops at 906 (907 would be 708 x 531).
        BudgetCase{"wide_800x600", 800, 600, true, 400000, 906, 707, 530},
        BudgetCase{"full_640x480", 640, 480, false, 327680, 1024, 640, 480},
        // free x 15 is beyond 32 bits here; the budget must not wrap negative.
        BudgetCase{"huge_heap", 1024, 1024, false, 3000000000u, 1024, 1024, 1024},
        BudgetCase{"small_100x50", 100, 50, false, 524288, 1024, 100, 50},
        // Larger than the row table: shrunk to at most 1024 columns or rows.
        BudgetCase{"wider_than_1024", 2000, 100, false, 4000000, 524, 1023, 51},
        BudgetCase{"taller_than_32767_rows", 40, 40000, true, 4000000, 26, 1, 1015}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ImageStore, NoBudgetStoresNothing) {
  // A 1024 x 1024 image with nothing free: scale 0, every pixel lands on the
  // screen's top-left pixel and nothing is stored.
  std::vector<std::uint8_t> pixels = Pattern(1024, 1024);
  ViewerMachine square({"p.gif"}, "\r", Right + Down + Esc, 0);
  square.Files["p.gif"] = BuildGif(PatternGif(1024, 1024));
  EXPECT_EQ(RunPanorel(square), 0);
  EXPECT_EQ(panorel::Scale, 0);
  EXPECT_EQ(panorel::StoredWidth, 0);
  EXPECT_EQ(panorel::StoredHeight, 0);
  std::vector<std::uint8_t> expected(64000, 0);
  expected[0] = pixels.back();
  EXPECT_TRUE(SameScreen(expected, LastCapture(square).VgaMemory));

  // 1024 x 1: the first scale at which the product is 0 is 1023.
  ViewerMachine line({"p.gif"}, "\r", "", 0);
  line.Files["p.gif"] = BuildGif(PatternGif(1024, 1));
  EXPECT_EQ(RunPanorel(line), 0);
  EXPECT_EQ(panorel::Scale, 1023);
  EXPECT_EQ(panorel::StoredWidth, 1023);
  EXPECT_EQ(panorel::StoredHeight, 0);
}

TEST(ImageStore, SecondImageIsBudgetedAgainstWhatRemains) {
  // The first image's 300 x 300 rows stay allocated, so the second, alone
  // within budget at full size, is shrunk.
  TestGif gif;
  gif.GlobalMap = GreyMap(8);
  for (int i = 0; i < 2; ++i) {
    TestImage image;
    image.Width = 300;
    image.Height = 300;
    image.Pixels = Pattern(300, 300, i);
    gif.Images.push_back(image);
  }
  ViewerMachine machine({"p.gif"}, "\r", "", 120000);
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  // Free for the second: 120,000 - 90,000 = 30,000, budget 28,125: 167 x 167 fits.
  EXPECT_EQ(panorel::StoredWidth, 167);
  EXPECT_EQ(panorel::StoredHeight, 167);
  EXPECT_EQ(panorel::Scale, 573);
}

TEST(ImageStore, PlacementMatchesGiflibInEveryInterlaceShape) {
  // Heights with empty passes (1, 2, 3, 4 rows) and full ones, both orders.
  for (bool interlaced : {true, false})
    for (int height : {1, 2, 3, 4, 5, 8, 13, 200, 211}) {
      std::vector<std::uint8_t> file = BuildGif(PatternGif(37, height, interlaced));
      std::optional<testsupport::GiflibPicture> truth = testsupport::DecodeWithGiflib(file);
      ASSERT_TRUE(truth.has_value());
      ViewerMachine machine({"p.gif"}, "\r");
      machine.Files["p.gif"] = file;
      EXPECT_EQ(RunPanorel(machine), 0);
      StoreModel store{37, height, truth->Images[0].Pixels};
      EXPECT_TRUE(SameScreen(Window(store, 0, 0), LastCapture(machine).VgaMemory))
          << "height " << height << (interlaced ? " interlaced" : "");
    }
}

TEST(ImageStore, ImagePlacedOnTheLogicalScreenIsDrawnFromTheCorner) {
  TestGif gif = PatternGif(30, 20);
  TestImage& image = gif.Images[0];
  image.Left = 10;
  image.Top = 10;
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  StoreModel store = ModelStore(30, 20, image.Pixels, false, 1024);
  EXPECT_TRUE(SameScreen(Window(store, 0, 0), LastCapture(machine).VgaMemory));
}

TEST(ImageStore, ImagesWithoutColumnsOrRowsDropTheirPixels) {
  // clear, 0, 0, end (3-bit codes): two pixels for an image that has no place
  // for them.
  const std::vector<std::uint8_t> twoPixels = {2, 2, 0x04, 0x0A, 0};
  TestGif gif;
  gif.GlobalMap = GreyMap(8);
  TestImage noColumns;
  noColumns.Width = 0;
  noColumns.Height = 10;
  noColumns.RawRaster = twoPixels;
  TestImage noRows = noColumns;
  noRows.Width = 10;
  noRows.Height = 0;
  TestImage shown;
  shown.Width = 20;
  shown.Height = 10;
  shown.Pixels = Pattern(20, 10);
  gif.Images = {noColumns, noRows, shown, noRows, noColumns};
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{1000, 0}));
  StoreModel store = ModelStore(20, 10, shown.Pixels, false, 1024);
  EXPECT_TRUE(SameScreen(Window(store, 0, 0), LastCapture(machine).VgaMemory));
}

}  // namespace
}  // namespace panoreltest
