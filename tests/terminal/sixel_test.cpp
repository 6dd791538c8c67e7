// The programs in real terminals with sixel graphics under a private X
// server, the terminal picture on auto: xterm as a VT340 and mlterm, at
// window and font sizes whose canvas widths leave every remainder modulo
// four, and a window wider than the 1000 pixels xterm takes by default; and
// windows resized while the picture shows. The screenshot must show the
// screen the program captured, at 4:3, sharp, on the terminal's background
// all around, and nothing of it once the program has ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>

#include "tests/support/x_server.h"
#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

constexpr Rgb Background = {0x33, 0x66, 0x99};
constexpr Rgb Foreground = {0xFF, 0xFF, 0xFF};
constexpr Rgb Black = {0, 0, 0};  // the X server's root window
constexpr int Tolerance = 6;      // sixel colours are whole percentages
constexpr int LargestSixel = 1000;

enum class Emulator { Xterm, Mlterm };

struct Case {
  ProgramCase Program;
  Emulator Terminal;
  int Columns, Rows;
  const char* Font;  // xterm: a font name; mlterm: a font size in pixels
  const char* Name;  // the case, for the test's name
  // The window's size in pixels once the picture shows; 0 x 0: left as it is.
  int ResizeWidth = 0, ResizeHeight = 0;
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << ProgramName(c.Program) << c.Name;
}

struct TerminalProcess {
  pid_t Pid = -1;
  ~TerminalProcess() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
};

const char* PathOf(Emulator e) {
  return e == Emulator::Xterm ? "/usr/bin/xterm" : "/usr/bin/mlterm";
}

// In the child: becomes the terminal, the shell running script in it.
[[noreturn]] void ExecTerminal(const Case& c, const std::string& script) {
  const std::string geometry = std::to_string(c.Columns) + "x" + std::to_string(c.Rows) + "+0+0";
  if (c.Terminal == Emulator::Xterm) {
    execl("/usr/bin/xterm", "xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
          "XTerm*numColorRegisters: 256", "-b", "0", "-bw", "0", "-geometry", geometry.c_str(),
          "-fn", c.Font, "-bg", "#336699", "-fg", "white", "-e", "/bin/sh", "-c", script.c_str(),
          static_cast<char*>(nullptr));
  } else {
    execl("/usr/bin/mlterm", "mlterm", "--sb=false", "--border=0", "-g", geometry.c_str(), "-w",
          c.Font, "--bg=#336699", "--fg=white", "-e", "/bin/sh", "-c", script.c_str(),
          static_cast<char*>(nullptr));
  }
  _exit(127);
}

std::optional<Image> Screenshot(const std::string& display, const Case& c,
                                const std::string& path) {
  // Room for the window at any of the fonts used, within the 1600 x 1200 screen.
  const int width = std::min(1600, c.Columns * 13), height = std::min(1200, c.Rows * 28);
  const std::string command = "import -display " + display + " -window root -crop " +
                              std::to_string(width) + "x" + std::to_string(height) +
                              "+0+0 -depth 8 ppm:" + path + " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return ReadPpm(path);
}

// Text on the terminal's background: either colour or, smoothed, a blend of
// the two.
bool IsTextColour(Rgb c) {
  const double t = std::clamp(double(c[0] - Background[0]) / (Foreground[0] - Background[0]), 0.0,
                              1.0);  // the share of the foreground, by red
  for (int i = 0; i < 3; ++i) {
    const double want = Background[i] + t * (Foreground[i] - Background[i]);
    if (std::abs(c[i] - want) > 2 * Tolerance) return false;
  }
  return true;
}

// The pixels of box in the image that are no text colour.
int NonTextPixels(const Image& image, const Box& box) {
  int count = 0;
  for (int y = box.Top; y < box.Top + box.Height; ++y) {
    for (int x = box.Left; x < box.Left + box.Width; ++x) count += !IsTextColour(image.At(x, y));
  }
  return count;
}

// What a screenshot shows of the test picture, compared with screen(x, y),
// the colour of a screen pixel: nothing (empty), or the first thing wrong.
// cellHeight: of the terminal's cells, in pixels.
std::string PictureFault(const Image& shot, int cellHeight,
                         const std::function<Rgb(int, int)>& screen) {
  const Box window = BoxOfPixelsOtherThan(shot, Black, Black, 0);
  if (window.Width == 0) return "no window";
  const Box box = BoxOfPixelsOtherThan(shot, Background, Black, Tolerance);
  if (box.Width == 0) return "no picture";
  if (std::abs(3 * box.Width - 4 * box.Height) > 8)
    return "not 4:3: " + std::to_string(box.Width) + "x" + std::to_string(box.Height);
  // As large as the room above the last row, within the largest sixel image.
  const int rows = window.Height / cellHeight;
  const int room = std::min(std::min(window.Width, LargestSixel) * 3 / 4,
                            std::min((rows - 1) * cellHeight, LargestSixel));
  if (box.Height < room - 12 || box.Height > room)
    return "size " + std::to_string(box.Width) + "x" + std::to_string(box.Height) + " in room " +
           std::to_string(room);
  const auto at = [&](int x, int y) {
    return shot.At(box.Left + (2 * x + 1) * box.Width / 640,
                   box.Top + (2 * y + 1) * box.Height / 400);
  };
  for (const Point p : FlatPoints()) {
    const Rgb want = screen(p.X, p.Y);
    if (!Near(at(p.X, p.Y), want, Tolerance))
      return "point " + std::to_string(p.X) + "," + std::to_string(p.Y) + " is " +
             Text(at(p.X, p.Y)) + ", want " + Text(want);
  }
  // One-pixel detail, scaled up, is either of its colours, never a blend,
  // and both are there.
  const Rgb a = screen(CheckerLeft, CheckerTop);
  const Rgb b = screen(CheckerLeft + 1, CheckerTop);
  int seenA = 0, seenB = 0;
  for (int y = box.Top + box.Height * CheckerTop / 200;
       y < box.Top + box.Height * CheckerBottom / 200; ++y) {
    for (int x = box.Left + box.Width * CheckerLeft / 320;
         x < box.Left + box.Width * CheckerRight / 320; ++x) {
      const Rgb shown = shot.At(x, y);
      seenA += Near(shown, a, Tolerance);
      seenB += Near(shown, b, Tolerance);
      if (!Near(shown, a, Tolerance) && !Near(shown, b, Tolerance))
        return "blended " + Text(shown) + " at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  if (4 * std::min(seenA, seenB) < std::max(seenA, seenB))
    return "checker " + std::to_string(seenA) + " to " + std::to_string(seenB);
  // Around the picture the terminal's background, no padding of another colour.
  for (int y = window.Top; y < window.Top + window.Height; ++y) {
    for (int x = window.Left; x < window.Left + window.Width; ++x) {
      const bool inside =
          x >= box.Left && x < box.Left + box.Width && y >= box.Top && y < box.Top + box.Height;
      if (!inside && !Near(shot.At(x, y), Background, Tolerance))
        return "around the picture " + Text(shot.At(x, y)) + " at " + std::to_string(x) + "," +
               std::to_string(y);
    }
  }
  return "";
}

// Resizes the terminal's window, the first shown X window of process pid,
// to width x height pixels.
bool ResizeWindow(const std::string& display, pid_t pid, int width, int height) {
  const std::string command = "export DISPLAY=" + display +
                              "; xdotool windowsize $(xdotool search --onlyvisible --pid " +
                              std::to_string(pid) + " | head -n 1) " + std::to_string(width) + " " +
                              std::to_string(height) + " >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

bool SameImage(const std::optional<Image>& a, const std::optional<Image>& b) {
  return a && b && a->Width == b->Width && a->Height == b->Height && a->Pixels == b->Pixels;
}

class SixelTerminal : public testing::TestWithParam<Case> {};

TEST_P(SixelTerminal, ShowsTheCapturedScreenAndLeavesNothing) {
  const Case c = GetParam();
  if (!testsupport::XServer::Installed() || access(PathOf(c.Terminal), X_OK) != 0 ||
      access("/usr/bin/import", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, " << PathOf(c.Terminal) << " and ImageMagick's import";
  if (c.ResizeWidth > 0 && access("/usr/bin/xdotool", X_OK) != 0)
    GTEST_SKIP() << "needs xdotool to resize the window";
  testsupport::XServer x;
  ASSERT_TRUE(x.Start());
  ShellRun run(c.Program);
  ASSERT_TRUE(run.Ready());
  const std::string script = run.Script("");
  TerminalProcess terminal;
  terminal.Pid = fork();
  if (terminal.Pid == 0) {
    setenv("DISPLAY", x.Display.c_str(), 1);
    setenv("PC_DISPLAY", "terminal", 1);
    setenv("PC_CAPTURE", run.Path("shot.png").c_str(), 1);
    unsetenv("PC_TERMINAL");
    ExecTerminal(c, script);
  }
  ASSERT_GT(terminal.Pid, 0);

  // The picture as drawn: two shots alike, showing the test picture.
  const auto expected = [&](int px, int py) {
    return ShownColour(PictureColour(px, py, c.Program.Cga), c.Program.Cga);
  };
  std::optional<Image> shot, before;
  std::string fault = "no screenshot";
  int cellHeight = 1;
  const auto drawn = [&] {
    before = std::move(shot);
    shot = Screenshot(x.Display, c, run.Path("shot.ppm"));
    fault = shot ? PictureFault(*shot, cellHeight, expected) : "no screenshot";
    return fault.empty() && SameImage(shot, before);
  };
  const bool shown = WaitFor(
      [&] {
        shot = Screenshot(x.Display, c, run.Path("shot.ppm"));
        if (!shot) return false;
        cellHeight = std::max(1, BoxOfPixelsOtherThan(*shot, Black, Black, 0).Height / c.Rows);
        return drawn();
      },
      60000);
  EXPECT_TRUE(shown) << fault;
  // Refitted after a resize as it is drawn afresh at that size.
  if (c.ResizeWidth > 0) {
    ASSERT_TRUE(ResizeWindow(x.Display, terminal.Pid, c.ResizeWidth, c.ResizeHeight));
    const bool refitted = WaitFor(
        [&] {
          const Box window = shot ? BoxOfPixelsOtherThan(*shot, Black, Black, 0) : Box{};
          return drawn() && window.Width == c.ResizeWidth && window.Height == c.ResizeHeight;
        },
        60000);
    EXPECT_TRUE(refitted) << "after the resize: " << fault;
  }

  EXPECT_EQ(run.End(30000), "0");
  const auto capture = ReadCapture(run.Path("shot.png"));
  ASSERT_TRUE(capture) << "no capture";
  ASSERT_TRUE(shot);
  EXPECT_EQ(PictureFault(*shot, cellHeight, [&](int px, int py) { return capture->At(px, py); }),
            "")
      << "the screenshot is not the captured screen";

  // Back at the shell: only text on the terminal's background.
  const Box window = BoxOfPixelsOtherThan(*shot, Black, Black, 0);
  int left = 0;
  const bool gone = WaitFor(
      [&] {
        const auto after = Screenshot(x.Display, c, run.Path("shot.ppm"));
        if (!after) return false;
        left = NonTextPixels(*after, window);
        return left == 0;
      },
      30000);
  EXPECT_TRUE(gone) << left << " pixels of the picture left over the shell";
}

// Canvas widths (sixel, 1000 x 1000 at most) in brackets, with their
// remainder modulo four.
constexpr ProgramCase Vindra{VINDRA_BINARY, true};
constexpr ProgramCase Panorel{PANOREL_BINARY, false};
constexpr const char* Font9x18 = "-misc-fixed-medium-r-normal--18-120-100-100-c-90-iso10646-1";
INSTANTIATE_TEST_SUITE_P(
    Terminals, SixelTerminal,
    testing::Values(
        Case{Vindra, Emulator::Xterm, 80, 24, "fixed", "Xterm80x24Cells6x13"},     // 396: 0
        Case{Panorel, Emulator::Xterm, 80, 24, "fixed", "Xterm80x24Cells6x13"},    // 396: 0
        Case{Panorel, Emulator::Xterm, 100, 30, "5x8", "Xterm100x30Cells5x8"},     // 305: 1
        Case{Vindra, Emulator::Xterm, 100, 30, "7x13", "Xterm100x30Cells7x13"},    // 497: 1
        Case{Vindra, Emulator::Xterm, 80, 24, Font9x18, "Xterm80x24Cells9x18"},    // 558: 2
        Case{Panorel, Emulator::Xterm, 80, 24, "10x20", "Xterm80x24Cells10x20"},   // 610: 2
        Case{Panorel, Emulator::Xterm, 80, 24, "7x14", "Xterm80x24Cells7x14"},     // 427: 3
        Case{Vindra, Emulator::Xterm, 120, 45, "10x20", "Xterm120x45Cells10x20"},  // 1000: 0
        // mlterm's cells follow the fonts installed; here 7 x 16 and 11 x 25.
        Case{Vindra, Emulator::Mlterm, 90, 28, "12", "Mlterm90x28Font12"},   // 581: 1
        Case{Panorel, Emulator::Mlterm, 81, 25, "17", "Mlterm81x25Font17"},  // 803: 3
        // Resized: xterm's 38 rows of 13 leave 6 pixels to spare, and its
        // sixel limit was its window's size. mlterm resized (125 x 16 at
        // font 18 to 1400 x 420 or 1400 x 400) is left out: in about half
        // the runs it shows the left 434 of the redrawn sixel's 506 columns
        // black, on every row and not on a cell boundary, though the
        // program sends the same bytes as in the runs that pass; waiting
        // before the redraw, clearing first, drawing twice or an opaque
        // background change nothing, and the black stays when the window
        // is mapped again, so it is mlterm's decoded picture, not its
        // painting nor the screenshot's timing. The fit after a resize is
        // pinned by the display tests.
        Case{Vindra, Emulator::Xterm, 80, 24, "fixed", "Xterm80x24Cells6x13To1000x500", 1000, 500}),
    [](const auto& info) { return ProgramName(info.param.Program) + info.param.Name; });

}  // namespace
}  // namespace terminaltest
