// Auto on a terminal that answers: the program asks on its own terminal,
// takes sixel and the cell size from the answers, keeps a key typed while
// it waited for them, and leaves the picture cleanly however it ends.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

constexpr std::string_view Queries = "\x1b[16t\x1b[c";  // ... the last of them
constexpr std::string_view SixelStart = "\x1bP0;1;0q";

struct Case {
  const char* Name;
  std::string Typed;  // sent with the answers
  int Signal;         // sent once the picture is there, 0 for none
  int Code;
  std::string Limit;  // the largest sixel image, answered before the attributes
  int Width, Height;  // the sixel image then, pixels
};

class AnsweringTerminal : public testing::TestWithParam<Case> {};

TEST_P(AnsweringTerminal, GetsSixelAndLeavesCleanly) {
  const Case c = GetParam();
  testsupport::ScratchDir dir("terminal-answer");
  WriteBlockPicture(dir.Path("blocks.gif"), true);
  testsupport::ChildOptions options;
  options.Terminal = true;
  options.Env = {"PC_DISPLAY=terminal", "TERM=xterm-256color"};
  testsupport::ChildProcess program(VINDRA_BINARY, {dir.Path("blocks.gif")}, options);
  ASSERT_TRUE(program.WaitFor("Press <Enter>", 30000));
  program.Send("\r");
  ASSERT_TRUE(program.WaitFor(std::string(Queries), 30000)) << "no query";
  // A key typed before the answers, the cell size (16 high, 8 wide), sixel among the attributes.
  program.Send(c.Typed + "\x1b[6;16;8t" + c.Limit + "\x1b[?62;4;22c");
  const auto sixelEnd = [](const std::string& out) {
    const std::size_t start = out.rfind(SixelStart);
    return start != std::string::npos && out.find("\x1b\\", start) != std::string::npos;
  };
  ASSERT_TRUE(program.WaitUntil(sixelEnd, 30000)) << "no sixel picture";
  if (c.Signal != 0) program.Signal(c.Signal);
  EXPECT_EQ(program.Finish(30000), c.Code) << "a key typed meanwhile must not be lost";

  const std::string& out = program.Output();
  const std::size_t start = out.rfind(SixelStart);
  int width = 0, height = 0;
  ASSERT_EQ(std::sscanf(out.c_str() + start + SixelStart.size(), "\"1;1;%d;%d", &width, &height),
            2);
  EXPECT_EQ(width, c.Width);
  EXPECT_EQ(height, c.Height);
  const std::string rest = out.substr(out.find("\x1b\\", start));
  const std::size_t leave = rest.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_LT(rest.find("\x1b[2J"), leave) << "the picture cleared first";
  EXPECT_NE(rest.find("\x1b[?25h"), std::string::npos) << "cursor shown";
  EXPECT_EQ(program.TerminalMode().c_lflag, testsupport::InitialTerminalMode().c_lflag);
}

// 80 x 24 cells of 8 x 16 less the last row: 368 pixels high, 366 in whole bands
// of six, a 488 x 366 picture on 61 cells of 8 across; within a limit of
// 320 x 240, 40 cells by 15.
INSTANTIATE_TEST_SUITE_P(Ends, AnsweringTerminal,
                         testing::Values(Case{"KeyTypedMeanwhile", "\r", 0, 0, "", 488, 366},
                                         Case{"CtrlC", "", SIGINT, 130, "", 488, 366},
                                         Case{"SixelLimitAnswered", "\r", 0, 0,
                                              "\x1b[?2;0;320;240S", 320, 240}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace terminaltest
