// Starts the probe program (pc_probe) with its standard input and output on
// pipes or on a pseudo terminal, and collects what it writes.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string>
#include <vector>

namespace platformtest {

struct ProbeResult {
  int code = -1;  // exit code, or 1000 + signal when killed
  std::string output;
};

// Runs the probe to its end with input on standard input (then closed).
// env: NAME=VALUE settings on top of PC_DISPLAY=none.
ProbeResult RunProbe(const std::vector<std::string>& args, const std::string& input,
                     const std::vector<std::string>& env = {});

// A running probe.
class Probe {
 public:
  // terminal: standard input, output and error on a new pseudo terminal
  // (the probe's controlling terminal); else pipes.
  Probe(const std::vector<std::string>& args, bool terminal,
        const std::vector<std::string>& env = {});
  ~Probe();
  Probe(const Probe&) = delete;
  Probe& operator=(const Probe&) = delete;

  void Send(const std::string& bytes);
  void CloseInput();
  // Reads output until it contains text (true) or the time is up (false).
  bool WaitFor(const std::string& text, int timeoutMs = 5000);
  void Signal(int signo);
  // Reads the rest of the output and waits for the end; the exit code.
  int Finish(int timeoutMs = 5000);

  const std::string& Output() const { return output_; }
  // The terminal's mode now, seen from our side (terminal probes only).
  termios TerminalMode() const;

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1;     // our end of its standard input (the pty master when terminal)
  int out_ = -1;    // our end of its standard output
  int slave_ = -1;  // kept open so that the terminal outlives the probe
  std::string output_;
};

// The mode a fresh pseudo terminal starts in, as the probe found it.
termios InitialTerminalMode();

}  // namespace platformtest
