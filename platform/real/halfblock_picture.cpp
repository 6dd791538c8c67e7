// The screen in half blocks: each character cell is the upper half block
// (U+2580) with the upper pixel as foreground colour and the lower pixel as
// background, in 24-bit colour; only the cells that changed are sent again.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/real/colour_table.h"
#include "platform/real/terminal_picture.h"

namespace pc {
namespace {

constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view CursorHome = "\x1b[1;1H";
constexpr std::string_view UpperHalfBlock = "\xe2\x96\x80";

// Where the picture sits in the terminal. A cell holds two pixels one above
// the other and is about twice as tall as wide, so a picture Width cells
// wide and 2 * CellRows pixels high is shown at Width : 2 * CellRows.
struct Layout {
  int Width = 0;     // cells across
  int CellRows = 0;  // cells down
  int Left = 0, Top = 0;
};

Layout FitPicture(const TerminalGeometry& size) {
  const int columns = size.Columns > 0 ? size.Columns : 80;
  const int rows = size.Rows > 0 ? size.Rows : 24;
  Layout l;
  // 4:3 of width to pixel height; no point in more pixels across than the screen has.
  l.Width = std::max(1, std::min({columns, ScreenWidth, rows * 8 / 3}));
  l.CellRows = std::clamp((l.Width * 3 + 4) / 8, 1, rows);
  l.Left = (columns - l.Width) / 2;
  l.Top = (rows - l.CellRows) / 2;
  return l;
}

using Rgb = std::uint32_t;  // 0xRRGGBB
constexpr Rgb Unknown = 0xFFFFFFFF;

struct Cell {
  Rgb Upper = Unknown;
  Rgb Lower = Unknown;
  bool operator==(const Cell&) const = default;
};

class HalfBlockPicture : public TerminalPicture {
 public:
  void Reset(const TerminalGeometry& geometry) override {
    layout_ = FitPicture(geometry);
    shown_.assign(static_cast<std::size_t>(layout_.Width) * layout_.CellRows, Cell{});
  }

  void Draw(const VideoState& video, std::string& frame) override {
    frame_ = &frame;
    const std::array<Rgb, 256> colours = PackedColourTable(video);
    const int pixelRows = 2 * layout_.CellRows;
    cursorRow_ = cursorColumn_ = -1;
    foreground_ = background_ = Unknown;
    for (int r = 0; r < layout_.CellRows; ++r) {
      const int upperY = (2 * r) * ScreenHeight / pixelRows;
      const int lowerY = (2 * r + 1) * ScreenHeight / pixelRows;
      for (int c = 0; c < layout_.Width; ++c) {
        const int x = c * ScreenWidth / layout_.Width;
        const Cell cell{colours[video.PixelAt(x, upperY)], colours[video.PixelAt(x, lowerY)]};
        Cell& shown = shown_[static_cast<std::size_t>(r) * layout_.Width + c];
        if (cell == shown) continue;
        shown = cell;
        PutCell(layout_.Top + r, layout_.Left + c, cell);
      }
    }
    // Colours back to normal and the cursor parked at the top left, where an
    // echoed line end moves it down instead of scrolling the picture.
    if (foreground_ != Unknown) {
      frame += ResetColours;
      frame += CursorHome;
    }
    frame_ = nullptr;
  }

  // Leaving the alternate screen takes the characters with it.
  void Erase(std::string&) const override {}

 private:
  void PutCell(int row, int column, Cell cell) {
    if (row != cursorRow_ || column != cursorColumn_) {
      *frame_ += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    }
    if (cell.Upper != foreground_) AddColour("38", cell.Upper);
    if (cell.Lower != background_) AddColour("48", cell.Lower);
    foreground_ = cell.Upper;
    background_ = cell.Lower;
    *frame_ += UpperHalfBlock;
    cursorRow_ = row;
    // After the last column the terminal's cursor waits to wrap: position it
    // explicitly next time.
    cursorColumn_ = column + 1 < layout_.Left + layout_.Width ? column + 1 : -1;
  }

  void AddColour(std::string_view ground, Rgb rgb) {
    *frame_ += "\x1b[";
    *frame_ += ground;
    *frame_ += ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
               std::to_string(rgb & 0xFF) + "m";
  }

  Layout layout_;
  std::vector<Cell> shown_;  // what the terminal shows now, cell by cell
  std::string* frame_ = nullptr;
  int cursorRow_ = -1, cursorColumn_ = -1;
  Rgb foreground_ = Unknown, background_ = Unknown;
};

}  // namespace

std::unique_ptr<TerminalPicture> MakeHalfBlockPicture() {
  return std::make_unique<HalfBlockPicture>();
}

}  // namespace pc
