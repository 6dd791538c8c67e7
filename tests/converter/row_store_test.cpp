// The screen copy, the row orders of the sink and of the walk, the progress
// lines and the images that do not fit the screen.
#include <gtest/gtest.h>

#include "tests/converter/mirpa_reader.h"
#include "tests/converter/wevlin_harness.h"
#include "tests/support/giflib_io.h"

namespace wevlintest {
namespace {

// Row numbers as the progress line prints them.
std::string RowLine(const std::vector<int>& rows) {
  std::string s;
  for (int y : rows) {
    std::string n = std::to_string(y);
    s += std::string(5 - n.size(), ' ') + n;
  }
  return s;
}

std::vector<int> Range(int first, int last) {
  std::vector<int> v;
  for (int y = first; y <= last; ++y) v.push_back(y);
  return v;
}

// Stream order of an image whose rows are each one value: row y holds y.
std::vector<std::uint8_t> RowsInOrder(int width, const std::vector<int>& order) {
  std::vector<std::uint8_t> p;
  for (int y : order)
    p.insert(p.end(), static_cast<std::size_t>(width), static_cast<std::uint8_t>(y));
  return p;
}

TEST(WevlinRowStore, RectangleAndRowNumbers) {
  Bytes f = Header(10, 10, 2);
  Append(f, ImageHead(2, 5, 4, 3, false));
  Append(f, Raster(2, Ramp(12, 4)));
  f.push_back(';');
  RunResult r = Convert(f, "n");
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(r.Output.find("Image separator \",\" found.\n\n"
                          "Left  =     2  Top=        5\n"
                          "Right =     5  Bottom=     7\n"
                          "Image is not interlaced.  Do you want to lace it? [Y/n]\n"
                          "Decoding...\n"
                          "    5    6    7\n"
                          "        12 Pixels read.\n"
                          "Encoding...\n"
                          "    5    6    7\n"
                          "        12 Pixels written.\n"),
            std::string::npos)
      << r.Output;
  auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Images[0].Left, 2);
  EXPECT_EQ(pic->Images[0].Top, 5);
  EXPECT_EQ(pic->Images[0].Pixels, Ramp(12, 4));
}

// The rows arrive in the input's order and leave in the output's; giflib
// reads the output back to the same picture.
TEST(WevlinRowStore, RowOrders) {
  struct Case {
    int rows;
    bool interlaced;
    std::string key;
    bool lacedOut;
  } cases[] = {
      {16, true, "y", false}, {16, true, "n", true},   {8, false, "y", true},
      {8, false, "Y", true},  {8, false, "\r", true},  {8, false, "n", false},
      {8, false, " ", false}, {8, true, "\x1b", true}, {3, true, "n", true},
      {2, true, "n", true},   {1, true, "n", true},    {5, false, "y", true},
  };
  const int width = 3;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows) + " rows, key " + c.key);
    std::vector<int> in = RowsInStreamOrder(c.rows, c.interlaced);
    std::vector<int> out = RowsInStreamOrder(c.rows, c.lacedOut);
    Bytes f = Header(width, c.rows, 5);
    Append(f, ImageHead(0, 0, width, c.rows, c.interlaced));
    Append(f, Raster(5, RowsInOrder(width, in)));
    f.push_back(';');
    RunResult r = Convert(f, c.key);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(Between(r.Output, "Decoding...\n", "\n"), RowLine(in));
    EXPECT_EQ(Between(r.Output, "Encoding...\n", "\n"), RowLine(out));
    const Bytes& bytes = r.Files["out.gif"];
    ASSERT_GT(bytes.size(), 13u + 96u + 10u);
    EXPECT_EQ((bytes[13 + 96 + 9] & 0x40) != 0, c.lacedOut);
    auto pic = testsupport::DecodeWithGiflib(bytes);
    ASSERT_TRUE(pic);
    EXPECT_EQ(pic->Images[0].Pixels, RowsInOrder(width, Range(0, c.rows - 1)));
  }
}

TEST(WevlinRowStore, FullScreenCountsInTenColumns) {
  Bytes f = Header(320, 200, 8);
  Append(f, ImageHead(0, 0, 320, 200, false));
  Append(f, Raster(8, Ramp(64000, 256)));
  f.push_back(';');
  RunResult r = Convert(f, "y");
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(r.Output.find("\n     64000 Pixels read.\n"), std::string::npos);
  EXPECT_NE(r.Output.find("\n     64000 Pixels written.\n"), std::string::npos);
}

// Three images, three independent answers; the second is interlaced.
TEST(WevlinRowStore, OneQuestionPerImage) {
  Bytes f = Header(8, 8, 3);
  Append(f, ImageHead(0, 0, 8, 8, false));
  Append(f, Raster(3, RowsInOrder(8, Range(0, 7))));
  Append(f, ImageHead(1, 1, 6, 6, true, 3));
  Append(f, Raster(3, RowsInOrder(6, RowsInStreamOrder(6, true))));
  Append(f, ImageHead(2, 0, 4, 8, false));
  Append(f, Raster(3, RowsInOrder(4, Range(0, 7))));
  f.push_back(';');
  RunResult r = Convert(f, "yyn");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.UnreadKeys, "");
  auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->Images.size(), 3u);
  EXPECT_TRUE(pic->Images[0].Interlaced);
  EXPECT_FALSE(pic->Images[1].Interlaced);
  EXPECT_FALSE(pic->Images[2].Interlaced);
  EXPECT_EQ(pic->Images[1].LocalMap, ColorMap(3, 3));
  EXPECT_EQ(pic->Images[0].Pixels, RowsInOrder(8, Range(0, 7)));
  EXPECT_EQ(pic->Images[1].Pixels, RowsInOrder(6, Range(0, 5)));
  EXPECT_EQ(pic->Images[2].Pixels, RowsInOrder(4, Range(0, 7)));
}

// An arrow key is one key: it answers one question, not the next one too.
TEST(WevlinRowStore, ExtendedKeyAnswersOneQuestion) {
  Bytes f = Header(2, 2, 1);
  for (int i = 0; i < 2; ++i) {
    Append(f, ImageHead(0, 0, 2, 2, false));
    Append(f, Raster(2, {0, 1, 1, 0}));
  }
  f.push_back(';');
  RunResult r = Convert(f, "\x1b[Ay");
  EXPECT_EQ(r.Code, 0);
  auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->Images.size(), 2u);
  EXPECT_FALSE(pic->Images[0].Interlaced);
  EXPECT_TRUE(pic->Images[1].Interlaced);
}

// A raster with no end code: decoding runs into the end of the file, runtime
// error 100; the output ends with the image's descriptor and map.
TEST(WevlinRowStore, RasterWithoutEndCode) {
  Bytes f = Header(6, 6, 2);
  Append(f, ImageHead(0, 0, 6, 6, true, 2));
  Append(f, Raster(2, Ramp(20, 4), false));
  RunResult r = Convert(f, "n");
  EXPECT_EQ(r.Code, 100);
  EXPECT_NE(r.Output.find("Runtime error 100 at "), std::string::npos);
  EXPECT_EQ(r.Files.count("out.gif"), 0u);
}

// A short raster leaves the rest of the rectangle as it was (background
// here); the whole rectangle is written all the same.
TEST(WevlinRowStore, ShortRasterKeepsTheBackground) {
  Bytes f = Header(4, 2, 2, true, 3);
  Append(f, ImageHead(0, 0, 4, 2, false));
  Append(f, Raster(2, {0, 1, 2, 0, 1}));
  f.push_back(';');
  RunResult r = Convert(f, "n");
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(r.Output.find("\n         5 Pixels read.\n"), std::string::npos);
  EXPECT_NE(r.Output.find("\n         8 Pixels written.\n"), std::string::npos);
  auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Images[0].Pixels, (std::vector<std::uint8_t>{0, 1, 2, 0, 1, 3, 3, 3}));
}

// A second image at the same place: pixels of the first that the second's
// short raster does not reach are written with the second.
TEST(WevlinRowStore, LaterImageSeesTheEarlierOne) {
  Bytes f = Header(3, 1, 2);
  Append(f, ImageHead(0, 0, 3, 1, false));
  Append(f, Raster(2, {1, 2, 3}));
  Append(f, ImageHead(0, 0, 3, 1, false));
  Append(f, Raster(2, {0}));
  f.push_back(';');
  RunResult r = Convert(f, "nn");
  auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->Images.size(), 2u);
  EXPECT_EQ(pic->Images[1].Pixels, (std::vector<std::uint8_t>{0, 2, 3}));
}

// Images without pixels: no row is encoded for zero rows, every row is
// visited for zero columns, pixels a raster delivers to them are counted and
// kept nowhere, and each gets a raster that readers accept.
TEST(WevlinRowStore, ImagesWithoutPixels) {
  struct Case {
    unsigned left, top, width, height;
    int delivered;
    std::string encodedRows;
  } cases[] = {
      {1, 2, 4, 0, 0, ""},         {1, 2, 0, 3, 0, RowLine({2, 3, 4})},
      {1, 2, 4, 0, 9, ""},         {3, 0, 0, 2, 5, RowLine({0, 1})},
      {60000, 60000, 0, 0, 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.delivered);
    Bytes f = Header(6, 6, 2, true, 2);
    Append(f, ImageHead(c.left, c.top, c.width, c.height, false));
    Append(f, Raster(2, Ramp(static_cast<std::size_t>(c.delivered), 4)));
    // A later image shows that the screen copy was left alone.
    Append(f, ImageHead(0, 0, 6, 6, false));
    Append(f, Raster(2, {}));
    f.push_back(';');
    RunResult r = Convert(f, "nn");
    EXPECT_EQ(r.Code, 0);
    std::string count = std::to_string(c.delivered);
    EXPECT_NE(r.Output.find("\n" + std::string(10 - count.size(), ' ') + count + " Pixels read.\n"),
              std::string::npos)
        << r.Output;
    EXPECT_EQ(Between(r.Output, "Encoding...\n", "\n"), c.encodedRows);
    EXPECT_NE(r.Output.find("\n         0 Pixels written.\n"), std::string::npos);
    // giflib refuses images without pixels; our decoder reads them.
    auto images = DecodeWithMirpa(r.Files["out.gif"]);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].Delivered, 0u);
    EXPECT_EQ(images[1].Pixels, std::vector<std::uint8_t>(36, 2));
  }
}

// An image reaching beyond the logical screen comes back exactly; the screen
// copy grows for it, the new area in the background.
TEST(WevlinRowStore, ImageBeyondTheScreenRoundTrips) {
  struct Case {
    unsigned screenW, screenH, left, top, width, height;
    std::size_t delivered;
  } cases[] = {
      {4, 4, 2, 3, 5, 4, 20},        // past the right and the bottom edge
      {8, 8, 1000, 0, 100, 2, 200},  // wider than any screen
      {8, 8, 0, 470, 3, 40, 120},    // lower than any screen
      {0, 0, 1, 1, 3, 3, 9},         // a screen of nothing
      {4, 4, 1, 1, 6, 6, 10},        // a short raster: the rest is background
      {1, 1, 40000, 2, 2, 3, 6},     // columns beyond 32767
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
    Bytes f = Header(c.screenW, c.screenH, 3, true, 5);
    Append(f, ImageHead(c.left, c.top, c.width, c.height, true));
    std::vector<std::uint8_t> rows = Ramp(c.delivered, 7);
    Append(f, Raster(3, rows));
    f.push_back(';');
    for (std::string key : {"y", "n"}) {
      RunResult r = Convert(f, key);
      EXPECT_EQ(r.Code, 0) << r.Output;
      auto pic = testsupport::DecodeWithGiflib(r.Files["out.gif"]);
      ASSERT_TRUE(pic);
      ASSERT_EQ(pic->Images.size(), 1u);
      const auto& image = pic->Images[0];
      EXPECT_EQ(image.Left, static_cast<int>(c.left));
      EXPECT_EQ(image.Top, static_cast<int>(c.top));
      // The input's pixels in natural order, background where none came.
      std::vector<std::uint8_t> expected(static_cast<std::size_t>(c.width) * c.height, 5);
      std::vector<int> order = RowsInStreamOrder(static_cast<int>(c.height), true);
      for (std::size_t i = 0; i < c.delivered; ++i)
        expected[static_cast<std::size_t>(order[i / c.width]) * c.width + i % c.width] = rows[i];
      EXPECT_EQ(image.Pixels, expected);
    }
  }
}

// Screen rows the heap cannot give: runtime error 203 while the rows for the
// image are made, before any pixel is read. A row longer than any heap block
// is refused by the row store itself; growing for an image takes its memory
// from the same heap as the screen rows.
TEST(WevlinRowStore, RowsTheHeapCannotGiveAreRuntimeError203) {
  struct Case {
    const char* Name;
    unsigned ScreenSide, Left, Width, Height;
    std::uint32_t Heap;  // 0: the default
    const char* Place;
  };
  const Case cases[] = {
      {"a row beyond the largest block", 8, 65535, 2, 1, 0, "screen row allocation"},
      {"growing beyond the heap", 100, 0, 300, 300, 50000, "Allocate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    Bytes f = Header(c.ScreenSide, c.ScreenSide, 1);
    Append(f, ImageHead(c.Left, 0, c.Width, c.Height, false));
    Append(f, Raster(2, {1, 0}));
    f.push_back(';');
    RunSetup s;
    s.Files["in.gif"] = f;
    s.Keys = "n";
    if (c.Heap != 0) s.Heap = c.Heap;
    RunResult r = RunWevlin(s);
    EXPECT_EQ(r.Code, 203);
    EXPECT_NE(r.Output.find(std::string("Runtime error 203 at ") + c.Place + "."),
              std::string::npos)
        << r.Output;
    EXPECT_EQ(r.Output.find("Pixels read"), std::string::npos) << "the raster was read";
  }
}

}  // namespace
}  // namespace wevlintest
