/*
 * Starts the probe program as a child process, over two pipes or on a new pseudo terminal, and
 * lets a test feed it bytes, gather its output, signal it and collect its end. The constructor
 * forks; Send writes to in_, and ReadSome appends what arrives to output_, which WaitFor and
 * Finish fill by calling it. On a terminal in_ and out_ are the same descriptor, so closing code
 * compares them first. Finish reaps the child and sets pid_ to -1, which tells the destructor that
 * nothing is left to kill.
 */
#include "tests/platform/probe_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace platformtest {
namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void ExecProbe(const std::vector<std::string>& args,
                            const std::vector<std::string>& env) {
  // An ignored signal stays ignored across exec, and the constructor ignores SIGPIPE before the
  // fork.
  signal(SIGPIPE, SIG_DFL);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("PC_CAPTURE");
  unsetenv("PC_HEAP");
  setenv("PC_DISPLAY", "none", 1);
  // Applied after the defaults, so a test's PC_DISPLAY=window replaces "none".
  for (const std::string& setting : env) {
    const auto eq = setting.find('=');
    setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  std::vector<char*> argv;
  std::string program = PC_PROBE_PATH;
  argv.push_back(program.data());
  std::vector<std::string> copies = args;
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
  // _exit leaves out the exit handlers and stdio buffers that the fork copied from the test
  // process.
  _exit(127);
}

}  // namespace

termios InitialTerminalMode() {
  int master, slave;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) throw std::runtime_error("openpty");
  termios mode{};
  tcgetattr(slave, &mode);
  close(master);
  close(slave);
  return mode;
}

Probe::Probe(const std::vector<std::string>& args, bool terminal,
             const std::vector<std::string>& env) {
  signal(SIGPIPE, SIG_IGN);  // a probe that ended before reading all its input
  if (terminal) {
    int master;
    if (openpty(&master, &slave_, nullptr, nullptr, nullptr) != 0)
      throw std::runtime_error("openpty");
    // The copies dup2 makes do not inherit this flag, so the probe keeps 0, 1 and 2 but not these
    // two.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      // A process can take a controlling terminal only as the leader of a session that has none
      // yet.
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      ExecProbe(args, env);
    }
    in_ = out_ = master;
    return;
  }
  int toChild[2], fromChild[2];
  if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe");
  pid_ = fork();
  if (pid_ == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    ExecProbe(args, env);
  }
  close(toChild[0]);
  // While the parent held this write end, reading out_ would never come to an end of file.
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
}

Probe::~Probe() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0 && in_ != out_) close(in_);
  if (out_ >= 0) close(out_);
  if (slave_ >= 0) close(slave_);
}

void Probe::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void Probe::CloseInput() {
  if (in_ >= 0 && in_ != out_) {
    close(in_);
    in_ = -1;
  }
}

// False means either that the time ran out or that the output ended; callers cannot tell which.
bool Probe::ReadSome(int timeoutMs) {
  pollfd fd = {out_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char bytes[4096];
  ssize_t n = read(out_, bytes, sizeof bytes);
  if (n <= 0) return false;  // end (EIO on a pty whose other side closed)
  output_.append(bytes, static_cast<std::size_t>(n));
  return true;
}

// Searches everything gathered so far, so text that came before the call matches at once.
bool Probe::WaitFor(const std::string& text, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (output_.find(text) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    ReadSome(static_cast<int>(left));
  }
  return true;
}

void Probe::Signal(int signo) {
  kill(pid_, signo);
}

int Probe::Finish(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    // Draining while waiting keeps a probe with much output from blocking on a full pipe and never
    // exiting.
    while (ReadSome(10)) {
    }
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Clock::now() >= deadline) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  // Picks up bytes written between the last read and the exit.
  while (ReadSome(0)) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Keeps signals apart from exit codes: SIGKILL, 9, gives 1009.
  return 1000 + WTERMSIG(status);
}

// The parent's own slave_ stays open, so the mode can still be read after the probe has ended.
termios Probe::TerminalMode() const {
  termios mode{};
  tcgetattr(slave_, &mode);
  return mode;
}

ProbeResult RunProbe(const std::vector<std::string>& args, const std::string& input,
                     const std::vector<std::string>& env) {
  Probe probe(args, false, env);
  probe.Send(input);
  probe.CloseInput();
  ProbeResult result;
  result.code = probe.Finish();
  result.output = probe.Output();
  return result;
}

}  // namespace platformtest
