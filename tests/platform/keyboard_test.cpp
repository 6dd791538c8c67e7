// Decoding of input bytes into PC keys.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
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

// The terminal's answers to the display's queries, as they come when they
// come too late for it.
const std::string KittyAnswer = "\x1b_Gi=31;OK\x1b\\";
const std::string Attributes = "\x1b[?63;1;4c";
const std::string SixelLimit = "\x1b[?2;0;1000;1000S";
const std::string CellSize = "\x1b[6;16;8t";
const std::string AllAnswers = KittyAnswer + SixelLimit + CellSize + Attributes;

struct LateAnswerCase {
  const char* name;
  std::string input;
  std::map<std::size_t, std::uint32_t> pauses;  // ms before the input byte at an index
  std::vector<int> keys;
};

// Each case read twice: as a viewer polls (KeyWaiting before each read) and
// as a dialogue reads (ReadKey waits). Both get the keys and nothing else,
// and after them no key is waiting and the input is used up.
TEST(Keyboard, LateTerminalAnswersAreNoKeys) {
  const std::vector<LateAnswerCase> cases = {
      {"kitty answer", KittyAnswer, {}, {}},
      {"kitty error answer", "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\", {}, {}},
      {"device attributes", Attributes, {}, {}},
      {"sixel limit", SixelLimit, {}, {}},
      {"sixel limit refused", "\x1b[?2;3;0S", {}, {}},
      {"cell size", CellSize, {}, {}},
      {"all four in a row", AllAnswers, {}, {}},
      {"an answer then a key", Attributes + "x", {}, {'x'}},
      {"an answer then Esc", KittyAnswer + "\x1b", {}, {27}},
      {"a key then an answer", "x" + KittyAnswer, {}, {'x'}},
      {"an arrow among answers", KittyAnswer + "\x1b[A" + CellSize, {}, {0, 72}},
      {"Enter, answers, Enter", "\r" + AllAnswers + "\r", {}, {13, 13}},
      {"kitty answer cut by the end", "\x1b_Gi=31;OK", {}, {}},
      {"kitty answer cut before its backslash", "\x1b_Gi=31;OK\x1b", {}, {}},
      {"attributes cut by the end", "\x1b[?63;1", {}, {}},
      {"kitty answer in three reads", KittyAnswer + "q", {{3, 25}, {11, 29}}, {'q'}},
      {"attributes in two reads", Attributes + "q", {{5, 25}}, {'q'}},
      {"cell size in two reads", CellSize + "q", {{2, 29}}, {'q'}},
      {"an ESC in a command starts a key", "\x1b_Gi\x1b[A", {}, {0, 72}},
      // Neighbours that stay keys.
      {"ESC _ alone", "\x1b_", {}, {27, '_'}},
      {"Ctrl-PgDn", "\x1b[6;5~", {}, {0, 81}},
      {"F4 with Shift", "\x1b[1;2S", {}, {0, 62}},
      {"cell-size-like sequence without parameters", "\x1b[6t", {}, {0, 0xff}},
      {"a sequence cut by the end", "\x1b[6;16", {}, {27}},
  };
  for (const LateAnswerCase& c : cases) {
    for (bool polled : {true, false}) {
      pc::ScriptedMachine machine({}, c.input);
      machine.PausesBefore = c.pauses;
      std::vector<int> keys;
      bool waitingAfter = true;
      RunOn(machine, [&] {
        if (polled) {
          while (pc::KeyWaiting()) keys.push_back(pc::ReadKey());
        } else {
          for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(pc::ReadKey());
        }
        waitingAfter = pc::KeyWaiting();
      });
      const std::string name = std::string(c.name) + (polled ? ", polled" : ", read");
      EXPECT_EQ(keys, c.keys) << name;
      EXPECT_FALSE(waitingAfter) << name;
      EXPECT_EQ(machine.UnreadKeys(), "") << name;
    }
  }
}

// The end of input after an answer (or inside one) is still the end: a line
// read gives what was typed, a number read 0, a key read Esc.
TEST(Keyboard, EndOfInputAfterAnAnswerIsTheEnd) {
  pc::ScriptedMachine lines({}, "4" + KittyAnswer + "2" + CellSize + "\r" + AllAnswers);
  std::string line;
  std::int16_t number = -1;
  int key = -1;
  RunOn(lines, [&] {
    line = pc::ReadLine();
    number = pc::ReadNumber();
    key = pc::ReadKey();
  });
  EXPECT_EQ(line, "42");
  EXPECT_EQ(number, 0);
  EXPECT_EQ(key, 27);
}

// An ESC waits 30 ms for the rest of its sequence, as before answers were
// dropped: a pause as long still makes an arrow, a longer one Esc and letters.
TEST(Keyboard, SequenceWaitsThirtyMs) {
  const std::vector<LateAnswerCase> cases = {
      {"pause of 30 ms", "\x1b[A", {{1, 30}}, {0, 72}},
      {"pause of 31 ms", "\x1b[A", {{1, 31}}, {27, '[', 'A'}},
      {"pause of 30 ms in a sequence", "\x1b[1;5A", {{3, 30}}, {0, 72}},
  };
  for (const LateAnswerCase& c : cases) {
    pc::ScriptedMachine machine({}, c.input);
    machine.PausesBefore = c.pauses;
    std::vector<int> keys;
    RunOn(machine, [&] {
      for (std::size_t i = 0; i < c.keys.size(); ++i) keys.push_back(pc::ReadKey());
    });
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(machine.UnreadKeys(), "") << c.name;
  }
}

// A pause over a picture is ended by a key, not by an answer: after one the
// rest of the time is waited for a key, and a key that comes later is read.
TEST(Keyboard, PauseGoesOnPastAnAnswer) {
  struct Case {
    const char* name;
    std::string input;
    std::map<std::size_t, std::uint32_t> pauses;
    bool keyEnded;  // PauseUnlessKey(1000)
    int next;       // the key read then
  };
  const std::size_t x = AllAnswers.size();  // where the key is
  const std::vector<Case> cases = {
      {"answers waiting", AllAnswers, {}, false, 27},
      {"answers in the pause", AllAnswers, {{0, 100}}, false, 27},
      {"answers, then a key in the pause", AllAnswers + "x", {{0, 100}, {x, 400}}, true, 'x'},
      {"answers, then a key after it", AllAnswers + "x", {{0, 100}, {x, 1500}}, false, 'x'},
      {"a key, then answers", "x" + AllAnswers, {}, true, 'x'},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, c.input);
    machine.PausesBefore = c.pauses;
    machine.ClockStep = std::chrono::milliseconds(1);
    bool keyEnded = !c.keyEnded;
    int next = -1;
    RunOn(machine, [&] {
      keyEnded = pc::PauseUnlessKey(1000);
      next = pc::ReadKey();
    });
    EXPECT_EQ(keyEnded, c.keyEnded) << c.name;
    EXPECT_EQ(next, c.next) << c.name;
  }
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
