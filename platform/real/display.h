// One way of showing the PC's screen on Linux (PC_DISPLAY): a window, the
// terminal, or nothing. The real machine owns one and forwards to it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/pc.h"

namespace pc {

class Display {
 public:
  virtual ~Display() = default;
  // The video mode changed (text <-> graphics); the display shows or hides
  // the picture accordingly.
  virtual void ModeChanged(const VideoState& video) = 0;
  // Show the video memory as it stands now.
  virtual void Refresh(const VideoState& video) = 0;
  // Start (hz > 0) or stop (0) the tone. Returns false when this display has
  // no sound device; the caller then rings the terminal bell at the start.
  virtual bool Tone(std::uint16_t hz) = 0;
  // Appends the keys typed into the display (as the terminal's byte
  // sequences: ESC [ A for Up, CR for Enter ...) to keys; sets closed when
  // the user closed the window. Never waits.
  virtual void PollEvents(std::string& keys, bool& closed) = 0;
  // True when PollEvents can ever deliver anything (a window).
  virtual bool HasInput() const = 0;
  // False when a graphics mode is shown nowhere (PC_DISPLAY=none): waiting
  // over a picture then only delays the run.
  virtual bool ShowsPicture() const { return true; }
  // The title of a window, when the display has one.
  virtual void NamePicture(std::string_view) {}
  // Everything back as it was: window closed, alternate screen left.
  virtual void Restore() = 0;
  // The program stops for a while (Ctrl-Z): a picture in the terminal is
  // left the way Restore leaves it, to come back at EnterAndRedraw.
  virtual void LeavePicture() {}
  // Back from a stop, or the terminal changed size: a picture that was
  // shown is shown again, fitted to the terminal and drawn afresh.
  virtual void EnterAndRedraw(const VideoState&) {}
};

// The display PC_DISPLAY asks for ("window", "terminal", "none"); unset or
// empty: a window when one can be opened, else the terminal when standard
// output is a terminal, else none.
std::unique_ptr<Display> MakeDisplay(std::string_view setting, bool stdoutIsTerminal);

}  // namespace pc
