// The stop signals' handler and its self-pipe.
#include "platform/real/stop_signals.h"

#include "platform/real/write_all.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>

namespace pc::stopsignals {
namespace {

constexpr std::array<int, 3> StopSignals = {SIGINT, SIGTERM, SIGHUP};
constexpr std::array<int, 3> TerminalSignals = {SIGTSTP, SIGCONT, SIGWINCH};

// 0 until a stop signal arrives, then 128 plus its number, so SIGINT gives 130. The handler writes
// it while the program reads it, hence volatile sig_atomic_t.
volatile std::sig_atomic_t pending = 0;
volatile std::sig_atomic_t graphicsShown = 0;
// The path of the temporary file being written, when there is one.
char temporaryFile[PATH_MAX] = "";
volatile std::sig_atomic_t haveTemporaryFile = 0;
// Read end first; both are -1 when there is no pipe. Uninstall leaves it open, and the next
// Install uses it again.
int wakePipe[2] = {-1, -1};
termios savedTerminal{};
bool haveSavedTerminal = false;
bool stdoutTerminal = false;
std::array<struct sigaction, StopSignals.size()> previous{};
std::array<struct sigaction, TerminalSignals.size()> previousTerminal{};
volatile std::sig_atomic_t suspendAsked = 0;
volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
bool installed = false;

// Only async-signal-safe calls in here.
[[noreturn]] void EmergencyExit(int code) {
  if (haveTemporaryFile) unlink(temporaryFile);
  if (haveSavedTerminal) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
  if (stdoutTerminal) {
    // Cleared first: an image on the alternate screen goes with its text.
    static constexpr char LeaveAlternate[] = "\033[0m\033[2J\033[?1049l";
    static constexpr char ShowCursor[] = "\033[0m\033[?25h";
    if (graphicsShown) WriteAll(STDOUT_FILENO, LeaveAlternate, sizeof LeaveAlternate - 1);
    WriteAll(STDOUT_FILENO, ShowCursor, sizeof ShowCursor - 1);
  }
  // Not exit: atexit handlers, static destructors and stdio flushing are not async-signal-safe.
  _exit(code);
}

void Wake() {
  if (wakePipe[1] >= 0) {
    const char byte = 's';
    // The write end does not block, so a full pipe just loses this byte; the bytes already in it
    // keep WakeFd readable.
    [[maybe_unused]] ssize_t n = write(wakePipe[1], &byte, 1);
  }
}

void OnStopSignal(int signo) {
  // The write in Wake may change errno, and the interrupted code may be about to read its own
  // value.
  const int savedErrno = errno;
  if (pending != 0) EmergencyExit(128 + signo);
  pending = 128 + signo;
  Wake();
  errno = savedErrno;
}

void OnTerminalSignal(int signo) {
  const int savedErrno = errno;
  if (signo == SIGTSTP) suspendAsked = 1;
  if (signo == SIGCONT) continued = 1;
  if (signo == SIGWINCH) resized = 1;
  Wake();
  errno = savedErrno;
}

bool Take(volatile std::sig_atomic_t& note) {
  if (note == 0) return false;
  note = 0;
  return true;
}

}  // namespace

void Install(const termios* saved, bool stdoutIsTerminal) {
  // A second Install with no Uninstall between changes nothing, not even the saved mode; otherwise
  // previous would record these handlers as the ones to put back.
  if (installed) return;
  haveSavedTerminal = saved != nullptr;
  if (saved) savedTerminal = *saved;
  stdoutTerminal = stdoutIsTerminal;
  // Cleared before the handlers go in, so that a signal arriving right after sigaction is not
  // wiped out.
  pending = 0;
  graphicsShown = 0;
  if (wakePipe[0] < 0 && pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
    wakePipe[0] = wakePipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // Each stop signal holds back the others while the handler runs, so none can cut in between the
  // test of pending and its setting.
  for (int signo : StopSignals) sigaddset(&action.sa_mask, signo);
  action.sa_flags = 0;  // no restart: a blocking call returns and the stop is seen
  for (std::size_t i = 0; i < StopSignals.size(); ++i)
    sigaction(StopSignals[i], &action, &previous[i]);
  suspendAsked = 0;
  continued = 0;
  resized = 0;
  struct sigaction noted {};
  noted.sa_handler = OnTerminalSignal;
  sigemptyset(&noted.sa_mask);
  noted.sa_flags = 0;
  for (std::size_t i = 0; i < TerminalSignals.size(); ++i)
    sigaction(TerminalSignals[i], &noted, &previousTerminal[i]);
  installed = true;
}

// pending is kept, so Pending still answers afterwards, until the next Install clears it.
void Uninstall() {
  if (!installed) return;
  for (std::size_t i = 0; i < StopSignals.size(); ++i)
    sigaction(StopSignals[i], &previous[i], nullptr);
  for (std::size_t i = 0; i < TerminalSignals.size(); ++i)
    sigaction(TerminalSignals[i], &previousTerminal[i], nullptr);
  installed = false;
  haveSavedTerminal = false;
}

int Pending() {
  return pending;
}

int WakeFd() {
  return wakePipe[0];
}

void DrainWake() {
  char bytes[64];
  while (wakePipe[0] >= 0 && read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}

bool TakeSuspend() {
  return Take(suspendAsked);
}

bool TakeContinued() {
  return Take(continued);
}

bool TakeResized() {
  return Take(resized);
}

void StopUntilContinued() {
  struct sigaction stop {
  }, ours{};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t tstp;
  sigemptyset(&tstp);
  sigaddset(&tstp, SIGTSTP);
  // A blocked SIGTSTP would only be held pending, and raise would return without stopping the
  // program.
  sigprocmask(SIG_UNBLOCK, &tstp, nullptr);
  raise(SIGTSTP);  // the program stops here until the shell continues it
  sigaction(SIGTSTP, &ours, nullptr);
  continued = 0;  // this continue is served by the caller
}

void SetTemporaryFile(const char* path) {
  // The handler never sees the name while it changes.
  haveTemporaryFile = 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  // A path that does not fit with its terminating zero leaves the flag at 0, so an emergency exit
  // removes nothing.
  if (path == nullptr || std::strlen(path) >= sizeof temporaryFile) return;
  std::strcpy(temporaryFile, path);
  // Keeps the compiler from moving the flag ahead of the copy, so a handler that sees 1 finds the
  // whole name.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  haveTemporaryFile = 1;
}

void SetGraphicsShown(bool shown) {
  graphicsShown = shown ? 1 : 0;
}

}  // namespace pc::stopsignals
