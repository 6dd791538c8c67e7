// Console output and line and number input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/scripted_run.h"

namespace {

using platformtest::RunOn;

// The width is a minimum: 42 at width 5 gets three spaces in front, while 123456 at width 5 still
// prints its six digits. The sign counts towards the width, so -7 at width 6 gets four spaces.
TEST(Console, WriteNumberPadsOnTheLeftAndNeverCuts) {
  struct Case {
    std::int32_t value;
    int width;
    std::string text;
  };
  const std::vector<Case> cases = {
      {0, 0, "0"},
      {42, 5, "   42"},
      {-7, 6, "    -7"},
      {65535, 5, "65535"},
      {123456, 5, "123456"},
      {-2147483647 - 1, 10, "-2147483648"},
      {2147483647, 10, "2147483647"},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, "");
    RunOn(machine, [&] { pc::WriteNumber(c.value, c.width); });
    EXPECT_EQ(machine.Output, c.text) << c.value << " width " << c.width;
  }
}

TEST(Console, TextCharsAndLineEnds) {
  pc::ScriptedMachine machine({}, "");
  RunOn(machine, [] {
    pc::WriteText("Name: ");
    pc::WriteChar('x');
    pc::EndLine();
  });
  EXPECT_EQ(machine.Output, "Name: x\n");
}

// Each case reads two lines, so that the second read shows what the first one left in the input:
// the next line, or nothing, which gives an empty line.
TEST(Console, ReadLine) {
  struct Case {
    const char* name;
    std::string input;
    bool terminal;
    std::vector<std::string> lines;  // two reads
    std::string echo;
  };
  // This is 45 characters over the limit of 255. The excess must go with its line, since the
  // second read has to give z and not the remaining a's.
  const std::string longLine(300, 'a');
  const std::vector<Case> cases = {
      {"LF and CR LF", "one\ntwo\r\n", false, {"one", "two"}, ""},
      {"end of input gives empty lines", "", false, {"", ""}, ""},
      {"last line without Enter", "last", false, {"last", ""}, ""},
      {"arrows are dropped", "a\x1b[Db\n", false, {"ab", ""}, ""},
      {"kept up to 255", longLine + "\nz\n", false, {longLine.substr(0, 255), "z"}, ""},
      {"echoed on a terminal", "hi\r", true, {"hi", ""}, "hi\n"},
      {"Backspace and DEL edit on a terminal",
       "abc\x7f\x08x\r",
       true,
       {"ax", ""},
       "abc\b \b\b \bx\n"},
      {"Backspace on an empty line", "\x7fq\r", true, {"q", ""}, "q\n"},
      {"a multibyte character is one", "\xc3\xa9\x7fz\r", true, {"z", ""}, "\xc3\xa9\b \bz\n"},
      {"no editing from a pipe", "ab\x7f\n", false, {"ab\x7f", ""}, ""},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, c.input);
    // On a terminal the input is echoed and edited: abc, DEL, Backspace, x erases twice, printing
    // backspace, space, backspace each time, and leaves ax. From a pipe a DEL byte stays in the
    // line.
    machine.Terminal = c.terminal;
    std::vector<std::string> lines;
    RunOn(machine, [&] {
      lines.push_back(pc::ReadLine());
      lines.push_back(pc::ReadLine());
    });
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(machine.Output, c.echo) << c.name;
  }
}

TEST(Console, ReadNumber) {
  struct Case {
    std::string input;
    int code;          // exit code of the run
    int value;         // when code is 0
    std::string next;  // the line read after the number
  };
  // The accepted range is that of a signed 16-bit integer: 32767 and -32768 pass, one step further
  // is error 106. White space or the end of the input must follow the digits, so 12abc fails,
  // while "12 and the rest" gives 12 and loses the remainder of its line.
  const std::vector<Case> cases = {
      {"42\nrest\n", 0, 42, "rest"},
      {"   \n\n  -17  \nx\n", 0, -17, "x"},
      {"+5\n", 0, 5, ""},
      {"12 and the rest\nnext\n", 0, 12, "next"},
      {"32767\n", 0, 32767, ""},
      {"-32768\n", 0, -32768, ""},
      {"9\tx\n", 0, 9, ""},
      {"7", 0, 7, ""},
      {"32768\n", 106, 0, ""},
      {"-32769\n", 106, 0, ""},
      {"99999999999\n", 106, 0, ""},
      {"abc\n", 106, 0, ""},
      {"-\n", 106, 0, ""},
      {"12abc\n", 106, 0, ""},
      // The end of the input reads as 0.
      {"", 0, 0, ""},
      {"  \n\n", 0, 0, ""},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, c.input);
    int value = 0;
    std::string next;
    int code = RunOn(machine, [&] {
      value = pc::ReadNumber();
      next = pc::ReadLine();
    });
    EXPECT_EQ(code, c.code) << c.input;
    // A failed read ends the run inside ReadNumber, before value and next are assigned, so only
    // the code and the message are compared then.
    if (c.code == 0) {
      EXPECT_EQ(value, c.value) << c.input;
      EXPECT_EQ(next, c.next) << c.input;
    } else {
      EXPECT_EQ(machine.Output, "Runtime error " + std::to_string(c.code) + " at ReadNumber.\n")
          << c.input;
    }
  }
}

// The prompt leaves the output in the middle of a line, so a line end must come before the
// message. With nothing printed before, as in the ReadNumber cases, the message has none.
TEST(Console, ErrorLineStandsOnALineOfItsOwn) {
  pc::ScriptedMachine machine({}, "x");
  int code = RunOn(machine, [] {
    pc::WriteText("Number? ");
    pc::ReadNumber();
  });
  EXPECT_EQ(code, 106);
  EXPECT_EQ(machine.Output, "Number? \nRuntime error 106 at ReadNumber.\n");
}

// The words typed before Enter are dropped with it, so the next read starts at the second line.
TEST(Console, WaitForEnterDropsOneLine) {
  pc::ScriptedMachine machine({}, "ignored words\nkept\n");
  std::string after;
  RunOn(machine, [&] {
    pc::WaitForEnter();
    after = pc::ReadLine();
  });
  EXPECT_EQ(after, "kept");
}

}  // namespace
