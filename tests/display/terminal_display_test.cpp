// The terminal picture, drawn into a string and read back by a small model
// of a 24-bit colour terminal.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/real/display_modes.h"
#include "platform/services/vga_palette.h"

namespace {

using Rgb = std::uint32_t;
// Colours built by Control and RgbOf fill only the low 24 bits, so a cell nothing was drawn in
// can't compare equal to a drawn one, not even to a black one.
constexpr Rgb Unset = 0xFFFFFFFF;  // a cell nothing was drawn in

// The glyph drawn is the upper half block: its foreground colour paints the upper pixel and its
// background colour the lower one, so one cell holds two pixels, one above the other.
struct ShownCell {
  Rgb Upper = 0, Lower = 0;
  bool operator==(const ShownCell&) const = default;
};

// Understands just what a half-block picture needs: cursor positioning,
// 24-bit SGR colours and reset, erase display, the alternate screen and
// cursor visibility. Anything else fails the test.
struct TerminalModel {
  TerminalModel(int columns, int rows) : Columns(columns), Rows(rows) {}
  int Columns, Rows;
  bool Alternate = false, CursorHidden = false;
  // Both count from 0, while the control sequences count from 1. Drawing in the last column leaves
  // Column equal to Columns; the model doesn't wrap, so another glyph without a new position
  // fails.
  int Row = 0, Column = 0;
  // Colours hold from cell to cell and from one Feed to the next, as in a terminal, so a run of
  // cells in the same colours needs them set just once.
  Rgb Foreground = 0xFFFFFF, Background = 0;
  bool ColoursSet = false;
  // Drawing a cell again replaces its entry, so the size counts distinct cells, while HalfBlocks
  // counts every glyph. Only an erase empties the map; leaving the alternate screen doesn't.
  std::map<std::pair<int, int>, ShownCell> Cells;  // (row, column) of each drawn cell
  int HalfBlocks = 0;                              // in the last Feed

  ShownCell At(int row, int column) const {
    const auto found = Cells.find({row, column});
    return found != Cells.end() ? found->second : ShownCell{Unset, Unset};
  }

  // Must return void, because ASSERT and FAIL return from the function they stand in. A failure
  // inside Control ends Control alone, and Feed then reads on.
  void Feed(const std::string& s) {
    HalfBlocks = 0;
    std::size_t i = 0;
    while (i < s.size()) {
      if (s.compare(i, 2, "\x1b[") == 0) {
        // A control sequence ends at its first byte in 0x40..0x7E. In "\x1b[2J" the '2' (0x32) is
        // passed over and 'J' (0x4A) ends it, giving parameters "2" and final 'J'.
        std::size_t end = i + 2;
        while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
        // Each string must hold whole sequences; nothing is carried over to the next Feed.
        ASSERT_LT(end, s.size()) << "unterminated sequence";
        Control(s.substr(i + 2, end - i - 2), s[end]);
        i = end + 1;
      } else if (s.compare(i, 3, "\xe2\x96\x80") == 0) {
        ASSERT_TRUE(ColoursSet) << "half block drawn in default colours";
        ASSERT_TRUE(Row >= 0 && Row < Rows && Column >= 0 && Column < Columns)
            << "cell outside the terminal at " << Row << "," << Column;
        Cells[{Row, Column}] = {Foreground, Background};
        ++Column;
        ++HalfBlocks;
        i += 3;
      } else {
        FAIL() << "unexpected byte " << int(static_cast<unsigned char>(s[i])) << " at " << i;
      }
    }
  }

  void Control(const std::string& params, char final) {
    std::vector<int> n;
    // Private sequences, those starting with '?', are compared as text below, so n stays empty for
    // them.
    if (!params.empty() && params[0] != '?') {
      std::size_t p = 0;
      // The <= lets an empty last parameter count as 0: "5;" gives 5 and then, with p at the end
      // of the string, 0. Wholly empty parameters skip the loop, so the short forms "\x1b[H" and
      // "\x1b[m" fail the checks below.
      while (p <= params.size()) {
        const std::size_t semi = std::min(params.find(';', p), params.size());
        n.push_back(semi > p ? std::stoi(params.substr(p, semi - p)) : 0);
        p = semi + 1;
      }
    }
    if (params == "?1049" && (final == 'h' || final == 'l')) {
      Alternate = final == 'h';
    } else if (params == "?25" && (final == 'h' || final == 'l')) {
      CursorHidden = final == 'l';
    } else if (final == 'H') {
      ASSERT_EQ(n.size(), 2u);
      Row = n[0] - 1;
      Column = n[1] - 1;
    } else if (final == 'J') {
      // Only "erase the whole display" is accepted. It leaves the cursor where it was, so the
      // position isn't touched here.
      ASSERT_EQ(n, std::vector<int>{2});
      Cells.clear();
    } else if (final == 'm') {
      if (n == std::vector<int>{0}) {
        ColoursSet = false;
        return;
      }
      // One colour a sequence, as 38;2;r;g;b for the foreground or 48;2;r;g;b for the background.
      // Both joined into one sequence would be ten numbers and fail.
      ASSERT_EQ(n.size(), 5u) << params;
      ASSERT_TRUE(n[0] == 38 || n[0] == 48) << params;
      ASSERT_EQ(n[1], 2) << params;
      // 38;2;0;0;170 becomes 0x0000AA.
      const Rgb rgb = (Rgb(n[2]) << 16) | (Rgb(n[3]) << 8) | Rgb(n[4]);
      (n[0] == 38 ? Foreground : Background) = rgb;
      ColoursSet = true;
    } else {
      FAIL() << "unexpected sequence " << params << final;
    }
  }
};

// A display together with the terminal it believes it has: tests change Size between calls and
// read each output call as one entry of Writes. Display is declared last so that it is destroyed
// first, while the members its callbacks use still exist.
struct Terminal {
  pc::TerminalSize Size;
  std::vector<std::string> Writes;
  std::unique_ptr<pc::Display> Display;

  explicit Terminal(pc::TerminalSize size) : Size(size) {
    // The callbacks hold this, so a Terminal must stay at the address it was built at.
    Display = pc::MakeTerminalDisplay(
        {[this](std::string_view s) { Writes.emplace_back(s); }, [this] { return Size; }, {}, {}});
  }
};

// Packs a colour the way the model does, so the two compare directly. The tests also check a few
// literal values, which don't depend on this conversion.
Rgb RgbOf(const pc::VideoState& v, std::uint8_t colour) {
  const auto c = v.ColourOf(colour);
  return (Rgb(c[0]) << 16) | (Rgb(c[1]) << 8) | c[2];
}

// Colour number x / 80 + 4 * (y / 50): sixteen blocks of the default palette.
pc::VideoState BlockScreen() {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Vga13;
  v.Dac = pc::VgaDefaultPalette();
  // Pixel (100,60) gets 1 + 4 * 1 = 5. Each block is 80 x 50 pixels, so a sampled colour tells
  // which block the sample came from.
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      v.VgaMemory[y * 320 + x] = static_cast<std::uint8_t>(x / 80 + 4 * (y / 50));
  }
  return v;
}

TEST(TerminalDisplay, TinyScreenInHalfBlocksOnTheAlternateScreen) {
  // 4 x 2 cells: each cell samples one of the sixteen blocks, upper and lower.
  Terminal t({4, 2});
  TerminalModel model{4, 2};
  const pc::VideoState v = BlockScreen();
  t.Display->ModeChanged(v);
  ASSERT_EQ(t.Writes.size(), 1u) << "one write per frame";
  EXPECT_EQ(t.Writes[0].rfind("\x1b[?1049h", 0), 0u) << "alternate screen first";
  model.Feed(t.Writes[0]);
  EXPECT_TRUE(model.Alternate);
  EXPECT_TRUE(model.CursorHidden);
  ASSERT_EQ(model.Cells.size(), 8u);
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 4; ++c) {
      // One cell down is two pixel rows, and each pixel row here is one row of blocks, 4 colours
      // on. Cell (1,2) shows colour 10 above colour 14.
      const ShownCell expected{RgbOf(v, static_cast<std::uint8_t>(c + 8 * r)),
                               RgbOf(v, static_cast<std::uint8_t>(c + 8 * r + 4))};
      EXPECT_EQ(model.At(r, c), expected) << "cell " << r << "," << c;
    }
  }
  // A literal, so an error shared by RgbOf and the display would still show: 42 of 63 is 170 of
  // 255.
  EXPECT_EQ(model.At(0, 1).Upper, 0x0000AAu);  // colour 1, 0,0,42 shown as 0,0,170
  EXPECT_FALSE(model.ColoursSet) << "colours reset at the end of a frame";
  EXPECT_EQ(model.Row, 0) << "cursor parked at the top left";
  EXPECT_EQ(model.Column, 0) << "cursor parked at the top left";

  t.Display->Restore();
  ASSERT_EQ(t.Writes.size(), 2u);
  model.Feed(t.Writes[1]);
  EXPECT_FALSE(model.Alternate);
  EXPECT_FALSE(model.CursorHidden);
  EXPECT_FALSE(model.ColoursSet);
  t.Display->Restore();
  EXPECT_EQ(t.Writes.size(), 2u) << "a second Restore writes nothing";
}

TEST(TerminalDisplay, CgaColoursAndLeavingForTextMode) {
  Terminal t({4, 2});
  TerminalModel model{4, 2};
  pc::VideoState v;
  v.Mode = pc::VideoMode::Cga4;
  // CGA packs four pixels of two bits into a byte, leftmost in the top bits, with 80 bytes a row.
  // Even rows start at offset 0 and odd rows at 0x2000.
  v.CgaMemory[0] = 0b10'00'00'00;               // (0,0) red
  // Row 49 is odd, the 24th of its bank counted from 0. The four pixel rows of this picture sample
  // screen rows 0, 50, 100 and 150, so a green pixel showing up would mean sampling is one row
  // off.
  v.CgaMemory[0x2000 + 24 * 80] = 0b0100'0000;  // (0,49) green: not sampled
  v.CgaMemory[25 * 80 + 20] = 0b11'000000;      // (80,50) brown: lower half of cell (0,1)
  t.Display->ModeChanged(v);
  model.Feed(t.Writes.at(0));
  EXPECT_EQ(model.At(0, 0), (ShownCell{0xAA0000, 0x000000}));
  EXPECT_EQ(model.At(0, 1), (ShownCell{0x000000, 0xAA5500}));
  // Black was drawn here; a cell left out would read as Unset.
  EXPECT_EQ(model.At(1, 3), (ShownCell{0, 0}));

  v.Mode = pc::VideoMode::Text;
  t.Display->ModeChanged(v);
  model.Feed(t.Writes.at(1));
  EXPECT_FALSE(model.Alternate);
  EXPECT_FALSE(model.CursorHidden);
  t.Display->Refresh(v);
  EXPECT_EQ(t.Writes.size(), 2u) << "nothing drawn in text mode";
}

TEST(TerminalDisplay, OnlyChangedCellsAreSentAgain) {
  Terminal t({4, 2});
  TerminalModel model{4, 2};
  pc::VideoState v = BlockScreen();
  t.Display->ModeChanged(v);
  model.Feed(t.Writes.at(0));

  t.Display->Refresh(v);
  EXPECT_EQ(t.Writes.size(), 1u) << "an unchanged screen sends nothing";

  // Cell (0,1) samples exactly pixel (80,0), so this one byte changes its upper half from colour 1
  // to 12.
  v.VgaMemory[0 * 320 + 80] = 12;  // the upper pixel of cell (0,1)
  // No screen memory changes for this one, so the display must compare the colours shown and not
  // just the bytes. Only the last block uses colour 15, hence one more cell and two in all.
  v.Dac[15] = {0, 63, 0};          // colour 15: the lower pixel of cell (1,3)
  t.Display->Refresh(v);
  ASSERT_EQ(t.Writes.size(), 2u);
  model.Feed(t.Writes[1]);
  EXPECT_EQ(model.HalfBlocks, 2);
  EXPECT_EQ(model.At(0, 1), (ShownCell{RgbOf(v, 12), RgbOf(v, 5)}));
  EXPECT_EQ(model.At(1, 3), (ShownCell{RgbOf(v, 11), 0x00FF00}));
  EXPECT_EQ(model.At(0, 0), (ShownCell{RgbOf(v, 0), RgbOf(v, 4)})) << "untouched";
}

TEST(TerminalDisplay, PictureFitsTheTerminalAt4To3AndIsCentred) {
  const pc::TerminalSize sizes[] = {{80, 24}, {200, 50}, {400, 200}, {10, 40}, {1, 1}, {132, 43}};
  for (const pc::TerminalSize size : sizes) {
    Terminal t(size);
    TerminalModel model{size.Columns, size.Rows};
    t.Display->ModeChanged(BlockScreen());
    model.Feed(t.Writes.at(0));
    // The bounds start inside out, so the first cell sets all four.
    int top = size.Rows, bottom = -1, left = size.Columns, right = -1;
    for (const auto& [at, cell] : model.Cells) {
      top = std::min(top, at.first);
      bottom = std::max(bottom, at.first);
      left = std::min(left, at.second);
      right = std::max(right, at.second);
    }
    const int width = right - left + 1, cellRows = bottom - top + 1;
    const std::string where = std::to_string(size.Columns) + "x" + std::to_string(size.Rows);
    // As many cells as the bounding box holds means a full rectangle without gaps.
    ASSERT_EQ(model.Cells.size(), static_cast<std::size_t>(width * cellRows)) << where;
    EXPECT_LE(width, 320) << where;
    // 4:3 of width to pixel height (two pixels a cell), to within a cell.
    EXPECT_NEAR(width * 3.0 / 4.0, 2.0 * cellRows, 2.0) << where;
    // Either the width or the height uses the space there is (or the screen's 320 columns).
    EXPECT_TRUE(width == size.Columns || width == 320 || cellRows == size.Rows ||
                cellRows == size.Rows - 1)
        << where;
    // The margins may differ by one when the spare columns are odd in number. At 80 x 24 the
    // picture is 64 wide, with 8 columns free on each side.
    EXPECT_LE(std::abs(left - (size.Columns - 1 - right)), 1) << where;
    EXPECT_LE(std::abs(top - (size.Rows - 1 - bottom)), 1) << where;
  }
}

TEST(TerminalDisplay, ResizedTerminalGetsAFreshPicture) {
  Terminal t({4, 2});
  // The model can't be resized, so it has the later size from the start and the first picture lies
  // in its top left corner.
  TerminalModel model{8, 6};
  const pc::VideoState v = BlockScreen();
  t.Display->ModeChanged(v);
  model.Feed(t.Writes.at(0));
  // The screen itself stays the same; the new size alone must make Refresh draw. Without a clear,
  // the four old cells of row 0 would remain and the count would be 28, not 24.
  t.Size = {8, 6};
  t.Display->Refresh(v);
  ASSERT_EQ(t.Writes.size(), 2u);
  model.Feed(t.Writes[1]);  // clears the screen, then every cell again
  // 8 columns and 6 rows: 8 x 3 cells centred, rows 1..3.
  ASSERT_EQ(model.Cells.size(), 24u);
  // Pixel rows sampled: 0, 33 | 66, 100 | 133, 166 of the screen.
  for (int c = 0; c < 8; ++c) {
    // Eight columns sample every 40 pixels, so two neighbouring columns fall in each block of 80.
    const auto block = static_cast<std::uint8_t>(c / 2);
    EXPECT_EQ(model.At(1, c), (ShownCell{RgbOf(v, block), RgbOf(v, block)})) << c;
    EXPECT_EQ(model.At(2, c), (ShownCell{RgbOf(v, block + 4), RgbOf(v, block + 8)})) << c;
    EXPECT_EQ(model.At(3, c), (ShownCell{RgbOf(v, block + 8), RgbOf(v, block + 12)})) << c;
  }
}

// A pixel picture: the kitty image's keys (size in pixels, cells) in a frame.
struct KittyFrame {
  // -1 marks a value that was not found, so a frame without an image fails every size check.
  int Width = -1, Height = -1, Columns = -1, Rows = -1;
  bool Cleared = false, DeletedBefore = false;
};
KittyFrame ReadKittyFrame(const std::string& frame) {
  KittyFrame k;
  const std::size_t at = frame.find("\x1b_Ga=T,");
  if (at == std::string::npos) return k;
  // The keys must come in just this order: the scan stops at the first difference and leaves the
  // remaining fields at -1.
  std::sscanf(frame.c_str() + at, "\x1b_Ga=T,f=32,s=%d,v=%d,c=%d,r=%d", &k.Width, &k.Height,
              &k.Columns, &k.Rows);
  // Searching backwards from the image finds only what precedes it; a clear or delete after the
  // image would not count.
  k.Cleared = frame.rfind("\x1b[2J", at) != std::string::npos;
  k.DeletedBefore = frame.rfind("\x1b_Ga=d", at) != std::string::npos;
  return k;
}

TEST(TerminalDisplay, PixelPictureIsSentWhenChangedAndRefittedOnResize) {
  pc::TerminalSize size{80, 24, 640, 384};  // cells of 8 x 16
  std::vector<std::string> writes;
  auto display = pc::MakeTerminalDisplay(
      {[&](std::string_view s) { writes.emplace_back(s); }, [&] { return size; }, {}, {}},
      pc::TerminalPictureKind::Kitty);
  pc::VideoState v = BlockScreen();
  display->ModeChanged(v);
  ASSERT_EQ(writes.size(), 1u);
  KittyFrame k = ReadKittyFrame(writes[0]);
  // 23 rows of 16 leave 368 pixels: a 490 x 367 picture on 62 x 23 cells.
  EXPECT_EQ(k.Width, 62 * 8);
  EXPECT_EQ(k.Height, 23 * 16);
  EXPECT_EQ(k.Columns, 62);
  EXPECT_EQ(k.Rows, 23);

  display->Refresh(v);
  EXPECT_EQ(writes.size(), 1u) << "an unchanged screen sends nothing";
  v.Dac[3] = {63, 0, 0};
  display->Refresh(v);
  ASSERT_EQ(writes.size(), 2u) << "a changed colour register is a changed screen";
  k = ReadKittyFrame(writes[1]);
  EXPECT_EQ(k.Columns, 62);
  EXPECT_TRUE(k.DeletedBefore) << "the image before is dropped";
  // The new image covers the same cells, so no clear is needed until the size changes.
  EXPECT_FALSE(k.Cleared);

  size = {100, 40, 1000, 800};  // cells of 10 x 20: 39 rows of 20 leave 780 pixels
  display->Refresh(v);
  ASSERT_EQ(writes.size(), 3u);
  k = ReadKittyFrame(writes[2]);
  EXPECT_TRUE(k.Cleared);
  EXPECT_TRUE(k.DeletedBefore) << "the image of the old size is dropped too";
  EXPECT_EQ(k.Columns, 100);
  // The width limits now: 1000 pixels across give 750 down, and 750 / 20 = 37.5 is rounded up to
  // 38 rows.
  EXPECT_EQ(k.Rows, 38);  // a 1000 x 750 picture
  EXPECT_EQ(k.Height, 38 * 20);

  // Ctrl-Z and back: the picture goes with the alternate screen and comes back whole.
  display->LeavePicture();
  ASSERT_EQ(writes.size(), 4u);
  // The image must be deleted while the alternate screen is still shown. If the delete were
  // absent, find would give npos, the largest value, and the check would fail too.
  EXPECT_LT(writes[3].find("\x1b_Ga=d"), writes[3].find("\x1b[?1049l"));
  display->EnterAndRedraw(v);
  ASSERT_EQ(writes.size(), 5u);
  EXPECT_EQ(writes[4].rfind("\x1b[?1049h", 0), 0u);
  // The screen hasn't changed since the last frame, yet the image must be sent again, because
  // leaving deleted it.
  EXPECT_EQ(ReadKittyFrame(writes[4]).Columns, 100);

  display->Restore();
  ASSERT_EQ(writes.size(), 6u);
  const std::string& leave = writes[5];
  EXPECT_LT(leave.find("\x1b_Ga=d"), leave.find("\x1b[?1049l"));
  EXPECT_NE(leave.find("\x1b[?25h"), std::string::npos);
}

// A sixel picture is sized under the largest image the terminal takes: the
// one it answered, else 1000 x 1000; it asks even when it knows its size.
TEST(TerminalDisplay, SixelPictureStaysUnderTheTerminalsLimit) {
  struct Case {
    pc::PixelSize Answered;
    // These are canvas sizes in whole sixel bands of 6 rows. Under 1000 x 1000 the picture is 1000
    // x 750 on 38 rows of 20, which is 760 pixels, cut to 126 bands or 756.
    int Width, Height;  // the sixel image, pixels
  };
  // 120 x 45 cells of 10 x 20: a 1170 x 876 canvas without a limit.
  const Case cases[] = {
      {{}, 1000, 756},
      {{1600, 1200}, 1170, 876},
      {{800, 480}, 640, 480},
  };
  for (const Case& c : cases) {
    std::vector<std::string> writes;
    int asked = 0;
    auto display = pc::MakeTerminalDisplay({[&](std::string_view s) { writes.emplace_back(s); },
                                            [] {
                                              return pc::TerminalSize{120, 45, 1200, 900};
                                            },
                                            [&] {
                                              ++asked;
                                              pc::TerminalAnswers a;
                                              a.Answered = a.Sixel = true;
                                              // An empty size stands for a terminal that told no
                                              // limit, which leads to the 1000 x 1000 case.
                                              a.SixelLimit = c.Answered;
                                              return a;
                                            },
                                            {}},
                                           pc::TerminalPictureKind::Sixel);
    display->ModeChanged(BlockScreen());
    SCOPED_TRACE(testing::Message() << "answered " << c.Answered.Width << "x" << c.Answered.Height);
    EXPECT_EQ(asked, 1);
    ASSERT_FALSE(writes.empty());
    const std::string& frame = writes.back();
    const std::size_t at = frame.find("\x1bP");
    ASSERT_NE(at, std::string::npos) << "no sixel image";
    // The quote opens the raster attributes: a pixel aspect of 1;1, then the image's width and
    // height.
    const std::size_t raster = frame.find('"', at);
    ASSERT_NE(raster, std::string::npos);
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(frame.c_str() + raster, "\"1;1;%d;%d", &width, &height), 2);
    EXPECT_EQ(width, c.Width);
    EXPECT_EQ(height, c.Height);
  }
}

}  // namespace
