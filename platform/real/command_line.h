// A program's own options, read before its dialogue starts: -h/--help,
// --version, "--" (the end of the options, so that any file name still
// works) and the flags of the program. The words that are left are the
// program's arguments.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace pc {

struct ProgramFlag {
  char Short;             // 'q' for -q, 0 for none
  std::string_view Long;  // "quiet" for --quiet
  bool* Set;              // set to true when the flag is given
  std::string_view Help;  // one line for --help
};

struct ProgramInfo {
  std::string_view Name;  // as typed: "vindra"
  // The start of --help: the usage line and what the program does, each
  // line ended by "\n". The options, the settings and the exit codes follow.
  std::string_view Usage;
  // PC_DISPLAY, PC_TERMINAL and PC_CAPTURE belong to its settings, and the
  // environment that chooses the display is read.
  bool ShowsPictures;
  // The program's own lines of the exit codes: when it ends with 0 and when
  // with 1, each line ended by "\n". The codes every program shares follow.
  std::string_view OwnExitCodes;
};

// --help prints the help on standard output and exits with 0, --version the
// name and version the same way; an unknown option is one line on standard error and exit
// code 2. Returns the arguments.
std::vector<std::string> ReadCommandLine(int argc, char** argv, const ProgramInfo& info,
                                         std::span<const ProgramFlag> flags = {});

// A wrong use of the options found by the program itself: one line on
// standard error, exit code 2.
[[noreturn]] void RefuseOptions(const ProgramInfo& info, std::string_view why);

}  // namespace pc
