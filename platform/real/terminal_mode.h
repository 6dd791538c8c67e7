// Standard input as a keyboard: on a terminal, keys arrive one by one and
// are not echoed; Ctrl-C still raises SIGINT. The mode at the start comes
// back when this goes (or at Restore).
#pragma once

#include <termios.h>

namespace pc {

class TerminalKeyMode {
 public:
  TerminalKeyMode();  // does nothing when standard input is no terminal
  ~TerminalKeyMode() { Restore(); }
  TerminalKeyMode(const TerminalKeyMode&) = delete;
  TerminalKeyMode& operator=(const TerminalKeyMode&) = delete;

  void Restore();
  // Key mode again, after Restore or after a shell changed the modes while
  // the program was stopped.
  void Reenter();
  // The mode at the start; nullptr when standard input is no terminal.
  const termios* Saved() const { return saved_ ? &original_ : nullptr; }

 private:
  termios original_{};
  termios keys_{};
  bool saved_ = false;
  bool changed_ = false;
};

}  // namespace pc
