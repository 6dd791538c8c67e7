// The programs in a real terminal with sixel graphics: xterm as a VT340
// under a private X server, the terminal picture on auto. The screenshot
// must show the screen at 4:3 with the right colours, sharp, and nothing of
// it once the program has ended.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>


#include "tests/support/x_server.h"
#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

constexpr Rgb Background = {0x33, 0x66, 0x99};
constexpr Rgb Foreground = {0xFF, 0xFF, 0xFF};
constexpr int Tolerance = 6;  // sixel colours are whole percentages

struct Xterm {
  pid_t Pid = -1;
  ~Xterm() {
    if (Pid > 0) {
      kill(Pid, SIGTERM);
      waitpid(Pid, nullptr, 0);
    }
  }
};

std::optional<Image> Screenshot(const std::string& display, const std::string& path) {
  const std::string command = "import -display " + display +
                              " -window root -crop 480x312+0+0 -depth 8 ppm:" + path +
                              " 2>/dev/null";
  if (std::system(command.c_str()) != 0) return std::nullopt;
  return ReadPpm(path);
}

// What a screenshot shows of the test picture: nothing (empty), or the
// first point that is wrong.
std::string PictureFault(const Image& shot, bool cga) {
  const Box box = BoxOfPixelsOtherThan(shot, Background, {0, 0, 0}, Tolerance);
  if (box.Width == 0) return "no picture";
  if (std::abs(3 * box.Width - 4 * box.Height) > 8)
    return "not 4:3: " + std::to_string(box.Width) + "x" + std::to_string(box.Height);
  if (box.Height < 23 * 13 - 12) return "small: " + std::to_string(box.Height);
  const auto at = [&](int x, int y) {
    return shot.At(box.Left + (2 * x + 1) * box.Width / 640,
                   box.Top + (2 * y + 1) * box.Height / 400);
  };
  for (const Point p : FlatPoints()) {
    const Rgb want = ShownColour(PictureColour(p.X, p.Y, cga), cga);
    if (!Near(at(p.X, p.Y), want, Tolerance))
      return "point " + std::to_string(p.X) + "," + std::to_string(p.Y) + " is " +
             Text(at(p.X, p.Y)) + ", want " + Text(want);
  }
  // One-pixel detail, scaled up, is either of its colours and never a blend.
  const Rgb a = ShownColour(PictureColour(CheckerLeft, CheckerTop, cga), cga);
  const Rgb b = ShownColour(PictureColour(CheckerLeft + 1, CheckerTop, cga), cga);
  for (int y = box.Top + box.Height * CheckerTop / 200;
       y < box.Top + box.Height * CheckerBottom / 200; ++y) {
    for (int x = box.Left + box.Width * CheckerLeft / 320;
         x < box.Left + box.Width * CheckerRight / 320; ++x) {
      if (!Near(shot.At(x, y), a, Tolerance) && !Near(shot.At(x, y), b, Tolerance))
        return "blended " + Text(shot.At(x, y)) + " at " + std::to_string(x) + "," +
               std::to_string(y);
    }
  }
  return "";
}

class XtermSixel : public testing::TestWithParam<ProgramCase> {};

TEST_P(XtermSixel, ShowsTheScreenAndLeavesNothing) {
  const ProgramCase c = GetParam();
  if (!testsupport::XServer::Installed() || access("/usr/bin/xterm", X_OK) != 0 ||
      access("/usr/bin/import", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, xterm and ImageMagick's import";
  testsupport::XServer x;
  ASSERT_TRUE(x.Start());
  ShellRun run(c);
  ASSERT_TRUE(run.Ready());
  const std::string script = run.Script("");
  Xterm xterm;
  xterm.Pid = fork();
  if (xterm.Pid == 0) {
    setenv("DISPLAY", x.Display.c_str(), 1);
    setenv("PC_DISPLAY", "terminal", 1);
    setenv("PC_CAPTURE", run.Path("shot.png").c_str(), 1);
    unsetenv("PC_TERMINAL");
    execl("/usr/bin/xterm", "xterm", "-ti", "vt340", "-xrm", "XTerm*decTerminalID: vt340", "-xrm",
          "XTerm*numColorRegisters: 256", "-b", "0", "-bw", "0", "-geometry", "80x24+0+0", "-fn",
          "fixed", "-bg", "#336699", "-fg", "white", "-e", "/bin/sh", "-c", script.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(xterm.Pid, 0);

  std::string fault = "no screenshot";
  const bool shown = WaitFor(
      [&] {
        const auto shot = Screenshot(x.Display, run.Path("shot.ppm"));
        fault = shot ? PictureFault(*shot, c.Cga) : "no screenshot";
        return fault.empty();
      },
      90000);
  EXPECT_TRUE(shown) << fault;

  EXPECT_EQ(run.End(30000), "0");

  // Back at the shell: only text on the terminal's background.
  std::string left;
  const bool gone = WaitFor(
      [&] {
        const auto shot = Screenshot(x.Display, run.Path("shot.ppm"));
        if (!shot) return false;
        const Box box = BoxOfPixelsOtherThan(*shot, Background, Foreground, Tolerance);
        left = std::to_string(box.Width) + "x" + std::to_string(box.Height) + " at " +
               std::to_string(box.Left) + "," + std::to_string(box.Top);
        return box.Width == 0;
      },
      30000);
  EXPECT_TRUE(gone) << "left over the shell: " << left;
}

INSTANTIATE_TEST_SUITE_P(Programs, XtermSixel,
                         testing::Values(ProgramCase{VINDRA_BINARY, true},
                                         ProgramCase{PANOREL_BINARY, false}),
                         [](const auto& info) { return ProgramName(info.param); });

}  // namespace
}  // namespace terminaltest
