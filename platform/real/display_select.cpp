// Choosing the display from PC_DISPLAY, and the terminal picture from
// PC_TERMINAL.
#include <cstdlib>
#include <string_view>

#include "platform/real/display_modes.h"

namespace pc {
namespace {

bool GraphicalSessionNamed() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x != nullptr && *x != '\0') || (wayland != nullptr && *wayland != '\0');
}

// PC_TERMINAL was checked with the other settings.
std::unique_ptr<Display> TerminalDisplay() {
  const char* setting = std::getenv("PC_TERMINAL");
  const auto kind = TerminalPictureNamed(setting ? setting : "");
  return MakeTerminalDisplay(StandardOutputPort(), kind.value_or(TerminalPictureKind::Auto));
}

// A terminal that shows no colour gets no picture unless one is asked for:
// TERM unset, dumb or a plain video terminal, or NO_COLOR set.
bool TerminalShowsColour() {
  const char* noColour = std::getenv("NO_COLOR");
  if (noColour != nullptr && *noColour != '\0') return false;
  const char* term = std::getenv("TERM");
  if (term == nullptr) return false;
  const std::string_view name = term;
  return !(name.empty() || name == "dumb" || name == "unknown" || name.starts_with("vt1") ||
           name.starts_with("vt2"));
}

std::unique_ptr<Display> TextFallback(bool stdoutIsTerminal) {
  if (stdoutIsTerminal && TerminalShowsColour()) return TerminalDisplay();
  return MakeNoDisplay();
}

}  // namespace

std::unique_ptr<Display> MakeDisplay(std::string_view setting, bool stdoutIsTerminal) {
  if (setting == "none") return MakeNoDisplay();
  if (setting == "terminal") return TerminalDisplay();
  if (setting == "window") return MakeWindowDisplay(TextFallback(stdoutIsTerminal));
  // Unset or empty: a window when a graphical session is there (the window
  // display falls back by itself when SDL cannot open one), else the
  // terminal when output goes to one that shows colour.
  if (GraphicalSessionNamed()) return MakeWindowDisplay(TextFallback(stdoutIsTerminal));
  return TextFallback(stdoutIsTerminal);
}

}  // namespace pc
