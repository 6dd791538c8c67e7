// The display modes behind MakeDisplay, for the files that implement them
// and for their tests.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/real/display.h"
#include "platform/real/terminal_probe.h"

namespace pc {

// Shows nothing, has no sound and no keys.
std::unique_ptr<Display> MakeNoDisplay();

// Where the terminal picture goes, how big the terminal is and what it can
// show, so that the picture can be drawn into a string for a test.
struct TerminalSize {
  int Columns = 80;
  int Rows = 24;
  int PixelWidth = 0;  // of the whole text area, 0 when unknown
  int PixelHeight = 0;
  bool operator==(const TerminalSize&) const = default;
};
struct TerminalPort {
  std::function<void(std::string_view)> Write;  // one call per frame
  std::function<TerminalSize()> Size;
  // Asks the terminal what it can show; empty when there is nobody to ask.
  std::function<TerminalAnswers()> Ask;
  std::function<TerminalHints()> Hints;
  // True when the main screen's cursor stands at the start of a line the
  // console left empty; empty when nobody knows.
  std::function<bool()> AtLineStart = nullptr;
};
// The real terminal: standard output, its window size, its answers.
TerminalPort StandardOutputPort();
// kind Auto asks the port; with nobody to ask it is half blocks.
std::unique_ptr<Display> MakeTerminalDisplay(
    TerminalPort port, TerminalPictureKind kind = TerminalPictureKind::HalfBlocks);

// A window, opened when a graphics mode is first entered. When no window
// can be opened then, the fallback display takes over.
std::unique_ptr<Display> MakeWindowDisplay(std::unique_ptr<Display> fallback);

}  // namespace pc
