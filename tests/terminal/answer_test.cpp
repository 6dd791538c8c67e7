// Auto on a terminal that answers: the program asks on its own terminal,
// takes sixel and the cell size from the answers, keeps a key typed while
// it waited for them, and leaves the picture cleanly however it ends.
// Answers that come after it stopped waiting are no keys.
#include <signal.h>

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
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

// The answers come only after the program gave up waiting for them (it has
// drawn its picture and beeped): panorel, whose Esc ends it, takes none of
// them for a key, scrolls on the real arrow and ends on the real Esc.
TEST(LateAnswers, AreNoKeysToTheViewer) {
  testsupport::ScratchDir dir("terminal-late-answers");
  giftest::Image image(0, 0, 320, 400);  // taller than the screen: an arrow scrolls
  for (int y = 0; y < 400; ++y)
    for (int x = 0; x < 320; ++x) image.Pixels.push_back((x / 40 + y / 40) % 4);
  giftest::Bytes file = giftest::Header(320, 400, 2);
  giftest::Append(file, giftest::ImageBlock(image));
  file.push_back(';');
  testsupport::WriteFileBytes(dir.Path("tall.gif"), file);

  testsupport::ChildOptions options;
  options.Terminal = true;
  options.Env = {"PC_DISPLAY=terminal", "PC_TERMINAL=sixel", "TERM=xterm-256color"};
  testsupport::ChildProcess program(PANOREL_BINARY, {dir.Path("tall.gif")}, options);
  ASSERT_TRUE(program.WaitFor("Press <Enter>", 30000));
  program.Send("\r");
  ASSERT_TRUE(program.WaitFor(std::string(Queries), 30000)) << "no query";
  const std::size_t asked = program.Output().find(Queries);
  ASSERT_TRUE(program.WaitUntil(
      [&](const std::string& out) { return out.find('\a', asked) != std::string::npos; }, 30000))
      << "no picture without the answers";

  const std::size_t late = program.Output().size();
  program.Send(
      "\x1b_Gi=31;ENOENT:no such image\x1b\\"
      "\x1b[?2;0;320;240S");
  program.Send(
      "\x1b[6;16;8t"
      "\x1b[?62;4;22c");
  program.Send("\x1b[B");  // the real key: the picture scrolls down
  const auto redrawnOrLeft = [&](const std::string& out) {
    return out.find(SixelStart, late) != std::string::npos ||
           out.find("\x1b[?1049l", late) != std::string::npos;
  };
  ASSERT_TRUE(program.WaitUntil(redrawnOrLeft, 30000)) << "neither redrawn nor ended";
  EXPECT_EQ(program.Output().find("\x1b[?1049l", late), std::string::npos)
      << "an answer was taken for a key and ended the view";
  EXPECT_NE(program.Output().find(SixelStart, late), std::string::npos) << "no scroll";

  program.Send("\x1b");
  EXPECT_EQ(program.Finish(30000), 0);
  EXPECT_NE(program.Output().find("\x1b[?1049l", late), std::string::npos);
}

}  // namespace
}  // namespace terminaltest
