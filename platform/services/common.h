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

// Video state handling (video.cpp).
void ResetVideo();          // Text mode, memory cleared: called by Run at start
void LeaveGraphicsAtEnd();  // capture when still in graphics: called by Run at the end
void RefreshIfDue();        // redraw when a refresh is due (about 30 per second)

// Heap (heap.cpp).
void ResetHeap(std::uint32_t size);
void ReleaseHeap();

// Files (files.cpp): the open files of the run, closed by Run at the end.
// Returns false when buffered output of some file could not be written.
bool CloseAllFiles();

// Console (console.cpp).
void ResetConsole();
// Writes the runtime error line, on a line of its own.
void WriteErrorLine(const std::string& line);

// Keyboard (keyboard.cpp): the decoder of the input bytes into PC keys.
void ResetKeyboard();
// One decoded input event for line reads: a character, an extended key
// (arrows, function keys: dropped by line reads), or the end of input.
struct KeyEvent {
  enum Kind { Char, Extended, End } kind;
  std::uint8_t code;
};
KeyEvent NextKeyEvent();

}  // namespace pc::detail
