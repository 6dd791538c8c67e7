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
    int Width, Height;  // picture, pixels
    int Columns, Rows;  // canvas, cells
  };
  const Case cases[] = {
      // 80 x 24 cells of 6 x 13: 23 rows of 13 is 299 pixels, 294 in whole sixel bands.
      {{80, 24, 6, 13}, 6, 392, 294, 66, 23},
      {{80, 24, 6, 13}, 1, 398, 298, 67, 23},
      // Wide and low: the height limits; tall and narrow: the width does.
      {{200, 30, 10, 20}, 1, 773, 579, 78, 29},
      {{40, 60, 8, 16}, 1, 320, 240, 40, 15},
      // Cell size unknown: 8 x 16 is assumed.
      {{80, 25, 0, 0}, 1, 512, 384, 64, 24},
  };
  for (const Case& c : cases) {
    const PixelLayout l = pc::FitPixelPicture(c.Terminal, c.Step);
    SCOPED_TRACE(testing::Message()
                 << c.Terminal.Columns << "x" << c.Terminal.Rows << " step " << c.Step);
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
