// The sixel picture read back pixel by pixel: which pixels it sets, where
// the padding around the picture goes, and its size after the terminal was
// resized, against a fresh draw at that size.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/real/display_modes.h"
#include "platform/services/vga_palette.h"

namespace {

// A sixel image as a terminal would take it: the introducer's background
// parameter (P2), the size it declared and the pixels the data sets.
struct SixelImage {
  int Background = -1;  // P2: 1 leaves the pixels no band sets as they were
  int Width = 0, Height = 0;
  std::vector<bool> Set;  // Width x Height
  bool At(int x, int y) const { return Set[static_cast<std::size_t>(y) * Width + x]; }
};

// The last sixel image in frame: DCS P1;P2;P3 q, raster attributes, then
// colour selections, sixel characters, repeats, "$" and "-", up to ST.
std::optional<SixelImage> LastSixel(const std::string& frame) {
  const std::size_t start = frame.rfind("\x1bP");
  if (start == std::string::npos) return std::nullopt;
  const std::size_t q = frame.find('q', start);
  const std::size_t end = frame.find("\x1b\\", start);
  if (q == std::string::npos || end == std::string::npos) return std::nullopt;
  SixelImage image;
  int p1 = 0, p2 = 0;
  if (std::sscanf(frame.c_str() + start + 2, "%d;%d", &p1, &p2) != 2) return std::nullopt;
  image.Background = p2;
  std::size_t i = q + 1;
  int aspectN = 0, aspectD = 0;
  if (frame[i] != '"' || std::sscanf(frame.c_str() + i + 1, "%d;%d;%d;%d", &aspectN, &aspectD,
                                     &image.Width, &image.Height) != 4)
    return std::nullopt;
  image.Set.assign(static_cast<std::size_t>(image.Width) * image.Height, false);
  const auto number = [&](std::size_t& at) {
    int n = 0;
    while (at < end && frame[at] >= '0' && frame[at] <= '9') n = n * 10 + (frame[at++] - '0');
    return n;
  };
  ++i;
  number(i);  // the raster attributes, read above
  while (frame[i] == ';') number(++i);
  int x = 0, band = 0;
  while (i < end) {
    const char c = frame[i];
    if (c == '#') {  // a colour selected or defined
      number(++i);
      while (frame[i] == ';') number(++i);
    } else if (c == '$') {
      x = 0, ++i;
    } else if (c == '-') {
      x = 0, ++band, ++i;
    } else if (c == '!' || (c >= '?' && c <= '~')) {
      int count = 1;
      if (c == '!') count = number(++i);
      const int bits = frame[i++] - '?';
      for (int k = 0; k < count; ++k, ++x) {
        for (int b = 0; b < 6; ++b) {
          const int y = band * 6 + b;
          if ((bits >> b & 1) && x < image.Width && y < image.Height)
            image.Set[static_cast<std::size_t>(y) * image.Width + x] = true;
        }
      }
    } else {
      ++i;  // line breaks a terminal skips
    }
  }
  return image;
}

pc::VideoState BlockScreen() {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Vga13;
  v.Dac = pc::VgaDefaultPalette();
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      v.VgaMemory[y * 320 + x] = static_cast<std::uint8_t>(x / 80 + 4 * (y / 50));
  }
  return v;
}

// A sixel display on a terminal of size that answers cell (width, height)
// and, when windowLimit, its window's pixels as the largest sixel image.
struct SixelTerminal {
  pc::TerminalSize Size;
  std::pair<int, int> Cell;
  bool WindowLimit;
  std::vector<std::string> Writes;
  std::unique_ptr<pc::Display> Display;

  SixelTerminal(pc::TerminalSize size, std::pair<int, int> cell, bool windowLimit = false)
      : Size(size), Cell(cell), WindowLimit(windowLimit) {
    Display = pc::MakeTerminalDisplay({[this](std::string_view s) { Writes.emplace_back(s); },
                                       [this] { return Size; },
                                       [this] {
                                         pc::TerminalAnswers a;
                                         a.Answered = a.Sixel = true;
                                         a.CellWidth = Cell.first;
                                         a.CellHeight = Cell.second;
                                         if (WindowLimit)
                                           a.SixelLimit = {Size.PixelWidth, Size.PixelHeight};
                                         return a;
                                       },
                                       {}},
                                      pc::TerminalPictureKind::Sixel);
  }
};

// The pixels around the picture are left unset, so that they keep the
// terminal's background: P2 is 1 and the pixels the image sets are exactly
// a 4:3 box, inside a canvas larger than it.
TEST(TerminalSixel, PaddingAroundThePictureIsLeftUnset) {
  struct Case {
    pc::TerminalSize Size;
    std::pair<int, int> Cell;
  };
  const Case cases[] = {
      {{80, 24, 480, 312}, {6, 13}},      // 392 x 294 on 396 x 294: 2 columns at each side
      {{133, 41, 931, 533}, {7, 13}},     // 688 x 516 on 693 x 516
      {{211, 60, 1266, 780}, {6, 13}},    // 996 x 747 on 996 x 750, within 1000 x 1000
      {{211, 60, 1899, 1080}, {9, 18}}};  // 999 x 749 on 999 x 756: 3 rows above and below
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Size.Columns << "x" << c.Size.Rows);
    SixelTerminal t(c.Size, c.Cell);
    t.Display->ModeChanged(BlockScreen());
    ASSERT_FALSE(t.Writes.empty());
    const auto image = LastSixel(t.Writes.back());
    ASSERT_TRUE(image) << "no sixel image";
    EXPECT_EQ(image->Background, 1);
    int left = image->Width, top = image->Height, right = -1, bottom = -1, set = 0;
    for (int y = 0; y < image->Height; ++y) {
      for (int x = 0; x < image->Width; ++x) {
        if (!image->At(x, y)) continue;
        ++set;
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
      }
    }
    ASSERT_GE(right, 0) << "nothing set";
    const int width = right - left + 1, height = bottom - top + 1;
    EXPECT_EQ(set, width * height) << "the picture is whole, and nothing is set around it";
    EXPECT_LE(std::abs(3 * width - 4 * height), 4) << width << "x" << height;
    EXPECT_LT(width * height, image->Width * image->Height) << "a canvas with padding";
  }
}

// After a resize the picture is fitted as a fresh draw at the new size is.
// A window can report more pixels than its cells hold (mlterm and xterm
// after a resize: 16 rows of 25 pixels in 420); the cell the terminal
// answered stays its cell then. When the pixels make other cells (the font
// changed), they tell. A largest sixel image that was the window's size
// (xterm's answer) is the new window's.
TEST(TerminalSixel, RefitAfterAResizeIsAFreshDrawAtThatSize) {
  struct Case {
    const char* Name;
    pc::TerminalSize Before, After;
    std::pair<int, int> Cell, CellAfter;  // answered at the start; a fresh start's answer
    int Width, Height;                    // the sixel canvas after the resize
    bool WindowLimit = false;
  };
  const Case cases[] = {
      // 15 rows of 25 above the last: 372 pixels in sixel bands, a 496 x 372
      // picture on 46 cells of 11.
      {"mlterm", {125, 16, 1375, 400}, {127, 16, 1400, 420}, {11, 25}, {11, 25}, 506, 372},
      {"exact", {80, 24, 480, 312}, {100, 30, 600, 390}, {6, 13}, {6, 13}, 498, 372},
      {"font", {80, 24, 480, 312}, {80, 24, 800, 480}, {6, 13}, {10, 20}, 610, 456},
      {"smaller", {125, 16, 1375, 400}, {90, 12, 1000, 310}, {11, 25}, {11, 25}, 363, 270},
      // 37 rows of 13: 480 pixels, a 640 x 480 picture on 107 cells of 6.
      {"xterm", {80, 24, 480, 312}, {166, 38, 1000, 500}, {6, 13}, {6, 13}, 642, 480, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    SixelTerminal resized(c.Before, c.Cell, c.WindowLimit);
    const pc::VideoState v = BlockScreen();
    resized.Display->ModeChanged(v);
    const std::size_t before = resized.Writes.size();
    resized.Size = c.After;
    resized.Display->Refresh(v);
    ASSERT_EQ(resized.Writes.size(), before + 1);
    const auto refit = LastSixel(resized.Writes.back());
    SixelTerminal fresh(c.After, c.CellAfter, c.WindowLimit);
    fresh.Display->ModeChanged(v);
    const auto drawn = LastSixel(fresh.Writes.back());
    ASSERT_TRUE(refit && drawn);
    EXPECT_EQ(refit->Width, c.Width);
    EXPECT_EQ(refit->Height, c.Height);
    EXPECT_EQ(refit->Width, drawn->Width);
    EXPECT_EQ(refit->Height, drawn->Height);
    EXPECT_EQ(refit->Set, drawn->Set);
    // Placed on the same cell.
    const std::string& a = resized.Writes.back();
    const std::string& b = fresh.Writes.back();
    EXPECT_EQ(a.substr(a.find("\x1b[2J")), b.substr(b.find("\x1b[2J")));
  }
}

}  // namespace
