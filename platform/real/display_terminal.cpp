// The screen drawn in the terminal, on its alternate screen, by the picture
// PC_TERMINAL names or, for auto, the best one the terminal shows.
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/real/console_line.h"
#include "platform/real/display_modes.h"
#include "platform/real/terminal_picture.h"
#include "platform/real/write_all.h"

namespace pc {
namespace {

constexpr std::string_view EnterAlternate = "\x1b[?1049h\x1b[?25l";
constexpr std::string_view LeaveAlternate = "\x1b[0m\x1b[?25h\x1b[?1049l";
constexpr std::string_view ClearScreen = "\x1b[0m\x1b[2J";
// A space on the main screen's empty line, the cursor back before it. A
// terminal that rewraps its main screen when resized (kitty) moves the
// cursor the alternate screen saved along with the text only when it
// stands on text: on an empty line it stays where it was, and the shell's
// prompt comes back over the lines the rewrap moved below it.
constexpr std::string_view MarkEmptyLine = " \r";

class TerminalDisplay : public Display {
 public:
  TerminalDisplay(TerminalPort port, TerminalPictureKind kind)
      : port_(std::move(port)), kind_(kind) {}
  ~TerminalDisplay() override { Restore(); }

  void ModeChanged(const VideoState& video) override {
    if (video.Mode == VideoMode::Text) {
      Restore();
      return;
    }
    frame_.clear();
    if (!onAlternate_) {
      Enter();
      onAlternate_ = true;
      if (!picture_) ChoosePicture();
    }
    StartAfresh(video);
    Send();
  }

  void Refresh(const VideoState& video) override {
    if (!onAlternate_ || video.Mode == VideoMode::Text) return;
    frame_.clear();
    if (Geometry() != geometry_) {
      StartAfresh(video);
    } else {
      picture_->Draw(video, frame_);
    }
    Send();
  }

  bool Tone(std::uint16_t) override { return false; }

  // Keys typed while the terminal was asked what it can show.
  void PollEvents(std::string& keys, bool&) override {
    keys += typedMeanwhile_;
    typedMeanwhile_.clear();
  }
  bool HasInput() const override { return !typedMeanwhile_.empty(); }

  void LeavePicture() override {
    const bool shown = pictureLeft_ || onAlternate_;
    Restore();
    pictureLeft_ = shown;
  }

  void EnterAndRedraw(const VideoState& video) override {
    if (video.Mode == VideoMode::Text || !(onAlternate_ || pictureLeft_)) return;
    pictureLeft_ = false;
    frame_.clear();
    if (!onAlternate_) Enter();
    onAlternate_ = true;
    StartAfresh(video);
    Send();
  }

  void Restore() override {
    pictureLeft_ = false;
    if (!onAlternate_) return;
    onAlternate_ = false;
    frame_.clear();
    picture_->Erase(frame_);
    frame_ += LeaveAlternate;
    Send();
  }

 private:
  void Enter() {
    if (port_.AtLineStart && port_.AtLineStart()) frame_ += MarkEmptyLine;
    frame_ += EnterAlternate;
  }

  // Auto asks the terminal, on the alternate screen already, so that a
  // terminal that shows a query instead of answering it shows it there.
  void ChoosePicture() {
    TerminalPictureKind kind = kind_;
    // Sixel asks for the largest image the terminal takes, whatever it knows of its size.
    if (port_.Ask && (kind == TerminalPictureKind::Auto || kind == TerminalPictureKind::Sixel ||
                      (ShowsPixels(kind) && !port_.Size().PixelWidth))) {
      const TerminalAnswers answers = Ask();
      if (kind == TerminalPictureKind::Auto)
        kind = ChooseTerminalPicture(port_.Hints ? port_.Hints() : TerminalHints{}, answers);
    }
    if (kind == TerminalPictureKind::Auto) kind = TerminalPictureKind::HalfBlocks;
    picture_ =
        kind == TerminalPictureKind::HalfBlocks ? MakeHalfBlockPicture() : MakeChafaPicture(kind);
  }

  static bool ShowsPixels(TerminalPictureKind kind) {
    return kind == TerminalPictureKind::Kitty || kind == TerminalPictureKind::Iterm ||
           kind == TerminalPictureKind::Sixel;
  }

  // What is in the frame goes first: the answers come to what it showed.
  TerminalAnswers Ask() {
    Send();
    frame_.clear();
    TerminalAnswers answers = port_.Ask();
    typedMeanwhile_ += answers.Keys;
    answeredCell_ = {answers.CellWidth, answers.CellHeight};
    sixelLimit_ = answers.SixelLimit;
    askedAt_ = port_.Size();
    return answers;
  }

  TerminalGeometry Geometry() const {
    const TerminalSize size = port_.Size();
    TerminalGeometry g{size.Columns > 0 ? size.Columns : 80, size.Rows > 0 ? size.Rows : 24,
                       answeredCell_.first, answeredCell_.second, sixelLimit_};
    if (size.PixelWidth > 0 && size.PixelHeight > 0) {
      g.CellWidth = CellSide(size.PixelWidth, g.Columns, answeredCell_.first);
      g.CellHeight = CellSide(size.PixelHeight, g.Rows, answeredCell_.second);
    }
    // A terminal that bounds its largest sixel image by its window (xterm
    // answers the window's size) bounds it otherwise once the window
    // changed. Rather than ask again at every size a drag goes through, the
    // limit is then taken as untold.
    const PixelSize askedWindow{askedAt_.PixelWidth, askedAt_.PixelHeight};
    if (sixelLimit_ == askedWindow && !(size == askedAt_)) g.SixelLimit = {};
    return g;
  }

  // One side of a cell, from the window's pixels over its cells. A window
  // can have pixels to spare beyond its cells (mlterm counts them after a
  // resize), which would make every cell look larger than it is: the side
  // the terminal answered holds while the pixels make exactly that many
  // cells of it; otherwise the font changed and the division tells.
  static int CellSide(int pixels, int cells, int answered) {
    if (answered > 0 && pixels / answered == cells) return answered;
    return pixels / cells;
  }

  // A blank screen and a new fit: the whole picture is sent again.
  void StartAfresh(const VideoState& video) {
    frame_ += ClearScreen;
    geometry_ = Geometry();
    picture_->Reset(geometry_);
    picture_->Draw(video, frame_);
  }

  void Send() {
    if (!frame_.empty()) port_.Write(frame_);
  }

  TerminalPort port_;
  TerminalPictureKind kind_;
  std::unique_ptr<TerminalPicture> picture_;
  bool onAlternate_ = false;
  bool pictureLeft_ = false;  // left by LeavePicture, to come back
  TerminalSize askedAt_;
  TerminalGeometry geometry_;
  std::pair<int, int> answeredCell_{0, 0};
  PixelSize sixelLimit_;
  std::string typedMeanwhile_;
  std::string frame_;
};

// Long enough for a terminal across a slow link or on a busy machine; only
// one that never answers waits it out, once. Answers later than this reach
// the keyboard, which drops them.
constexpr int AnswerTimeoutMs = 2000;

}  // namespace

TerminalPort StandardOutputPort() {
  // Only a terminal is asked, and has lines to mark.
  const bool terminal = isatty(STDOUT_FILENO) == 1;
  // A terminal that is gone has nothing left to show.
  return {
      [](std::string_view bytes) { WriteAll(STDOUT_FILENO, bytes); },
      [] {
        winsize ws{};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
          return TerminalSize{ws.ws_col, ws.ws_row, ws.ws_xpixel, ws.ws_ypixel};
        }
        return TerminalSize{};
      },
      terminal ? [] { return AskTerminal(AnswerTimeoutMs); } : std::function<TerminalAnswers()>{},
      TerminalNamedByEnvironment, terminal ? ConsoleAtLineStart : std::function<bool()>{}};
}

std::unique_ptr<Display> MakeTerminalDisplay(TerminalPort port, TerminalPictureKind kind) {
  return std::make_unique<TerminalDisplay>(std::move(port), kind);
}

}  // namespace pc
