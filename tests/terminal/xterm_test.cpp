// The programs in a real terminal with sixel graphics: xterm as a VT340
// under a private X server, the terminal picture on auto. The screenshot
// must show the screen at 4:3 with the right colours, sharp, and nothing of
// it once the program has ended.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "tests/support/scratch_dir.h"
#include "tests/support/x_server.h"
#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

constexpr Rgb Background = {0x33, 0x66, 0x99};
constexpr Rgb Foreground = {0xFF, 0xFF, 0xFF};
constexpr int Tolerance = 6;  // sixel colours are whole percentages

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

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

struct Case {
  const char* Binary;
  bool Cga;
};

class XtermSixel : public testing::TestWithParam<Case> {};

TEST_P(XtermSixel, ShowsTheScreenAndLeavesNothing) {
  const Case c = GetParam();
  if (!testsupport::XServer::Installed() || access("/usr/bin/xterm", X_OK) != 0 ||
      access("/usr/bin/import", X_OK) != 0)
    GTEST_SKIP() << "needs Xvfb, xterm and ImageMagick's import";
  testsupport::XServer x;
  ASSERT_TRUE(x.Start());
  testsupport::ScratchDir dir("terminal-xterm");
  WriteBlockPicture(dir.Path("blocks.gif"), c.Cga);
  // Keys through a pipe of our own: the terminal's input then carries only its answers.
  const std::string keys = dir.Path("keys"), code = dir.Path("code");
  ASSERT_EQ(mkfifo(keys.c_str(), 0600), 0);
  const int keysFd = open(keys.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(keysFd, 0);
  ASSERT_EQ(write(keysFd, "\r", 1), 1);

  const std::string script = std::string(c.Binary) + " " + dir.Path("blocks.gif") + " <" + keys +
                             "; echo $? >" + code + "; exec sleep 600";
  Xterm xterm;
  xterm.Pid = fork();
  if (xterm.Pid == 0) {
    setenv("DISPLAY", x.Display.c_str(), 1);
    setenv("PC_DISPLAY", "terminal", 1);
    setenv("PC_CAPTURE", dir.Path("shot.png").c_str(), 1);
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
        const auto shot = Screenshot(x.Display, dir.Path("shot.ppm"));
        fault = shot ? PictureFault(*shot, c.Cga) : "no screenshot";
        return fault.empty();
      },
      90000);
  EXPECT_TRUE(shown) << fault;

  close(keysFd);  // the end of the keys: the program ends
  ASSERT_TRUE(WaitFor([&] { return access(code.c_str(), F_OK) == 0; }, 30000));
  std::string exitCode;
  ASSERT_TRUE(
      WaitFor([&] { return (std::ifstream(code) >> exitCode) && !exitCode.empty(); }, 5000));
  EXPECT_EQ(exitCode, "0");

  // Back at the shell: only text on the terminal's background.
  std::string left;
  const bool gone = WaitFor(
      [&] {
        const auto shot = Screenshot(x.Display, dir.Path("shot.ppm"));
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
                         testing::Values(Case{VINDRA_BINARY, true}, Case{PANOREL_BINARY, false}),
                         [](const auto& info) { return info.param.Cga ? "Vindra" : "Panorel"; });

}  // namespace
}  // namespace terminaltest
