// The text console: text and numbers out, lines and numbers in.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/services/common.h"

namespace pc {
namespace {

// Line reads keep at most this many characters, as the PC's strings do.
constexpr std::size_t MaxLine = 255;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t Delete = 127;

// The cursor is at the start of a line (the error line needs one of its own).
bool atLineStart = true;
// HoldConsole: the text is kept here rather than written.
bool holding = false;
std::string held;
const detail::RunStart consoleStart{[](Machine&) {
  atLineStart = true;
  holding = false;
  held.clear();
}};

void Put(std::string_view text) {
  if (text.empty()) return;
  if (holding) {
    held.append(text);
  } else {
    detail::CurrentMachine().ConsoleWrite(text);
  }
  atLineStart = text.back() == '\n';
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Reads one line; ended tells whether the input ended before an Enter.
std::string ReadConsoleLine(bool& ended) {
  const bool terminal = detail::CurrentMachine().InputIsTerminal();
  // Nothing typed is echoed onto a picture on the screen.
  const bool echo = terminal && Video().Mode == VideoMode::Text;
  std::string line;
  ended = false;
  for (;;) {
    detail::KeyEvent event = detail::NextKeyEvent();
    if (event.kind == detail::KeyEvent::End) {
      ended = true;
      return line;
    }
    if (event.kind == detail::KeyEvent::Extended) continue;  // arrows and the like
    const std::uint8_t c = event.code;
    if (c == KeyEnter) {
      if (echo) Put("\n");
      return line;
    }
    if (!terminal) {
      if (line.size() < MaxLine) line.push_back(static_cast<char>(c));
      continue;
    }
    if (c == Backspace || c == Delete) {
      if (line.empty()) continue;
      // One character back, a UTF-8 sequence as a whole.
      while (line.size() > 1 && (static_cast<std::uint8_t>(line.back()) & 0xc0) == 0x80)
        line.pop_back();
      line.pop_back();
      if (echo) Put("\b \b");
      continue;
    }
    if (c < 0x20 && c != '\t') continue;  // Esc and other control keys edit nothing
    if (line.size() >= MaxLine) continue;
    line.push_back(static_cast<char>(c));
    if (echo) Put(std::string_view(line).substr(line.size() - 1));
  }
}

// The number at the start of text (after blanks): optional sign, decimal
// digits, ended by a blank or the end of the line.
bool ParseNumber(const std::string& text, std::int16_t& value) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  std::int32_t magnitude = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    magnitude = magnitude * 10 + (text[i] - '0');
    if (magnitude > 32768) return false;
  }
  if (digits == 0) return false;
  if (i < text.size() && !IsBlank(text[i])) return false;
  if (!negative && magnitude > 32767) return false;
  value = static_cast<std::int16_t>(negative ? -magnitude : magnitude);
  return true;
}

}  // namespace

namespace detail {

void ReleaseConsole(bool failed) {
  holding = false;
  if (failed) Put(held);
  held.clear();
}

void WriteErrorLine(const std::string& line) {
  if (!atLineStart) Put("\n");
  Put(line + "\n");
}

}  // namespace detail

void WriteText(std::string_view text) {
  Put(text);
  detail::CheckStop();
}

void WriteChar(char c) {
  WriteText(std::string_view(&c, 1));
}

// Formatted in place, where the width allows: the programs print a number
// for every row.
void WriteNumber(std::int32_t value, int width) {
  std::array<char, 11> digits;  // -2147483648
  const char* end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  const std::size_t length = static_cast<std::size_t>(end - digits.data());
  const std::size_t pad =
      width > static_cast<int>(length) ? static_cast<std::size_t>(width) - length : 0;
  std::array<char, 32> text;
  if (pad + length > text.size()) {
    std::string padded(pad, ' ');
    padded.append(digits.data(), length);
    WriteText(padded);
    return;
  }
  std::fill_n(text.data(), pad, ' ');
  std::copy_n(digits.data(), length, text.data() + pad);
  WriteText(std::string_view(text.data(), pad + length));
}

void EndLine() {
  WriteText("\n");
}

void CloseConsoleOutput() {
  detail::CurrentMachine().ConsoleClose();
}

void HoldConsole() {
  holding = true;
  detail::CurrentMachine().ConsoleHeld();
}

void ConsoleToStandardError() {
  detail::CurrentMachine().ConsoleToErrors();
}

std::string ReadLine() {
  bool ended;
  return ReadConsoleLine(ended);
}

std::int16_t ReadNumber() {
  for (;;) {
    bool ended;
    std::string line = ReadConsoleLine(ended);
    bool blank = true;
    for (char c : line) blank = blank && IsBlank(c);
    if (blank) {
      // No number can come any more: a batch run goes on as if 0 was typed.
      if (ended) return 0;
      continue;
    }
    std::int16_t value;
    if (!ParseNumber(line, value)) RuntimeError(ErrorNotANumber, "ReadNumber");
    return value;
  }
}

void WaitForEnter() {
  ReadLine();
}

}  // namespace pc
