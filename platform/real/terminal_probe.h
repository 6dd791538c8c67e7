// Finding out what the terminal can show: what the environment names it,
// and what it answers to a few queries (device attributes, cell size in
// pixels, the largest sixel image, a kitty graphics query), asked once with
// a short timeout.
#pragma once

#include <string>
#include <string_view>

#include "platform/real/terminal_picture.h"

namespace pc {

struct TerminalAnswers {
  bool Answered = false;              // the device attributes came back
  bool Sixel = false;                 // ... naming sixel graphics
  bool Kitty = false;                 // the kitty graphics query was accepted
  int CellWidth = 0, CellHeight = 0;  // pixels, 0 when not told
  PixelSize SixelLimit;               // the sixel graphics geometry, 0 x 0 when not told
  std::string Keys;                   // bytes that were no answer: keys typed meanwhile
};

// The queries, the device attributes last: every terminal answers that one,
// and in order, so its answer ends the wait. Answers that come after the
// wait are dropped by the keyboard (services/keyboard.cpp), which knows
// these four: a new query needs its answer dropped there too. Inside a
// multiplexer the kitty query is left out.
std::string TerminalQueries(bool multiplexer);
// TMUX set, or TERM naming screen or tmux.
bool InsideMultiplexer();
TerminalAnswers ParseTerminalAnswers(std::string_view bytes);

// What the environment (TERM, TERM_PROGRAM, ...) says the terminal speaks.
struct TerminalHints {
  bool Kitty = false, Iterm = false, Sixel = false;
  bool Multiplexer = false;  // InsideMultiplexer(): images do not get through
};
TerminalHints TerminalNamedByEnvironment();

// The picture for auto: what the terminal answered wins; the environment's
// word counts when it did not answer at all.
TerminalPictureKind ChooseTerminalPicture(const TerminalHints& hints,
                                          const TerminalAnswers& answers);

// Asks the terminal on standard output, waiting at most timeoutMs for its
// answer. Keys are kept only when standard input is that terminal.
TerminalAnswers AskTerminal(int timeoutMs);

}  // namespace pc
