// The PC on Linux: standard input and output as keyboard and console, POSIX
// files, and the display that PC_DISPLAY chooses.
#include "platform/real/real_machine.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/real/console_line.h"
#include "platform/real/display.h"
#include "platform/real/display_modes.h"
#include "platform/real/posix_file.h"
#include "platform/real/settings.h"
#include "platform/real/stop_signals.h"
#include "platform/real/terminal_mode.h"
#include "platform/real/write_all.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;

// Console text is collected and written at the latest this long after it
// was written by the program, or before any wait, tone or redraw.
constexpr auto ConsoleDelay = std::chrono::milliseconds(20);
constexpr std::size_t ConsoleBufferLimit = 8192;
// How often a window's events are looked at while waiting.
constexpr int WindowPollMs = 10;
constexpr auto WindowPollInterval = std::chrono::milliseconds(WindowPollMs);
constexpr int WindowClosedStop = 130;

int MsUntil(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<long long>(0, left.count()));
}

}  // namespace

struct RealMachine::State {
  TerminalKeyMode terminal;
  bool inputIsTerminal = false;
  bool outputIsTerminal = false;

  // A tone that nobody can hear is on: the bell went to a file or a pipe,
  // not to a terminal, and no sound device plays it.
  bool silentTone = false;
  // A graphics mode is on and the display shows it nowhere: the console is
  // not on the screen either, so nobody sees what a pause waits over.
  bool nothingSeen = false;

  std::string console;            // written by the program, not yet on standard output
  int consoleFd = STDOUT_FILENO;  // standard error once standard output carries a file
  bool bell = true;               // a tone no device plays rings the terminal bell
  Clock::time_point consoleSince{};

  std::string input;  // read from standard input, not yet handed out
  std::size_t inputPos = 0;
  bool inputEnded = false;

  std::string windowKeys;  // typed into the window, not yet handed out
  std::size_t windowPos = 0;
  int windowStop = 0;
  Clock::time_point lastWindowPoll{};

  // Takes the window's events: keys typed meanwhile wait behind the ones
  // already queued, a closed window becomes a stop. Returns true when a key
  // or the stop is there now.
  bool PollWindow(Display& display) {
    windowKeys.erase(0, windowPos);
    windowPos = 0;
    bool closed = false;
    display.PollEvents(windowKeys, closed);
    lastWindowPoll = Clock::now();
    if (closed) windowStop = WindowClosedStop;
    return !windowKeys.empty() || windowStop != 0;
  }

  void FlushConsole() {
    if (console.empty()) return;
    // A console that is gone has nobody left to tell.
    WriteAll(consoleFd, console);
    NoteConsoleWritten(console);
    console.clear();
  }
};

RealMachine::RealMachine(std::vector<std::string> arguments, const GraphicsKit* graphics)
    : args_(std::move(arguments)),
      heapSize_(settings::Heap()),
      capturePath_(graphics != nullptr ? settings::CapturePath() : ""),
      graphics_(graphics) {
  const std::string displaySetting = graphics_ != nullptr ? settings::Display() : "";
  if (graphics_ != nullptr) settings::Terminal();  // read again by the terminal picture
  // The settings are good: only now is the terminal touched.
  state_ = std::make_unique<State>();
  state_->inputIsTerminal = isatty(STDIN_FILENO) == 1;
  state_->outputIsTerminal = isatty(STDOUT_FILENO) == 1;
  stopsignals::Install(state_->terminal.Saved(), state_->outputIsTerminal);
  display_ = graphics_ != nullptr ? graphics_->MakeDisplay(displaySetting, state_->outputIsTerminal)
                                  : MakeNoDisplay();
  displayChosen_ = graphics_ != nullptr && displaySetting.empty() && capturePath_.empty();
}

RealMachine::RealMachine(int argc, char** argv, const GraphicsKit* graphics)
    : RealMachine(std::vector<std::string>(argv + std::min(argc, 1), argv + argc), graphics) {}

RealMachine::~RealMachine() {
  Restore();
}

void RealMachine::ConsoleWrite(std::string_view text) {
  State& s = *state_;
  if (s.console.empty()) s.consoleSince = Clock::now();
  s.console.append(text);
  if (restored_ || s.console.size() >= ConsoleBufferLimit ||
      Clock::now() - s.consoleSince >= ConsoleDelay)
    s.FlushConsole();
}

void RealMachine::ConsoleClose() {
  state_->FlushConsole();
}

int RealMachine::InputByte(int timeoutMs) {
  return NextInput(timeoutMs, true);
}

bool RealMachine::WaitForInput(std::uint32_t ms) {
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  constexpr std::uint32_t Longest = 1u << 30;
  // A wait over a picture that nobody sees only delays a batch render: a key
  // already typed still counts.
  if (state_->nothingSeen) return NextInput(0, false) >= 0;
  const int got = NextInput(static_cast<int>(std::min(ms, Longest)), false);
  if (got >= 0) return true;
  // Standard input has ended: the rest of the time still passes, and only a
  // window can still bring a key (Sleep looks at its events).
  if (got == InputEnd) {
    const State& s = *state_;
    for (int left = MsUntil(deadline); left > 0 && PendingStop() == 0; left = MsUntil(deadline)) {
      Sleep(static_cast<std::uint16_t>(std::min(left, WindowPollMs)));
      if (s.windowPos < s.windowKeys.size()) return true;
    }
  }
  return false;
}

int RealMachine::NextInput(int timeoutMs, bool take) {
  State& s = *state_;
  s.FlushConsole();
  const bool window = display_ && display_->HasInput();
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(std::max(0, timeoutMs));
  for (;;) {
    if (s.windowPos < s.windowKeys.size())
      return take ? static_cast<std::uint8_t>(s.windowKeys[s.windowPos++]) : 0;
    if (s.inputPos < s.input.size())
      return take ? static_cast<std::uint8_t>(s.input[s.inputPos++]) : 0;
    ServeTerminalSignals();
    if (stopsignals::Pending() != 0 || s.windowStop != 0) return InputNone;
    if (window && s.PollWindow(*display_)) continue;
    if (s.inputEnded) return InputEnd;

    int wait = timeoutMs < 0 ? -1 : MsUntil(deadline);
    if (window) wait = wait < 0 ? WindowPollMs : std::min(wait, WindowPollMs);
    pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {stopsignals::WakeFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, wait);
    if (ready < 0 && errno != EINTR) {
      s.inputEnded = true;
      continue;
    }
    if (ready > 0 && fds[1].revents != 0) stopsignals::DrainWake();
    if (ready > 0 && fds[0].revents != 0) {
      char bytes[256];
      const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
      if (n > 0) {
        s.input.assign(bytes, static_cast<std::size_t>(n));
        s.inputPos = 0;
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        s.inputEnded = true;  // end of input, or a terminal that hung up
      }
      continue;
    }
    if (timeoutMs >= 0 && Clock::now() >= deadline) return InputNone;
  }
}

bool RealMachine::InputIsTerminal() const {
  return state_->inputIsTerminal;
}

void RealMachine::Tone(std::uint16_t hz) {
  state_->FlushConsole();
  const bool sounded = display_ && display_->Tone(hz);
  if (!sounded && hz > 0 && state_->bell) WriteAll(state_->consoleFd, "\a");  // the terminal bell
  state_->silentTone = hz > 0 && !sounded && !state_->outputIsTerminal;
}

void RealMachine::Sleep(std::uint16_t ms) {
  State& s = *state_;
  s.FlushConsole();
  // Holding a tone that nobody hears, or a picture that nobody sees, only
  // delays a batch run.
  if (s.silentTone || s.nothingSeen) return;
  const bool window = display_ && display_->HasInput();
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (stopsignals::Pending() == 0 && s.windowStop == 0) {
    ServeTerminalSignals();
    int wait = MsUntil(deadline);
    if (wait == 0) return;
    if (window) {
      wait = std::min(wait, WindowPollMs);
      s.PollWindow(*display_);
    }
    pollfd wake = {stopsignals::WakeFd(), POLLIN, 0};
    if (poll(&wake, 1, wait) > 0) stopsignals::DrainWake();
  }
}

void RealMachine::ModeChanged(const VideoState& video) {
  shown_ = &video;
  state_->FlushConsole();
  stopsignals::SetGraphicsShown(video.Mode != VideoMode::Text && state_->outputIsTerminal);
  if (display_) display_->ModeChanged(video);
  state_->nothingSeen =
      video.Mode != VideoMode::Text && (display_ == nullptr || !display_->ShowsPicture());
  // A picture that no display chosen for the user shows, and nothing asked
  // for instead: said at the end.
  unseen_ = unseen_ || (state_->nothingSeen && displayChosen_);
}

void RealMachine::Refresh(const VideoState& video) {
  state_->FlushConsole();
  if (display_) display_->Refresh(video);
}

// Written as the programs' own files are: under a temporary name beside it,
// which replaces an old capture only once the whole picture is written.
bool RealMachine::Capture(const VideoState& video) {
  if (capturePath_.empty() || graphics_ == nullptr) return true;
  const std::vector<std::uint8_t> png = graphics_->EncodeCapture(video);
  std::unique_ptr<FileImpl> file = OpenPosixFile(capturePath_, true);
  bool ok = file != nullptr && !png.empty();
  if (ok) ok = file->Write(png.data(), png.size());
  if (ok) ok = file->Close();
  if (!ok && file) file->Discard();
  // Not the program's console: the capture is the caller's business.
  if (!ok) ErrorWrite("cannot write the screen capture to " + capturePath_ + "\n");
  return ok;
}

// "vindra - pic.gif": the program and the file, without its folders.
void RealMachine::PictureNamed(std::string_view fileName) {
  const auto slash = fileName.find_last_of('/');
  if (slash != std::string_view::npos) fileName.remove_prefix(slash + 1);
  if (display_)
    display_->NamePicture(std::string(program_invocation_short_name) + " - " +
                          std::string(fileName));
}

std::string RealMachine::ProgramName() const {
  return program_invocation_short_name;
}

std::string RealMachine::Setting(std::string_view name) const {
  return settings::Read(std::string(name).c_str());
}

void RealMachine::ErrorWrite(std::string_view text) {
  state_->FlushConsole();  // what the console said before stays before it
  WriteAll(STDERR_FILENO, text);
}

// What the console said, and the picture as far as it is drawn, are seen
// while a pipe keeps the program waiting, in the open or in a read.
void RealMachine::ShowBeforeWait() {
  state_->FlushConsole();
  if (display_ && shown_ != nullptr && shown_->Mode != VideoMode::Text) display_->Refresh(*shown_);
}

std::unique_ptr<FileImpl> RealMachine::OpenFile(std::string_view name, bool create) {
  ShowBeforeWait();
  return OpenPosixFile(name, create, [this] { ShowBeforeWait(); });
}

std::unique_ptr<FileImpl> RealMachine::OpenStandardStream(bool output) {
  ShowBeforeWait();
  return OpenPosixStandardStream(output, [this] { ShowBeforeWait(); });
}

void RealMachine::ConsoleHeld() {
  state_->bell = false;
}

void RealMachine::ConsoleToErrors() {
  state_->FlushConsole();
  state_->consoleFd = STDERR_FILENO;
}

bool RealMachine::SameFile(std::string_view a, std::string_view b) {
  return SamePosixFile(a, b);
}

// Ctrl-Z: the terminal is given back as the program found it (modes, cursor,
// main screen) before the program stops, and taken again with the picture
// redrawn when it is continued. A continue without a stop of our own (kill
// -STOP from outside) and a new terminal size redraw the picture too.
void RealMachine::ServeTerminalSignals() {
  if (restored_) return;  // the terminal is the user's again
  State& s = *state_;
  bool redraw = stopsignals::TakeContinued();
  if (stopsignals::TakeSuspend()) {
    s.FlushConsole();
    if (display_) display_->LeavePicture();
    s.terminal.Restore();
    stopsignals::StopUntilContinued();
    redraw = true;
  }
  if (redraw) s.terminal.Reenter();
  redraw = stopsignals::TakeResized() || redraw;
  if (redraw && display_) display_->EnterAndRedraw(Video());
}

int RealMachine::PendingStop() {
  State& s = *state_;
  if (!s.console.empty() && Clock::now() - s.consoleSince >= ConsoleDelay) s.FlushConsole();
  ServeTerminalSignals();
  if (int code = stopsignals::Pending(); code != 0) return code;
  // Keep the window answering and see it being closed while drawing.
  if (s.windowStop == 0 && display_ && display_->HasInput() &&
      Clock::now() - s.lastWindowPoll >= WindowPollInterval)
    s.PollWindow(*display_);
  return s.windowStop;
}

void RealMachine::Restore() {
  if (restored_) return;
  restored_ = true;
  state_->FlushConsole();
  if (display_) {
    display_->Tone(0);
    display_->Restore();
  }
  stopsignals::SetGraphicsShown(false);
  state_->terminal.Restore();
  stopsignals::Uninstall();
  if (unseen_) SayNothingShown();
}

// Why no display showed the picture, and how to choose one.
void RealMachine::SayNothingShown() {
  std::string why = "standard output is no terminal";
  if (state_->outputIsTerminal)
    why = "the terminal shows no colour (" +
          (settings::Read("NO_COLOR").empty() ? "TERM=" + settings::Read("TERM")
                                              : std::string("NO_COLOR is set")) +
          ")";
  ErrorWrite(ProgramName() + ": no display showed the picture: no window opened, and " + why +
             "; PC_DISPLAY=window or PC_DISPLAY=terminal chooses one, PC_CAPTURE=FILE.png keeps "
             "the screen\n");
}

}  // namespace pc
