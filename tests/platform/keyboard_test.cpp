// Decoding of input bytes into PC keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/scripted_run.h"

namespace {

using platformtest::RunOn;

// Every ReadKey result while a key waits.
std::vector<int> KeysOf(const std::string& input) {
  pc::ScriptedMachine machine({}, input);
  std::vector<int> keys;
  RunOn(machine, [&] {
    while (pc::KeyWaiting()) keys.push_back(pc::ReadKey());
  });
  return keys;
}

struct KeyCase {
  const char* name;
  std::string input;
  std::vector<int> keys;
};

TEST(Keyboard, DecodesTerminalBytes) {
  const std::vector<KeyCase> cases = {
      {"plain letters", "ab", {'a', 'b'}},
      {"CR", "\r", {13}},
      {"LF", "\n", {13}},
      {"CR LF is one Enter", "\r\n", {13}},
      {"LF CR is two", "\n\r", {13, 13}},
      {"CR CR LF", "\r\r\n", {13, 13}},
      {"CSI arrows", "\x1b[A\x1b[B\x1b[C\x1b[D", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"SS3 arrows", "\x1bOA\x1bOB\x1bOC\x1bOD", {0, 72, 0, 80, 0, 77, 0, 75}},
      {"arrow with modifier", "\x1b[1;5A", {0, 72}},
      {"lone Esc at end", "\x1b", {27}},
      {"Esc then a letter", "\x1bx", {27, 'x'}},
      {"two Esc", "\x1b\x1b", {27, 27}},
      {"Esc then O at end", "\x1bO", {27, 'O'}},
      {"Home End PgUp PgDn Ins Del",
       "\x1b[H\x1b[F\x1b[5~\x1b[6~\x1b[2~\x1b[3~",
       {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
      {"F1 F4 SS3", "\x1bOP\x1bOS", {0, 59, 0, 62}},
      {"F5 F10 F11 F12", "\x1b[15~\x1b[21~\x1b[23~\x1b[24~", {0, 63, 0, 68, 0, 133, 0, 134}},
      {"Linux console F1", "\x1b[[A", {0, 59}},
      {"unknown sequence", "\x1b[99~x", {0, 0xff, 'x'}},
      {"sequence cut by a control byte", "\x1b[1\r", {0, 0xff, 13}},
  };
  for (const KeyCase& c : cases) EXPECT_EQ(KeysOf(c.input), c.keys) << c.name;
}

TEST(Keyboard, EndOfInputGivesEscAndNoKeyWaiting) {
  pc::ScriptedMachine machine({}, "");
  std::vector<int> keys;
  bool waiting = true;
  RunOn(machine, [&] {
    waiting = pc::KeyWaiting();
    keys.push_back(pc::ReadKey());
    keys.push_back(pc::ReadKey());
  });
  EXPECT_FALSE(waiting);
  EXPECT_EQ(keys, (std::vector<int>{27, 27}));
}

TEST(Keyboard, KeyWaitingLeavesTheKeyUnread) {
  pc::ScriptedMachine machine({}, "\x1b[Aq\r\n");
  std::vector<int> seen;
  RunOn(machine, [&] {
    seen.push_back(pc::KeyWaiting());
    seen.push_back(pc::KeyWaiting());
    seen.push_back(pc::ReadKey());
    seen.push_back(pc::KeyWaiting());  // the scan code still owed
    seen.push_back(pc::ReadKey());
    seen.push_back(pc::ReadKey());
    seen.push_back(pc::ReadKey());     // CR
    seen.push_back(pc::KeyWaiting());  // the LF of CR LF is no key
  });
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 1, 72, 'q', 13, 0}));
}

TEST(Keyboard, CtrlCWhileWaitingForAKeyEndsWith130) {
  pc::ScriptedMachine machine({}, "ab");
  machine.StopAfterInputCalls = 1;
  std::vector<int> keys;
  int code = RunOn(machine, [&] {
    for (;;) keys.push_back(pc::ReadKey());
  });
  EXPECT_EQ(code, 130);
  EXPECT_EQ(keys, std::vector<int>{'a'});
  EXPECT_TRUE(machine.Restored);
}

TEST(Keyboard, NoStateCarriesIntoTheNextRun) {
  struct Case {
    const char* name;
    std::string firstInput;  // one ReadKey is made of it
    std::string nextInput;
    std::vector<int> nextKeys;
  };
  const std::vector<Case> cases = {
      {"after a CR", "\r", "\nx", {13, 'x'}},
      {"owing a scan code", "\x1b[B", "x", {'x'}},
      {"with a byte looked ahead", "\x1bq", "", {}},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine first({}, c.firstInput);
    RunOn(first, [] { pc::ReadKey(); });
    EXPECT_EQ(KeysOf(c.nextInput), c.nextKeys) << c.name;
  }
}

}  // namespace
