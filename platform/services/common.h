// The common layer's internals, shared by its files (not for programs).
#pragma once

#include <string>

#include "platform/machine.h"

namespace pc::detail {

// The machine installed by Run.
Machine& CurrentMachine();

// Throws ProgramEnd when the machine reports a pending stop (Ctrl-C, a
// signal, a closed window). Cheap; called from every wait and refresh.
void CheckStop();

// A service whose state belongs to one run declares one of these at
// namespace scope, beside that state: Run calls every declared start, with
// the machine it runs on, before the program's flow begins. (The ends have an
// order and results of their own, the capture and the files' last writes, so
// Run calls them by name.)
class RunStart {
 public:
  explicit RunStart(void (*start)(Machine& machine));
};
void StartServices(Machine& machine);  // Run only

// Video state handling (video.cpp).
void ResetVideo();          // Text mode, memory cleared: at the start of each run
void LeaveGraphicsAtEnd();  // capture when still in graphics: called by Run at the end
void RefreshIfDue();        // redraw when a refresh is due (about 30 per second)

// Heap (heap.cpp).
void ReleaseHeap();

// Files (files.cpp): the open files of the run, closed by Run at the end;
// a created file the program did not close is discarded.
void CloseAllFiles();

// Console (console.cpp).
// Writes the runtime error line, on a line of its own.
void WriteErrorLine(const std::string& line);
// The end of a held console (HoldConsole): its text written when the run
// failed, dropped otherwise; later text is written as it comes.
void ReleaseConsole(bool failed);

// Keyboard (keyboard.cpp): the decoder of the input bytes into PC keys.
// One decoded input event for line reads: a character, an extended key
// (arrows, function keys: dropped by line reads), or the end of input.
struct KeyEvent {
  enum Kind { Char, Extended, End } kind;
  std::uint8_t code;
};
KeyEvent NextKeyEvent();

}  // namespace pc::detail
