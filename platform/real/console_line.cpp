/*
 * Remembers whether the last non-empty write reported ended in a newline.
 */
#include "platform/real/console_line.h"

namespace pc {
namespace {

bool atLineStart = true;

}  // namespace

void NoteConsoleWritten(std::string_view bytes) {
  // back() is undefined on an empty view.
  if (!bytes.empty()) atLineStart = bytes.back() == '\n';
}

bool ConsoleAtLineStart() {
  return atLineStart;
}

}  // namespace pc
