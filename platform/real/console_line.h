// Where the console left the main screen's cursor: at the start of an
// empty line once what it wrote last ended a line (and before it wrote
// anything, after the shell's command line).
#pragma once

#include <string_view>

namespace pc {

void NoteConsoleWritten(std::string_view bytes);
bool ConsoleAtLineStart();

}  // namespace pc
