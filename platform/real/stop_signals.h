// Ctrl-C, SIGTERM and SIGHUP: the first one asks the program to stop (it
// unwinds and cleans up), a second one while the first is pending restores
// the terminal at once and exits.
#pragma once

#include <termios.h>

namespace pc::stopsignals {

// Installs the handlers. saved: the terminal mode to put back on an
// emergency exit (nullptr when standard input is no terminal).
void Install(const termios* saved, bool stdoutIsTerminal);
void Uninstall();

// 0, or 128 + the number of the first signal that arrived.
int Pending();

// Readable once a signal arrived: poll it with the input to wake up.
int WakeFd();
void DrainWake();

// A created file written under a temporary name (nullptr: none now): an
// emergency exit removes it, so that a stopped program leaves no such file.
void SetTemporaryFile(const char* path);

// Ctrl-Z (SIGTSTP), SIGCONT and SIGWINCH, installed with the stop signals:
// each is only noted (and wakes WakeFd), and the program serves it in its
// next wait. Take* reads and clears each note.
bool TakeSuspend();
bool TakeContinued();
bool TakeResized();
// Stops the program as SIGTSTP does by default, after the terminal has been
// given back; returns once it is continued.
void StopUntilContinued();

// The terminal picture may be on the alternate screen: an emergency exit
// leaves it.
void SetGraphicsShown(bool shown);

}  // namespace pc::stopsignals
