// The display modes behind MakeDisplay, for the files that implement them
// and for their tests.
#pragma once

#include <functional>
#include <memory>
#include <string_view>

#include "platform/real/display.h"

namespace pc {

// Shows nothing, has no sound and no keys.
std::unique_ptr<Display> MakeNoDisplay();

// Where the terminal picture goes and how big the terminal is, so that the
// picture can be drawn into a string for a test.
struct TerminalSize {
  int Columns = 80;
  int Rows = 24;
};
struct TerminalPort {
  std::function<void(std::string_view)> Write;  // one call per frame
  std::function<TerminalSize()> Size;
};
// The real terminal: standard output and its window size.
TerminalPort StandardOutputPort();
std::unique_ptr<Display> MakeTerminalDisplay(TerminalPort port);

// A window, opened when a graphics mode is first entered. When no window
// can be opened then, the fallback display takes over.
std::unique_ptr<Display> MakeWindowDisplay(std::unique_ptr<Display> fallback);

}  // namespace pc
