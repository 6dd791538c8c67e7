// The screen drawn in the terminal: each character cell is the upper half
// block (U+2580) with the upper pixel as foreground colour and the lower
// pixel as background, in 24-bit colour, on the terminal's alternate screen.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/real/display_modes.h"

namespace pc {
namespace {

constexpr std::string_view EnterAlternate = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view LeaveAlternate = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view ClearScreen = "\x1b[0m\x1b[2J";
constexpr std::string_view ResetColours = "\x1b[0m";
constexpr std::string_view CursorHome = "\x1b[1;1H";
constexpr std::string_view UpperHalfBlock = "\xe2\x96\x80";

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

// Where the picture sits in the terminal. A cell holds two pixels one above
// the other and is about twice as tall as wide, so a picture Width cells
// wide and 2 * CellRows pixels high is shown at Width : 2 * CellRows.
struct Layout {
  int Width = 0;     // cells across
  int CellRows = 0;  // cells down
  int Left = 0, Top = 0;
  bool operator==(const Layout&) const = default;
};

Layout FitPicture(TerminalSize size) {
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

class TerminalDisplay : public Display {
 public:
  explicit TerminalDisplay(TerminalPort port) : port_(std::move(port)) {}
  ~TerminalDisplay() override { Restore(); }

  void ModeChanged(const VideoState& video) override {
    if (video.Mode == VideoMode::Text) {
      Restore();
      return;
    }
    frame_.clear();
    if (!onAlternate_) frame_ += EnterAlternate;
    onAlternate_ = true;
    StartAfresh(video);
    Send();
  }

  void Refresh(const VideoState& video) override {
    if (!onAlternate_ || video.Mode == VideoMode::Text) return;
    frame_.clear();
    if (FitPicture(port_.Size()) != layout_) {
      StartAfresh(video);
    } else {
      Draw(video);
    }
    Send();
  }

  bool Tone(std::uint16_t) override { return false; }
  void PollEvents(std::string&, bool&) override {}
  bool HasInput() const override { return false; }

  void Restore() override {
    if (!onAlternate_) return;
    onAlternate_ = false;
    port_.Write(LeaveAlternate);
  }

 private:
  // A blank screen and a new layout: every cell is sent again.
  void StartAfresh(const VideoState& video) {
    frame_ += ClearScreen;
    layout_ = FitPicture(port_.Size());
    shown_.assign(static_cast<std::size_t>(layout_.Width) * layout_.CellRows, Cell{});
    Draw(video);
  }

  void Draw(const VideoState& video) {
    std::array<Rgb, 256> colours;
    for (int i = 0; i < 256; ++i) {
      const auto c = video.ColourOf(static_cast<std::uint8_t>(i));
      colours[i] = (Rgb{c[0]} << 16) | (Rgb{c[1]} << 8) | c[2];
    }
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
      frame_ += ResetColours;
      frame_ += CursorHome;
    }
  }

  void PutCell(int row, int column, Cell cell) {
    if (row != cursorRow_ || column != cursorColumn_) {
      frame_ += "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
    }
    if (cell.Upper != foreground_) AddColour("38", cell.Upper);
    if (cell.Lower != background_) AddColour("48", cell.Lower);
    foreground_ = cell.Upper;
    background_ = cell.Lower;
    frame_ += UpperHalfBlock;
    cursorRow_ = row;
    // After the last column the terminal's cursor waits to wrap: position it
    // explicitly next time.
    cursorColumn_ = column + 1 < layout_.Left + layout_.Width ? column + 1 : -1;
  }

  void AddColour(std::string_view ground, Rgb rgb) {
    frame_ += "\x1b[";
    frame_ += ground;
    frame_ += ";2;" + std::to_string(rgb >> 16) + ";" + std::to_string((rgb >> 8) & 0xFF) + ";" +
              std::to_string(rgb & 0xFF) + "m";
  }

  void Send() {
    if (!frame_.empty()) port_.Write(frame_);
  }

  TerminalPort port_;
  bool onAlternate_ = false;
  Layout layout_;
  std::vector<Cell> shown_;  // what the terminal shows now, cell by cell
  std::string frame_;
  int cursorRow_ = -1, cursorColumn_ = -1;
  Rgb foreground_ = Unknown, background_ = Unknown;
};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      ::poll(&p, 1, 100);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone: nothing left to show
    }
  }
}

}  // namespace

TerminalPort StandardOutputPort() {
  return {[](std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); },
          [] {
            winsize ws{};
            if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
              return TerminalSize{ws.ws_col, ws.ws_row};
            }
            return TerminalSize{};
          }};
}

std::unique_ptr<Display> MakeTerminalDisplay(TerminalPort port) {
  return std::make_unique<TerminalDisplay>(std::move(port));
}

}  // namespace pc
