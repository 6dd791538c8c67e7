// A program run as a child process with its standard input and output on
// pipes or on a pseudo terminal: what it writes is collected, input can be
// sent at any moment (after a prompt it wrote, say), and every wait has a
// deadline (the one named, stretched by Patience), after which the child is
// killed.
#pragma once

#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <vector>

namespace testsupport {

struct ChildOptions {
  // NAME=VALUE settings on top of PC_DISPLAY=none (DISPLAY, WAYLAND_DISPLAY,
  // PC_CAPTURE and PC_HEAP are removed first, so a run depends on nothing of
  // the test's own environment).
  std::vector<std::string> Env;
  std::string Directory;        // the child's working directory; empty: ours
  bool Terminal = false;        // standard input, output and error on a new pseudo terminal
  winsize Window{};             // that terminal's size in cells and pixels; all 0: the default
  bool ErrorsToOutput = false;  // on pipes: standard error collected with the output
};

// A running child.
class ChildProcess {
 public:
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               const ChildOptions& options = {});
  ~ChildProcess();  // kills a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Send(const std::string& bytes);
  void CloseInput();
  // Reads output until it contains text (true) or the time is up (false).
  bool WaitFor(const std::string& text, int timeoutMs = 5000);
  // Reads output until done(output) holds (true) or the time is up (false);
  // done is asked after every read and at least every 200 ms.
  bool WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs = 5000);
  void Signal(int signo);
  // Reads the rest of the output and waits for the end; the exit code, or
  // 1000 + the signal that ended it. A child still running at the deadline
  // is killed (TimedOut() then tells so).
  int Finish(int timeoutMs = 5000);

  const std::string& Output() const { return output_; }
  bool TimedOut() const { return timedOut_; }
  // The terminal's mode now, seen from our side (terminal children only).
  termios TerminalMode() const;

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1;     // our end of its standard input (the pty master when terminal)
  int out_ = -1;    // our end of its standard output
  int slave_ = -1;  // kept open so that the terminal outlives the child
  std::string output_;
  bool timedOut_ = false;
};

struct ChildResult {
  int Code = -1;  // as ChildProcess::Finish
  std::string Output;
  bool TimedOut = false;
};

// Runs the program to its end with `input` on standard input (then closed).
ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const ChildOptions& options = {},
                     int timeoutMs = 60000);

// The mode a fresh pseudo terminal starts in.
termios InitialTerminalMode();

}  // namespace testsupport
