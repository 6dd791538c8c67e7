// The viewer's dialogue and its ends: the screen report and the fitting
// questions, the failures it reports. How a raster ends (refused, or cut
// short by the file's end) is tested for both viewers in
// tests/viewers/raster_end_test.cpp.
#include <algorithm>

#include "tests/cgaview/vindra_support.h"

namespace {

using giftest::Image;
using vindratest::At;
using vindratest::RunVindra;
using vindratest::SameScreen;
using vindratest::Screen;

// What the console shows from the screen report to the display prompt.
std::string Dialogue(const std::string& output) {
  // Both markers must be present. If either is missing, the returned text carries the whole
  // output, so the failed comparison in the test shows what the run really printed. The cut starts
  // at the first marker and stops just before the display prompt.
  auto from = output.find("Screen width =");
  auto to = output.find("Press <Enter> to display");
  if (from == std::string::npos || to == std::string::npos) return "<missing in: " + output + ">";
  return output.substr(from, to - from);
}

// Each case runs the viewer on a file of a given size and compares the whole passage between
// report and prompt, so an extra, missing or reordered question fails.
TEST(VindraDialogue, ReportAndFittingQuestions) {
  struct Case {
    const char* Name;
    int Width, Height, Bits;
    std::string Keys;
    std::string Expected;
  };
  // Keys are used up in question order. In the first case y accepts smashing, "0" and Enter give
  // the start line, y accepts squeezing and the last Enter answers the display prompt. 480 rows
  // halve to 240, still over 200, so the line question follows; 640 columns halve to 320, which
  // fits, so no column question does. Typed keys do not appear in the expected text.
  const Case cases[] = {
      {"640x480 yes twice", 640, 480, 8, "y0\ry\r",
       "Screen width =  640  Screen height   =  480\n"
       "Bits of color=    8  Number of colors=  256\n"
       "Screen Height is   480 do you want to Smash it? [Y]  Smashing\n"
       "Screen too tall.  What line should I begin with? "
       "Screen width   640 do you want to squeeze it? [Y]  Squeezing\n"},
      {"400x300 no twice", 400, 300, 8, "n0\rN0\r\r",
       "Screen width =  400  Screen height   =  300\n"
       "Bits of color=    8  Number of colors=  256\n"
       "Screen Height is   300 do you want to Smash it? [Y]  "
       "Screen too tall.  What line should I begin with? "
       "Screen width   400 do you want to squeeze it? [Y]  "
       "Screen too wide.  What column should I begin with? "},
      {"320x200 no question", 320, 200, 2, "\r",
       "Screen width =  320  Screen height   =  200\n"
       "Bits of color=    2  Number of colors=    4\n"},
      {"Enter means yes", 640, 400, 4, "\r\r\r",
       "Screen width =  640  Screen height   =  400\n"
       "Bits of color=    4  Number of colors=   16\n"
       "Screen Height is   400 do you want to Smash it? [Y]  Smashing\n"
       "Screen width   640 do you want to squeeze it? [Y]  Squeezing\n"},
      // An arrow key is one key meaning no: its scan code does not answer
      // the next question.
      {"extended key means no", 400, 300, 1,
       "\x1b[A"
       "5\rY\r",
       "Screen width =  400  Screen height   =  300\n"
       "Bits of color=    1  Number of colors=    2\n"
       "Screen Height is   300 do you want to Smash it? [Y]  "
       "Screen too tall.  What line should I begin with? "
       "Screen width   400 do you want to squeeze it? [Y]  Squeezing\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    // The empty list means no images: the dialogue, the graphics mode and the closing tone do not
    // depend on one.
    auto run = RunVindra(giftest::File(c.Width, c.Height, c.Bits, {}), c.Keys);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Dialogue(run.Machine->Output), c.Expected);
    EXPECT_TRUE(run.EnteredGraphics());
    EXPECT_TRUE(run.Toned());
  }
}

// With no argument on the command line, the name comes from the keys: "pic.gif" and Enter, then
// Enter for the display prompt.
TEST(VindraDialogue, BannerThenNamePromptWithoutLineEnd) {
  pc::ScriptedMachine machine({}, "pic.gif\r\r");
  machine.Files["pic.gif"] = giftest::File(320, 200, 2, {});
  ASSERT_EQ(pc::Run(machine, vindra::Main), 0);
  const std::string& out = machine.Output;
  auto prompt = out.find("Enter GIF file name:  ");
  ASSERT_NE(prompt, std::string::npos) << out;
  // Eight banner lines before the prompt, the first naming the program.
  EXPECT_EQ(std::count(out.begin(), out.begin() + static_cast<long>(prompt), '\n'), 8);
  // Searching backwards from position 0 can match only at the very start, so this is a prefix
  // test.
  EXPECT_EQ(out.rfind("Vindra 0.1", 0), 0u) << out;
  EXPECT_NE(out.find("MIRPA"), std::string::npos);
  // The prompt is 22 characters long with its two trailing spaces, and the report must follow at
  // once.
  EXPECT_EQ(out.compare(prompt + 22, 14, "Screen width ="), 0) << out.substr(prompt);
}

// 300 rows exceed the screen, so n leads to the start line question, which "abc" cannot answer.
// The run ends there with the error number as its exit code.
TEST(VindraDialogue, NonNumberStartLineIsRuntimeError106) {
  auto run = RunVindra(giftest::File(400, 300, 2, {}), "nabc\r\r");
  EXPECT_EQ(run.ExitCode, 106);
  EXPECT_NE(run.Machine->Output.find("Runtime error 106 at "), std::string::npos)
      << run.Machine->Output;
  EXPECT_FALSE(run.EnteredGraphics());
}

TEST(VindraEnds, EmptyNameSoundsTheToneAndTouchesNoFile) {
  pc::ScriptedMachine machine({}, "\r\r");
  ASSERT_EQ(pc::Run(machine, vindra::Main), 0);
  EXPECT_EQ(machine.Tones.front(), 440);
  EXPECT_EQ(machine.UnreadKeys(), "");  // the wait for Enter took the second one
  // The machine is built here directly, without an Outcome, so the modes are checked by hand.
  for (pc::VideoMode mode : machine.Modes) EXPECT_NE(mode, pc::VideoMode::Cga4);
  EXPECT_EQ(machine.Output.find("could not be found"), std::string::npos);
  EXPECT_TRUE(machine.Restored);
}

// A missing file and one that exists but cannot be opened must end alike: same message, code 1, no
// tone.
TEST(VindraEnds, FileThatCannotBeOpened) {
  for (bool exists : {false, true}) {
    SCOPED_TRACE(exists);
    pc::ScriptedMachine machine({"pic.gif"}, "\r");
    if (exists) {
      machine.Files["pic.gif"] = giftest::File(320, 200, 2, {});
      machine.Unopenable.push_back("pic.gif");
    }
    EXPECT_EQ(pc::Run(machine, vindra::Main), 1);
    EXPECT_NE(machine.Output.find("GIF datafile could not be found.\n"), std::string::npos)
        << machine.Output;
    EXPECT_TRUE(machine.Tones.empty());
    // The Enter is still unread, so this ending does not wait for a key.
    EXPECT_EQ(machine.UnreadKeys(), "\r");
  }
}

TEST(VindraEnds, AnyOtherSignatureIsRefused) {
  // Each signature is six bytes long, like the accepted one; the lower-case variants show that
  // case matters.
  for (const char* signature : {"GIF89a", "gif87a", "GIF87A", "GIF88a", "\x89PNG\r\n"}) {
    SCOPED_TRACE(signature);
    Image image{0, 0, 2, 1};
    image.Pixels = {1, 1};
    giftest::Bytes file = giftest::Header(320, 200, 2, true, 0, signature);
    giftest::Append(file, giftest::ImageBlock(image));
    auto run = RunVindra(file, "\r");
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_NE(run.Machine->Output.find("Invalid GIF ID\n"), std::string::npos);
    EXPECT_EQ(run.Machine->Output.find("Screen width"), std::string::npos);
    EXPECT_FALSE(run.EnteredGraphics());
    EXPECT_TRUE(run.Machine->Tones.empty());
  }
}

// The flow runs many times in one process: nothing of a run is left for the
// next (halving, offsets, the colour translation).
TEST(VindraEnds, EachRunStartsAfresh) {
  // This run turns on both halvings and uses a 256-colour map, the state that could leak into the
  // next run.
  Image wide{0, 0, 640, 400};
  wide.Pixels.assign(640 * 400, 2);
  auto first = RunVindra(giftest::File(640, 400, 8, {wide}), "\r\r\r");
  ASSERT_EQ(first.ExitCode, 0);

  Image small{0, 0, 4, 2};
  // Leftover halving would drop columns and the second row. A leftover translation would show
  // index 3 as colour 3, while the two-colour map gives 0.
  small.Pixels = {1, 3, 1, 3, 1, 1, 1, 1};
  auto second = RunVindra(giftest::File(320, 200, 1, {small}), "\r");
  ASSERT_EQ(second.ExitCode, 0);
  Screen expected{};
  for (int x = 0; x < 4; ++x) At(expected, x, 0) = x % 2 ? 0 : 1;  // index 3 has no entry now
  for (int x = 0; x < 4; ++x) At(expected, x, 1) = 1;
  EXPECT_TRUE(SameScreen(expected, second.Picture()));
}

}  // namespace
