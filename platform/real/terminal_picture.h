// The ways of drawing the 320 x 200 screen into a terminal (PC_TERMINAL):
// 24-bit half blocks, the picture library's symbols, or real pixels through
// one of the image protocols (kitty graphics, iTerm2 inline images, sixel).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace pc {

enum class TerminalPictureKind { Auto, Kitty, Iterm, Sixel, Symbols, HalfBlocks };

// "auto", "kitty", "iterm", "sixel", "symbols", "halfblocks"; unset or empty
// is auto; anything else is no kind.
inline std::optional<TerminalPictureKind> TerminalPictureNamed(std::string_view setting) {
  using enum TerminalPictureKind;
  if (setting.empty() || setting == "auto") return Auto;
  if (setting == "kitty") return Kitty;
  if (setting == "iterm") return Iterm;
  if (setting == "sixel") return Sixel;
  if (setting == "symbols") return Symbols;
  if (setting == "halfblocks") return HalfBlocks;
  return std::nullopt;
}

// A size in pixels; 0 for a side nobody told.
struct PixelSize {
  int Width = 0;
  int Height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The terminal as a picture sees it: its size in cells, the size of one
// cell in pixels (0 when nobody told), and the largest sixel image it said
// it takes.
struct TerminalGeometry {
  int Columns = 80;
  int Rows = 24;
  int CellWidth = 0;
  int CellHeight = 0;
  PixelSize SixelLimit;
  bool operator==(const TerminalGeometry&) const = default;
};

// Draws the screen into a terminal whose alternate screen the caller owns.
class TerminalPicture {
 public:
  virtual ~TerminalPicture() = default;
  // The terminal was cleared and may have a new size: forget what it shows;
  // the next Draw sends the whole picture, fitted to geometry.
  virtual void Reset(const TerminalGeometry& geometry) = 0;
  // Appends to frame what brings the terminal from what it shows to the
  // screen in video; nothing when it shows that already.
  virtual void Draw(const VideoState& video, std::string& frame) = 0;
  // Appends what takes the picture off the terminal before its alternate
  // screen is left, so that nothing of it stays over the shell.
  virtual void Erase(std::string& frame) const = 0;
};

std::unique_ptr<TerminalPicture> MakeHalfBlockPicture();
// kind: Kitty, Iterm, Sixel or Symbols.
std::unique_ptr<TerminalPicture> MakeChafaPicture(TerminalPictureKind kind);

// Where a pixel picture goes: a canvas of whole cells at (Left, Top), and in
// it the 4:3 picture, Width x Height pixels at pixel offset (X, Y). The last
// terminal row stays free, so that a picture never scrolls the screen.
struct PixelLayout {
  int Left = 0, Top = 0;                  // canvas position, cells
  int Columns = 1, Rows = 1;              // canvas size, cells
  int CanvasWidth = 1, CanvasHeight = 1;  // canvas size, pixels
  int X = 0, Y = 0;                       // picture position in the canvas, pixels
  int Width = 1, Height = 1;              // picture size, pixels
  int CellWidth = 8, CellHeight = 16;
  bool operator==(const PixelLayout&) const = default;
};
// heightStep: the canvas height in pixels is a multiple of it (sixel bands
// are six pixels high); a cell size of 0 counts as 8 x 16. The canvas stays
// within limit, a side of 0 being no limit.
PixelLayout FitPixelPicture(const TerminalGeometry& geometry, int heightStep, PixelSize limit = {});
// The largest sixel image: the one the terminal told, else 1000 x 1000
// (xterm refuses larger ones by default and shows nothing).
PixelSize SixelLimitOf(const TerminalGeometry& geometry);

}  // namespace pc
