// How the terminal picture fits the terminal, and which picture the
// terminal's answers and environment give.
#include <gtest/gtest.h>

#include "platform/real/terminal_probe.h"

namespace {

using pc::PixelLayout;
using pc::TerminalGeometry;

TEST(PixelPictureFit, LargestFourToThreeCentredAboveTheLastRow) {
  struct Case {
    TerminalGeometry Terminal;
    int Step;
    pc::PixelSize Limit;
    int Width, Height;  // picture, pixels
    int Columns, Rows;  // canvas, cells
  };
  constexpr pc::PixelSize None{};
  const Case cases[] = {
      // 80 x 24 cells of 6 x 13: 23 rows of 13 is 299 pixels, 294 in whole sixel bands.
      {{80, 24, 6, 13, {}}, 6, None, 392, 294, 66, 23},
      {{80, 24, 6, 13, {}}, 1, None, 398, 298, 67, 23},
      // Wide and low: the height limits; tall and narrow: the width does.
      {{200, 30, 10, 20, {}}, 1, None, 773, 579, 78, 29},
      {{40, 60, 8, 16, {}}, 1, None, 320, 240, 40, 15},
      // Cell size unknown: 8 x 16 is assumed.
      {{80, 25, 0, 0, {}}, 1, None, 512, 384, 64, 24},
      // 120 x 45 cells of 10 x 20: a 1170 x 876 canvas, or 1000 pixels across
      // under a limit of 1000 x 1000; a lower limit takes rows away.
      {{120, 45, 10, 20, {}}, 6, None, 1168, 876, 117, 44},
      {{120, 45, 10, 20, {}}, 6, {1000, 1000}, 1000, 750, 100, 38},
      {{120, 45, 10, 20, {}}, 6, {800, 480}, 640, 480, 64, 24},
      // A limit no whole number of cells fills: 111 cells of 9 are 999 pixels.
      {{150, 60, 9, 18, {}}, 6, {1000, 1000}, 999, 749, 111, 42},
  };
  for (const Case& c : cases) {
    const PixelLayout l = pc::FitPixelPicture(c.Terminal, c.Step, c.Limit);
    SCOPED_TRACE(testing::Message()
                 << c.Terminal.Columns << "x" << c.Terminal.Rows << " step " << c.Step << " limit "
                 << c.Limit.Width << "x" << c.Limit.Height);
    EXPECT_EQ(l.Width, c.Width);
    EXPECT_EQ(l.Height, c.Height);
    EXPECT_EQ(l.Columns, c.Columns);
    EXPECT_EQ(l.Rows, c.Rows);
    EXPECT_EQ(l.CanvasWidth, l.Columns * l.CellWidth);
    EXPECT_EQ(l.CanvasHeight % c.Step, 0);
    EXPECT_LE(l.CanvasHeight, l.Rows * l.CellHeight);
    EXPECT_LE(l.X + l.Width, l.CanvasWidth);
    EXPECT_LE(l.Y + l.Height, l.CanvasHeight);
    EXPECT_LE(std::abs(l.CanvasWidth - 2 * l.X - l.Width), 1) << "picture centred in the canvas";
    EXPECT_LE(l.Top + l.Rows, c.Terminal.Rows - 1) << "last row kept free";
    EXPECT_LE(std::abs(c.Terminal.Columns - 2 * l.Left - l.Columns), 1) << "canvas centred";
    EXPECT_LE(std::abs(3 * l.Width - 4 * l.Height), 4) << "4:3";
    if (c.Limit.Width > 0) {
      EXPECT_LE(l.CanvasWidth, c.Limit.Width);
      EXPECT_LE(l.CanvasHeight, c.Limit.Height);
    }
  }
}

TEST(PixelPictureFit, SixelLimitIsTheToldOneElse1000Square) {
  struct Case {
    pc::PixelSize Told, Limit;
  };
  const Case cases[] = {
      {{}, {1000, 1000}},
      {{1600, 1200}, {1600, 1200}},
      {{640, 0}, {1000, 1000}},  // half an answer is none
  };
  for (const Case& c : cases) {
    const TerminalGeometry g{80, 24, 10, 20, c.Told};
    EXPECT_EQ(pc::SixelLimitOf(g), c.Limit) << c.Told.Width << "x" << c.Told.Height;
  }
}

TEST(TerminalAnswers, AnswersAreTakenOutAndKeysKept) {
  const pc::TerminalAnswers xterm =
      pc::ParseTerminalAnswers("x\x1b[6;13;6t\x1b[?63;1;2;4;6;9;15;16;22;28c\r");
  EXPECT_TRUE(xterm.Answered);
  EXPECT_TRUE(xterm.Sixel);
  EXPECT_FALSE(xterm.Kitty);
  EXPECT_EQ(xterm.CellWidth, 6);
  EXPECT_EQ(xterm.CellHeight, 13);
  EXPECT_EQ(xterm.Keys, "x\r");

  // The class number 4 first is no sixel; an arrow key between answers stays a key.
  const pc::TerminalAnswers plain = pc::ParseTerminalAnswers("\x1b[A\x1b[?4;1c");
  EXPECT_TRUE(plain.Answered);
  EXPECT_FALSE(plain.Sixel);
  EXPECT_EQ(plain.Keys, "\x1b[A");

  const pc::TerminalAnswers kitty = pc::ParseTerminalAnswers("\x1b_Gi=31;OK\x1b\\\x1b[?62;c");
  EXPECT_TRUE(kitty.Kitty);
  EXPECT_TRUE(kitty.Keys.empty());
  const pc::TerminalAnswers refused =
      pc::ParseTerminalAnswers("\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c");
  EXPECT_FALSE(refused.Kitty);

  EXPECT_FALSE(pc::ParseTerminalAnswers("\x1b[?62;4").Answered) << "not ended yet";
}

// XTSMGRAPHICS answers before the device attributes: only a successful
// read of the sixel geometry gives a limit, and no odd answer spoils the
// answers around it.
TEST(TerminalAnswers, SixelGeometryLimit) {
  struct Case {
    const char* Name;
    std::string Limit;  // the answer, between the cell size and the attributes
    pc::PixelSize Size;
    std::string Keys;
  };
  const Case cases[] = {
      {"told", "\x1b[?2;0;1000;1000S", {1000, 1000}, ""},
      {"other sizes", "\x1b[?2;0;1920;1080S", {1920, 1080}, ""},
      {"failure", "\x1b[?2;3;0S", {}, ""},
      {"colour registers", "\x1b[?1;0;256S", {}, ""},
      {"zero", "\x1b[?2;0;0;1000S", {}, ""},
      {"negative", "\x1b[?2;0;-1000;1000S", {}, ""},
      {"overflow", "\x1b[?2;0;99999999999;1000S", {}, ""},
      {"not a number", "\x1b[?2;0;10:00;1000S", {}, ""},
      {"three sizes", "\x1b[?2;0;10;20;30S", {}, ""},
      {"one size", "\x1b[?2;0;1000S", {}, ""},
      // Cut off: its bytes are no answer, the next answers still are.
      {"unended", "\x1b[?2;0;1000", {}, "\x1b[?2;0;1000"},
  };
  for (const Case& c : cases) {
    const pc::TerminalAnswers a =
        pc::ParseTerminalAnswers("\x1b[6;13;6t" + c.Limit + "\x1b[?63;4c");
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(a.SixelLimit, c.Size);
    EXPECT_TRUE(a.Answered);
    EXPECT_TRUE(a.Sixel);
    EXPECT_EQ(a.CellWidth, 6);
    EXPECT_EQ(a.CellHeight, 13);
    EXPECT_EQ(a.Keys, c.Keys);
  }
}

TEST(TerminalAnswers, AutoChoosesFromAnswersThenEnvironment) {
  using enum pc::TerminalPictureKind;
  pc::TerminalAnswers none, sixel, kitty, plain;
  sixel.Answered = plain.Answered = kitty.Answered = true;
  sixel.Sixel = true;
  kitty.Kitty = true;
  const pc::TerminalHints noHints, itermEnv{.Iterm = true}, kittyEnv{.Kitty = true},
      sixelEnv{.Sixel = true}, tmux{.Iterm = true, .Multiplexer = true};
  struct Case {
    pc::TerminalHints Hints;
    pc::TerminalAnswers Answers;
    pc::TerminalPictureKind Kind;
  };
  const Case cases[] = {
      {noHints, kitty, Kitty},  {noHints, sixel, Sixel},  {noHints, plain, Symbols},
      {noHints, none, Symbols}, {itermEnv, sixel, Iterm}, {kittyEnv, plain, Symbols},
      {kittyEnv, none, Kitty},  {sixelEnv, none, Sixel},  {sixelEnv, plain, Symbols},
      {tmux, plain, Symbols},   {tmux, sixel, Sixel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pc::ChooseTerminalPicture(c.Hints, c.Answers), c.Kind)
        << "hints " << c.Hints.Kitty << c.Hints.Iterm << c.Hints.Sixel << c.Hints.Multiplexer
        << " answers " << c.Answers.Answered << c.Answers.Sixel << c.Answers.Kitty;
  }
}

TEST(TerminalAnswers, SettingNames) {
  using enum pc::TerminalPictureKind;
  EXPECT_EQ(pc::TerminalPictureNamed(""), Auto);
  EXPECT_EQ(pc::TerminalPictureNamed("auto"), Auto);
  EXPECT_EQ(pc::TerminalPictureNamed("kitty"), Kitty);
  EXPECT_EQ(pc::TerminalPictureNamed("iterm"), Iterm);
  EXPECT_EQ(pc::TerminalPictureNamed("sixel"), Sixel);
  EXPECT_EQ(pc::TerminalPictureNamed("symbols"), Symbols);
  EXPECT_EQ(pc::TerminalPictureNamed("halfblocks"), HalfBlocks);
  EXPECT_EQ(pc::TerminalPictureNamed("Sixel"), std::nullopt);
  EXPECT_EQ(pc::TerminalPictureNamed("sixels"), std::nullopt);
}

}  // namespace
