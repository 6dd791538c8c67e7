// Run: exit codes, the clean-up on every end, and the other services.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "tests/platform/scripted_run.h"

namespace {

using platformtest::RunOn;

TEST(Run, ExitCodesOfEveryEnd) {
  struct Case {
    const char* name;
    void (*body)();
    // A plain function pointer, so the bodies in the table can capture nothing; they act only
    // through the pc calls.
    int code;
    std::string output;
    std::string errors = "";  // standard error
  };
  const std::vector<Case> cases = {
      {"main returns", [] { pc::WriteText("done"); }, 0, "done"},
      {"EndProgram",
       [] {
         pc::EndProgram();
         // Must not be reached: the empty output expected for this case shows that EndProgram does
         // not come back to its caller.
         pc::WriteText("never");
       },
       0, ""},
      {"EndProgram failed", [] { pc::EndProgram(pc::ExitFailed); }, 1, ""},
      {"FailProgram",
       [] {
         pc::WriteText("Decoding...");
         pc::FailProgram("image 2: why");
       },
       1, "Decoding...", "program: image 2: why\n"},
      {"RefuseSetting", [] { pc::RefuseSetting("SOME", "x y", "a word"); }, 2, "",
       "program: SOME=x y is not accepted: SOME takes a word.\n"},
      {"runtime error", [] { pc::RuntimeError(101, "Test"); }, 101, "Runtime error 101 at Test.\n"},
  };
  for (const Case& c : cases) {
    // A new machine for each case, so the text and the Restored flag checked below come from this
    // run alone.
    pc::ScriptedMachine machine({}, "");
    EXPECT_EQ(RunOn(machine, c.body), c.code) << c.name;
    EXPECT_EQ(machine.Output, c.output) << c.name;
    EXPECT_EQ(machine.ErrorOutput, c.errors) << c.name;
    EXPECT_TRUE(machine.Restored) << c.name;
  }
}

// FailProgram's line is written once the machine is restored (the text
// screen and the terminal are back, so it is seen), after the capture.
TEST(Run, FailureLineComesAfterTheRestore) {
  struct Recording : pc::ScriptedMachine {
    Recording() : pc::ScriptedMachine({}, "") {}
    void ErrorWrite(std::string_view text) override {
      // Noted before the line is passed on: Restored read after the run would be true whichever of
      // the two came first.
      RestoredBeforeLine = Restored;
      CapturesAtLine = Captures.size();
      pc::ScriptedMachine::ErrorWrite(text);
    }
    bool RestoredBeforeLine = false;
    std::size_t CapturesAtLine = 0;
  } machine;
  machine.Name = "tool";
  const int code = RunOn(machine, [] {
    pc::EnterCgaMode();
    pc::FailProgram("it failed");
  });
  EXPECT_EQ(code, 1);
  EXPECT_EQ(machine.ErrorOutput, "tool: it failed\n");
  EXPECT_TRUE(machine.RestoredBeforeLine);
  EXPECT_EQ(machine.CapturesAtLine, 1u);
}

TEST(Run, StopEndsAtTheNextWaitOrWriteWith130) {
  pc::ScriptedMachine machine({}, "");
  machine.Files["out"] = {3};
  // With 0 the stop comes with the first input call, here KeyWaiting, after the byte has been
  // written to the file.
  machine.StopAfterInputCalls = 0;
  int code = RunOn(machine, [] {
    // Static, so leaving the body does not destroy it: the new file is dropped by the end of the
    // run, not by a destructor at the end of a scope.
    static pc::File out;
    out.Create("out");
    out.WriteByte(7);
    pc::KeyWaiting();  // the user pressed Ctrl-C
    pc::WriteText("never");
  });
  EXPECT_EQ(code, 130);
  EXPECT_EQ(machine.Output, "");
  EXPECT_EQ(machine.Files["out"], std::vector<std::uint8_t>{3});  // the new file is dropped
  EXPECT_TRUE(machine.Restored);
}

TEST(Run, ArgumentsToneAndPause) {
  pc::ScriptedMachine machine({"in.gif", "out.gif"}, "");
  std::vector<std::string> args;
  int count = -1;
  RunOn(machine, [&] {
    count = pc::ArgumentCount();
    // Asks one past each end: with two arguments, 0 and 3 both give an empty string.
    for (int i = 0; i <= 3; ++i) args.push_back(pc::Argument(i));
    pc::ToneOn(440);
    pc::Pause(100);
    pc::ToneOff();
  });
  EXPECT_EQ(count, 2);
  EXPECT_EQ(args, (std::vector<std::string>{"", "in.gif", "out.gif", ""}));
  // ToneOff is recorded as a tone of 0, so the list shows that the tone was ended as well as
  // begun.
  EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{440, 0}));
  EXPECT_EQ(machine.Sleeps, std::vector<std::uint16_t>{100});
}

TEST(Run, EndInGraphicsCapturesTheScreen) {
  pc::ScriptedMachine machine({}, "");
  RunOn(machine, [] {
    pc::EnterCgaMode();
    pc::CgaPlot(0, 0, 2);
    pc::RuntimeError(100, "ReadByte");
  });
  ASSERT_EQ(machine.Captures.size(), 1u);
  EXPECT_EQ(machine.Captures[0].PixelAt(0, 0), 2);
  EXPECT_EQ(machine.Output, "Runtime error 100 at ReadByte.\n");
}

TEST(Run, ReleasesHeapAndFilesForTheNextRun) {
  static pc::File kept;  // a program's file that outlives one run
  pc::ScriptedMachine first({}, "", 100);
  first.Files["a"] = {1};
  RunOn(first, [] {
    kept.Open("a");
    // Takes the whole heap of 100, so the second run finds 100 free only if nothing is carried
    // over.
    pc::Allocate(100);
  });
  pc::ScriptedMachine second({}, "", 100);
  second.Files["b"] = {2, 3};
  int fromKept = -1;
  std::int32_t free = -1;
  int code = RunOn(second, [&] {
    free = pc::FreeMemory();
    pc::File other;
    other.Open("b");
    // Closed while other is open: if kept still acted on a file of the new run, the read below
    // could fail instead of giving 2, the first byte of b.
    kept.Close();  // the old file is gone; this closes nothing else
    fromKept = other.ReadByte();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(free, 100);
  EXPECT_EQ(fromKept, 2);
}

}  // namespace
