/*
 * Sorts a program's argument words into names, which are returned, and options, which set a bool
 * of the caller's through the pointer in the matching flag entry. The words are taken from left to
 * right, and a request for help or the version, or an unknown option, ends the process at the word
 * where it is met. The help is put together from fixed text blocks and the program's own
 * description, and programs that show pictures get additional parts.
 */
#include "platform/real/command_line.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/pc.h"

namespace pc {
namespace {

// ReadOption matches these options itself and they have no entry in the flag table, so this text
// has to be kept in step with it by hand.
constexpr std::string_view CommonOptions =
    "  -h, --help        this help\n"
    "      --version     the program's version\n"
    "  --                the end of the options: what follows is a name even when it\n"
    "                    begins with \"-\"\n";

constexpr std::string_view PictureSettings =
    "  PC_DISPLAY=window|terminal|none   how the screen is shown (unset: a window\n"
    "                    when one opens, else the terminal when it shows colour,\n"
    "                    else none)\n"
    "  PC_TERMINAL=auto|kitty|iterm|sixel|symbols|halfblocks   the picture on a\n"
    "                    terminal (default auto: kitty, iterm or sixel when the\n"
    "                    terminal shows them, else symbols; halfblocks when\n"
    "                    standard output is no terminal)\n"
    "  PC_CAPTURE=FILE.png   the screen is written there whenever the program\n"
    "                    leaves it (the folder must exist)\n";

constexpr std::string_view HeapSetting =
    "  PC_HEAP=BYTES     the memory the program may use (default 524288)\n";

constexpr std::string_view VersionsSetting =
    "  GIF_VERSIONS=87a,89a   the GIF versions the program opens, a comma list of\n"
    "                    87a and 89a (default 87a)\n";

constexpr std::string_view RefusedSetting =
    "  A value a setting does not take is one line on standard error, exit code 2.\n";

// Read from the environment, never set by the programs: what chooses the
// display and the terminal picture.
constexpr std::string_view PictureEnvironment =
    "Also read:\n"
    "  DISPLAY, WAYLAND_DISPLAY   a desktop, where the window is tried first\n"
    "  TERM, NO_COLOR    whether the terminal shows colour (not with TERM unset,\n"
    "                    dumb or vt100-like, nor with NO_COLOR set)\n"
    "  TMUX              a multiplexer, which passes on no terminal images\n"
    "  SDL_VIDEODRIVER   an offscreen or dummy driver counts as a window only when\n"
    "                    named there\n";

// The numbers repeat ExitBadSetting and the Error constants of pc.h as plain text; a change there
// has to be made here too.
constexpr std::string_view SharedExitCodes =
    "  2    an unknown option, or a setting the program cannot use\n"
    "  100, 101, 106, 203   a run-time error, \"Runtime error N at PLACE.\": read\n"
    "       past the end of a file, write failed, not a number, out of memory\n";

// Writes by length, since a string_view need not end in a zero byte. No newline is added, so each
// block has to bring its own.
void Print(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

[[noreturn]] void PrintHelp(const ProgramInfo& info, std::span<const ProgramFlag> flags) {
  Print(info.Usage);
  Print("Options:\n");
  for (const ProgramFlag& flag : flags) {
    // The fixed part takes 8 columns and the padded name 12, so the help starts at column 20 like
    // the texts above. A name of 12 or more characters leaves no gap before it.
    std::printf("  -%c, --%-12.*s%.*s\n", flag.Short, static_cast<int>(flag.Long.size()),
                flag.Long.data(), static_cast<int>(flag.Help.size()), flag.Help.data());
  }
  Print(CommonOptions);
  Print("Settings (environment):\n");
  if (info.ShowsPictures) Print(PictureSettings);
  Print(HeapSetting);
  Print(VersionsSetting);
  Print(RefusedSetting);
  Print(info.ShowsPictures ? PictureEnvironment
                           : "  No other setting is read: the program shows no picture.\n");
  Print("Exit codes:\n");
  Print(info.OwnExitCodes);
  Print(SharedExitCodes);
  Print(info.ShowsPictures ? "  128+N  ended by signal N (130: Ctrl-C, or the window closed)\n"
                           : "  128+N  ended by signal N (130: Ctrl-C)\n");
  std::fflush(stdout);
  std::exit(0);
}

[[noreturn]] void PrintVersion(const ProgramInfo& info) {
  std::printf("%.*s %s\n", static_cast<int>(info.Name.size()), info.Name.data(),
              GIF87SUITE_VERSION);
  std::fflush(stdout);
  std::exit(0);
}

// Callers search by one key and pass 0 or an empty name for the other. The guards keep that blank
// key from matching an entry that lacks a short or long name. With duplicates the first entry
// wins.
const ProgramFlag* FindFlag(std::span<const ProgramFlag> flags, char shortName,
                            std::string_view longName) {
  for (const ProgramFlag& flag : flags) {
    if (shortName != 0 && flag.Short == shortName) return &flag;
    if (!longName.empty() && flag.Long == longName) return &flag;
  }
  return nullptr;
}

[[noreturn]] void UnknownOption(const ProgramInfo& info, std::string_view word) {
  RefuseOptions(info, "unknown option " + std::string(word));
}

// One word that starts with "-": a long option, or one or more short flags.
void ReadOption(const ProgramInfo& info, std::span<const ProgramFlag> flags,
                std::string_view word) {
  // Only the whole word counts here: an h within a group such as -qh is looked up among the flags
  // instead.
  if (word == "-h" || word == "--help") PrintHelp(info, flags);
  if (word == "--version") PrintVersion(info);
  if (word.starts_with("--")) {
    // The rest of the word must equal a flag's long name exactly; abbreviations and "=value"
    // endings find nothing.
    const ProgramFlag* flag = FindFlag(flags, 0, word.substr(2));
    if (flag == nullptr) UnknownOption(info, word);
    *flag->Set = true;
    return;
  }
  for (char c : word.substr(1)) {
    const ProgramFlag* flag = FindFlag(flags, c, {});
    // The message names the whole group, not the letter that failed.
    if (flag == nullptr) UnknownOption(info, word);
    *flag->Set = true;
  }
}

}  // namespace

// Options and names may be mixed: with a flag q, the words -q a.gif -- -b set that flag and return
// a.gif and -b.
std::vector<std::string> ReadCommandLine(int argc, char** argv, const ProgramInfo& info,
                                         std::span<const ProgramFlag> flags) {
  std::vector<std::string> words;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view word = argv[i];
    // The size test comes before word[0], so an empty argument is kept as a name without its first
    // character being read. A second "--" is a name too, because optionsEnded is tested first.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      words.emplace_back(word);  // "-" alone is a name too
    } else if (word == "--") {
      optionsEnded = true;
    } else {
      ReadOption(info, flags, word);
    }
  }
  return words;
}

// Leaves through std::exit, which does not unwind the stack: destructors of the callers' local
// objects do not run.
void RefuseOptions(const ProgramInfo& info, std::string_view why) {
  std::fprintf(stderr, "%.*s: %.*s (%.*s --help shows the options)\n",
               static_cast<int>(info.Name.size()), info.Name.data(), static_cast<int>(why.size()),
               why.data(), static_cast<int>(info.Name.size()), info.Name.data());
  std::exit(ExitBadSetting);
}

}  // namespace pc
