/*
 * Switches standard input between its starting mode and a key mode derived from it; the
 * constructor reads the first and builds the second, and Restore and Reenter move between them.
 */
#include "platform/real/terminal_mode.h"

#include <unistd.h>

namespace pc {

TerminalKeyMode::TerminalKeyMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &original_) != 0) return;
  saved_ = true;
  keys_ = original_;
  keys_.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C is SIGINT
  keys_.c_cc[VMIN] = 1;
  keys_.c_cc[VTIME] = 0;
  changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys_) == 0;
}

void TerminalKeyMode::Reenter() {
  if (saved_) changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys_) == 0;
}

void TerminalKeyMode::Restore() {
  if (!changed_) return;
  // TCSADRAIN lets output already written reach the terminal before the mode changes.
  tcsetattr(STDIN_FILENO, TCSADRAIN, &original_);
  changed_ = false;
}

}  // namespace pc
