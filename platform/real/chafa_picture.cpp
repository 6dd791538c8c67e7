// The screen drawn by libchafa: real pixels through an image protocol
// (kitty graphics, iTerm2 inline images, sixel), or its symbol renderer.
// In a pixel mode the screen is scaled nearest-neighbour to the size the
// terminal has room for and handed to the library at exactly the canvas's
// size, so that it sends the pixels as they are, with no smoothing.
// Pixels go to the library as four bytes, opaque RGBA: it misreads RGB rows
// whose length is not a multiple of four bytes (a sheared, striped picture
// at most canvas widths).
#include <chafa.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/real/colour_table.h"
#include "platform/real/terminal_picture.h"

extern char** environ;

namespace pc {
namespace {

constexpr int SixelBand = 6;
constexpr int PixelBytes = 4;  // R, G, B, A
constexpr std::uint8_t Opaque = 0xFF;

constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view CursorHome = "\x1b[1;1H";
// Kitty keeps every image it was sent; this drops all of them, placements
// and data (the library has no sequence for it).
constexpr std::string_view KittyDeleteImages = "\x1b_Ga=d,d=A\x1b\\";

struct ConfigFree {
  void operator()(ChafaCanvasConfig* c) const { chafa_canvas_config_unref(c); }
};
struct CanvasFree {
  void operator()(ChafaCanvas* c) const { chafa_canvas_unref(c); }
};
struct TermInfoFree {
  void operator()(ChafaTermInfo* t) const { chafa_term_info_unref(t); }
};
struct StringFree {
  void operator()(GString* s) const { g_string_free(s, TRUE); }
};
using ConfigPtr = std::unique_ptr<ChafaCanvasConfig, ConfigFree>;
using CanvasPtr = std::unique_ptr<ChafaCanvas, CanvasFree>;
using TermInfoPtr = std::unique_ptr<ChafaTermInfo, TermInfoFree>;
using StringPtr = std::unique_ptr<GString, StringFree>;

// The sequences of the terminal the environment names, completed by the
// library's generic ones, so that a protocol asked for by name can be spoken
// whatever the terminal's name.
TermInfoPtr TerminalSequences() {
  ChafaTermDb* db = chafa_term_db_get_default();
  TermInfoPtr info{chafa_term_db_detect(db, environ)};
  TermInfoPtr generic{chafa_term_db_get_fallback_info(db)};
  chafa_term_info_supplement(info.get(), generic.get());
  return info;
}

ChafaPixelMode PixelModeOf(TerminalPictureKind kind) {
  switch (kind) {
    case TerminalPictureKind::Kitty:
      return CHAFA_PIXEL_MODE_KITTY;
    case TerminalPictureKind::Iterm:
      return CHAFA_PIXEL_MODE_ITERM2;
    case TerminalPictureKind::Sixel:
      return CHAFA_PIXEL_MODE_SIXELS;
    default:
      return CHAFA_PIXEL_MODE_SYMBOLS;
  }
}

// Symbols: a canvas of cells at 4:3, a cell being about twice as tall as
// wide unless the terminal told its size.
PixelLayout FitSymbolPicture(const TerminalGeometry& g) {
  const int columns = std::max(1, g.Columns);
  const int rows = std::max(1, g.Rows);
  const bool known = g.CellWidth > 0 && g.CellHeight > 0;
  const int cellWidth = known ? g.CellWidth : 1;
  const int cellHeight = known ? g.CellHeight : 2;
  PixelLayout l;
  l.Columns =
      std::clamp(rows * cellHeight * 4 / (3 * cellWidth), 1, std::min(columns, ScreenWidth));
  l.Rows = std::clamp((l.Columns * cellWidth * 3 + 2 * cellHeight) / (4 * cellHeight), 1, rows);
  l.Left = (columns - l.Columns) / 2;
  l.Top = (rows - l.Rows) / 2;
  return l;
}

// The library's kitty chunks end in a base64 group of two bytes whose third
// character lacks its shift: the low four bits of the last byte land two
// places too low (0xFF arrives as 0xF3, a see-through pixel every chunk).
// Puts them where they belong.
void MendKittyChunkEnds(std::string& printed) {
  constexpr std::string_view Digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t at = printed.find("=\x1b\\"); at != std::string::npos;
       at = printed.find("=\x1b\\", at + 1)) {
    if (at < 2 || printed[at - 1] == '=') continue;
    const std::size_t value = Digits.find(printed[at - 1]);
    if (value != std::string_view::npos) printed[at - 1] = Digits[(value & 0x0F) << 2];
  }
}

class ChafaPicture : public TerminalPicture {
 public:
  explicit ChafaPicture(TerminalPictureKind kind)
      : kind_(kind), mode_(PixelModeOf(kind)), sequences_(TerminalSequences()) {}

  void Reset(const TerminalGeometry& geometry) override {
    if (mode_ == CHAFA_PIXEL_MODE_SYMBOLS) {
      layout_ = FitSymbolPicture(geometry);
    } else if (mode_ == CHAFA_PIXEL_MODE_SIXELS) {
      layout_ = FitPixelPicture(geometry, SixelBand, SixelLimitOf(geometry));
    } else {
      layout_ = FitPixelPicture(geometry, 1);
    }
    ConfigPtr config{chafa_canvas_config_new()};
    chafa_canvas_config_set_pixel_mode(config.get(), mode_);
    chafa_canvas_config_set_canvas_mode(config.get(), CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config.get(), CHAFA_DITHER_MODE_NONE);
    chafa_canvas_config_set_geometry(config.get(), layout_.Columns, layout_.Rows);
    if (mode_ != CHAFA_PIXEL_MODE_SYMBOLS) {
      chafa_canvas_config_set_cell_geometry(config.get(), layout_.CellWidth, layout_.CellHeight);
    }
    // Repeat sequences are not understood everywhere (multiplexers).
    chafa_canvas_config_set_optimizations(config.get(), CHAFA_OPTIMIZATION_REUSE_ATTRIBUTES);
    canvas_.reset(chafa_canvas_new(config.get()));
    shown_.clear();
  }

  void Draw(const VideoState& video, std::string& frame) override {
    ScreenColours(video, screen_);
    if (screen_ == shown_) return;
    shown_ = screen_;
    if (mode_ == CHAFA_PIXEL_MODE_SYMBOLS) {
      DrawPixels(screen_, ScreenWidth, ScreenHeight);
    } else {
      ScaleToCanvas();
      DrawPixels(canvasPixels_, layout_.CanvasWidth, layout_.CanvasHeight);
    }
    const StringPtr printed{chafa_canvas_print(canvas_.get(), sequences_.get())};
    std::string text(printed->str, printed->len);
    if (kind_ == TerminalPictureKind::Kitty) {
      MendKittyChunkEnds(text);
      frame += KittyDeleteImages;  // the one before, also across a refit or a return
    }
    PlaceRows(text, frame);
    frame += ResetColours;
    frame += CursorHome;
  }

  void Erase(std::string& frame) const override {
    if (kind_ == TerminalPictureKind::Kitty) frame += KittyDeleteImages;
    frame += "\x1b[0m\x1b[2J";
  }

 private:
  void DrawPixels(const std::vector<std::uint8_t>& rgba, int width, int height) {
    chafa_canvas_draw_all_pixels(canvas_.get(), CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), width,
                                 height, width * PixelBytes);
  }

  static void ScreenColours(const VideoState& video, std::vector<std::uint8_t>& rgba) {
    const std::array<Rgb8, 256> rgb = ColourTable(video);
    std::array<std::array<std::uint8_t, PixelBytes>, 256> colours;
    for (std::size_t i = 0; i < colours.size(); ++i)
      colours[i] = {rgb[i][0], rgb[i][1], rgb[i][2], Opaque};
    rgba.resize(ScreenWidth * ScreenHeight * PixelBytes);
    auto out = rgba.begin();
    for (int y = 0; y < ScreenHeight; ++y) {
      for (int x = 0; x < ScreenWidth; ++x)
        out = std::copy_n(colours[video.PixelAt(x, y)].begin(), PixelBytes, out);
    }
  }

  // Nearest neighbour: every canvas pixel takes the screen pixel it falls
  // on. The canvas around the picture is opaque black, but for sixel: there
  // it is see-through, left unset on a background that stays the
  // terminal's (the library's sixels keep unset pixels as they were).
  void ScaleToCanvas() {
    const PixelLayout& l = layout_;
    const std::size_t pixels = static_cast<std::size_t>(l.CanvasWidth) * l.CanvasHeight;
    canvasPixels_.assign(pixels * PixelBytes, 0);
    const std::uint8_t around = mode_ == CHAFA_PIXEL_MODE_SIXELS ? 0 : Opaque;
    for (std::size_t i = 0; i < pixels; ++i) canvasPixels_[i * PixelBytes + 3] = around;
    std::vector<int> sourceX(l.Width);
    for (int x = 0; x < l.Width; ++x) sourceX[x] = x * ScreenWidth / l.Width;
    for (int y = 0; y < l.Height; ++y) {
      const std::uint8_t* row = &screen_[static_cast<std::size_t>(y * ScreenHeight / l.Height) *
                                         ScreenWidth * PixelBytes];
      std::uint8_t* out =
          &canvasPixels_[(static_cast<std::size_t>(l.Y + y) * l.CanvasWidth + l.X) * PixelBytes];
      for (int x = 0; x < l.Width; ++x)
        out = std::copy_n(row + sourceX[x] * PixelBytes, PixelBytes, out);
    }
  }

  // The library's rows, each put where it belongs on the terminal.
  void PlaceRows(std::string_view printed, std::string& frame) const {
    int row = layout_.Top;
    while (true) {
      frame += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(layout_.Left + 1) + "H";
      const std::size_t end = printed.find('\n');
      frame += printed.substr(0, end);
      if (end == std::string_view::npos) break;
      printed.remove_prefix(end + 1);
      ++row;
    }
  }

  TerminalPictureKind kind_;
  ChafaPixelMode mode_;
  TermInfoPtr sequences_;
  CanvasPtr canvas_;
  PixelLayout layout_;
  std::vector<std::uint8_t> screen_;  // 320 x 200 RGBA as the display shows it
  std::vector<std::uint8_t> shown_;   // the same for what the terminal shows; empty after Reset
  std::vector<std::uint8_t> canvasPixels_;
};

}  // namespace

PixelSize SixelLimitOf(const TerminalGeometry& g) {
  constexpr PixelSize Assumed{1000, 1000};
  const PixelSize told = g.SixelLimit;
  return told.Width > 0 && told.Height > 0 ? told : Assumed;
}

PixelLayout FitPixelPicture(const TerminalGeometry& g, int heightStep, PixelSize limit) {
  PixelLayout l;
  l.CellWidth = g.CellWidth > 0 ? g.CellWidth : 8;
  l.CellHeight = g.CellHeight > 0 ? g.CellHeight : 16;
  const int terminalColumns = std::max(1, g.Columns);
  const int terminalRows = std::max(1, g.Rows - 1);  // the last row stays free
  // The cells a canvas within the limit can take.
  const auto within = [](int cells, int pixels, int cell) {
    return pixels > 0 ? std::clamp(pixels / cell, 1, cells) : cells;
  };
  const int columns = within(terminalColumns, limit.Width, l.CellWidth);
  const int rows = within(terminalRows, limit.Height, l.CellHeight);
  const int step = std::max(1, heightStep);
  const auto canvasHeight = [&](int cellRows) {
    return std::max(step, cellRows * l.CellHeight / step * step);
  };
  // The largest 4:3 picture in the room the canvas can have.
  l.Width = std::max(4, std::min(columns * l.CellWidth, canvasHeight(rows) * 4 / 3));
  l.Height = l.Width * 3 / 4;
  l.Rows = std::min(rows, (l.Height + l.CellHeight - 1) / l.CellHeight);
  l.CanvasHeight = canvasHeight(l.Rows);
  if (l.Height > l.CanvasHeight) {  // lost to the band rounding of fewer rows
    l.Height = l.CanvasHeight;
    l.Width = l.Height * 4 / 3;
  }
  l.Columns = std::min(columns, (l.Width + l.CellWidth - 1) / l.CellWidth);
  l.CanvasWidth = l.Columns * l.CellWidth;
  l.X = (l.CanvasWidth - l.Width) / 2;
  l.Y = (l.CanvasHeight - l.Height) / 2;
  l.Left = (terminalColumns - l.Columns) / 2;
  l.Top = (terminalRows - l.Rows) / 2;
  return l;
}

std::unique_ptr<TerminalPicture> MakeChafaPicture(TerminalPictureKind kind) {
  return std::make_unique<ChafaPicture>(kind);
}

}  // namespace pc
