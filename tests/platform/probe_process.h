// The probe program (pc_probe) run as a child process: the real machine seen
// from outside.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace platformtest {

using testsupport::InitialTerminalMode;

struct ProbeResult {
  int code = -1;  // exit code, or 1000 + signal when killed
  std::string output;
};

// Runs the probe to its end with input on standard input (then closed).
// env: NAME=VALUE settings on top of PC_DISPLAY=none.
inline ProbeResult RunProbe(const std::vector<std::string>& args, const std::string& input,
                            const std::vector<std::string>& env = {}) {
  testsupport::ChildOptions options;
  options.Env = env;
  testsupport::ChildResult run = testsupport::RunChild(PC_PROBE_PATH, args, input, options, 5000);
  return {run.Code, run.Output};
}

// A running probe. terminal: standard input, output and error on a new
// pseudo terminal (the probe's controlling terminal); else pipes.
class Probe : public testsupport::ChildProcess {
 public:
  Probe(const std::vector<std::string>& args, bool terminal,
        const std::vector<std::string>& env = {})
      : ChildProcess(PC_PROBE_PATH, args, Options(terminal, env)) {}

 private:
  static testsupport::ChildOptions Options(bool terminal, const std::vector<std::string>& env) {
    testsupport::ChildOptions options;
    options.Env = env;
    options.Terminal = terminal;
    return options;
  }
};

}  // namespace platformtest
