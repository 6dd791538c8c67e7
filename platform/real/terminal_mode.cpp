#include "platform/real/terminal_mode.h"

#include <unistd.h>

namespace pc {

TerminalKeyMode::TerminalKeyMode() {
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &original_) != 0) return;
  saved_ = true;
  termios keys = original_;
  keys.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));  // ISIG stays: Ctrl-C is SIGINT
  keys.c_cc[VMIN] = 1;
  keys.c_cc[VTIME] = 0;
  changed_ = tcsetattr(STDIN_FILENO, TCSANOW, &keys) == 0;
}

void TerminalKeyMode::Restore() {
  if (!changed_) return;
  tcsetattr(STDIN_FILENO, TCSADRAIN, &original_);
  changed_ = false;
}

}  // namespace pc
