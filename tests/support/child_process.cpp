/*
 * Starts a program with fork and execv on two pipes or a pseudo terminal, and gathers what it
 * writes in one growing buffer. Both the waits and Finish fill that buffer through ReadSome, so
 * text that arrived during one wait is still seen by the next. Finish reaps the child and clears
 * pid_, which tells the destructor that nothing is left to kill. RunChild is the whole sequence in
 * one call: send, close the input, finish, copy the results.
 */
#include "tests/support/child_process.h"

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

#include "tests/support/patience.h"

namespace testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// In the child, after its descriptors are in place.
[[noreturn]] void ExecChild(const std::string& program, const std::vector<std::string>& args,
                            const ChildOptions& options) {
  // An ignored signal stays ignored across execv, and the constructor ignores SIGPIPE in the
  // parent, so the default is put back here.
  signal(SIGPIPE, SIG_DFL);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("PC_CAPTURE");
  unsetenv("PC_HEAP");
  setenv("PC_DISPLAY", "none", 1);
  // Applied last and overwriting, so a caller can set PC_CAPTURE again or replace PC_DISPLAY. The
  // split is at the first '=': A=b=c sets A to b=c.
  for (const std::string& setting : options.Env) {
    const auto eq = setting.find('=');
    setenv(setting.substr(0, eq).c_str(), setting.substr(eq + 1).c_str(), 1);
  }
  // _exit leaves without running the exit handlers or flushing the stdio buffers copied from the
  // parent. Code 126 means the directory could not be entered, 127 below that execv failed.
  if (!options.Directory.empty() && chdir(options.Directory.c_str()) != 0) _exit(126);
  std::vector<std::string> copies;
  copies.push_back(program);
  copies.insert(copies.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken only once copies is complete, since a vector that grows may move its
  // strings.
  for (std::string& arg : copies) argv.push_back(arg.data());
  argv.push_back(nullptr);
  execv(program.c_str(), argv.data());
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

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const ChildOptions& options) {
  signal(SIGPIPE, SIG_IGN);  // a child that ended before reading all its input
  if (options.Terminal) {
    int master;
    winsize window = options.Window;
    if (openpty(&master, &slave_, nullptr, nullptr, window.ws_col > 0 ? &window : nullptr) != 0)
      throw std::runtime_error("openpty");
    // The child must not carry these descriptors into the program; the copies dup2 makes on 0, 1
    // and 2 lack the flag and survive execv.
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(slave_, F_SETFD, FD_CLOEXEC);
    pid_ = fork();
    if (pid_ == 0) {
      // Only a session leader without a terminal can take one as its controlling terminal, so
      // setsid comes before TIOCSCTTY.
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      ExecChild(program, args, options);
    }
    // One descriptor serves both directions, which is why CloseInput leaves it alone and the
    // destructor closes it once.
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
    if (options.ErrorsToOutput) dup2(fromChild[1], 2);
    ExecChild(program, args, options);
  }
  // The parent gives up the child's ends; holding the write end of fromChild would keep read from
  // ever reporting the end of output.
  close(toChild[0]);
  close(fromChild[1]);
  in_ = toChild[1];
  out_ = fromChild[0];
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (in_ >= 0 && in_ != out_) close(in_);
  if (out_ >= 0) close(out_);
  if (slave_ >= 0) close(slave_);
}

void ChildProcess::Send(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // A pipe may take only part of the bytes, so the rest is offered again. With SIGPIPE ignored,
    // a child that has gone shows as a failed write, and the remaining input is dropped silently.
    ssize_t n = write(in_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

void ChildProcess::CloseInput() {
  if (in_ >= 0 && in_ != out_) {
    close(in_);
    in_ = -1;
  }
}

// False stands for time running out, end of output and a failed read alike; callers can't tell
// them apart.
bool ChildProcess::ReadSome(int timeoutMs) {
  pollfd fd = {out_, POLLIN, 0};
  if (poll(&fd, 1, timeoutMs) <= 0) return false;
  char bytes[65536];
  ssize_t n = read(out_, bytes, sizeof bytes);
  if (n <= 0) return false;  // end (EIO on a pty whose other side closed)
  output_.append(bytes, static_cast<std::size_t>(n));
  return true;
}

bool ChildProcess::WaitFor(const std::string& text, int timeoutMs) {
  return WaitUntil([&](const std::string& out) { return out.find(text) != std::string::npos; },
                   timeoutMs);
}

bool ChildProcess::WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs) {
  const auto deadline = Clock::now() + Patient(timeoutMs);
  // The buffer is tested before the clock, so text already collected succeeds even with no time
  // left.
  while (!done(output_)) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    // Asked again at least every 200 ms, output or not: done may watch the clock.
    ReadSome(static_cast<int>(std::min<long long>(left, 200)));
  }
  return true;
}

void ChildProcess::Signal(int signo) {
  kill(pid_, signo);
}

int ChildProcess::Finish(int timeoutMs) {
  const auto deadline = Clock::now() + Patient(timeoutMs);
  int status = 0;
  for (;;) {
    // Output is drained before asking whether the child has ended, because a child blocked on a
    // full pipe could never exit. The 10 ms wait also paces the outer loop.
    while (ReadSome(10)) {
    }
    pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) break;
    if (Clock::now() >= deadline) {
      timedOut_ = true;
      kill(pid_, SIGKILL);
      waitpid(pid_, &status, 0);
      break;
    }
  }
  // Picks up what was written just before the end. The zero timeout stops once nothing is waiting,
  // which matters on a terminal, where our open slave_ prevents an end of file.
  while (ReadSome(0)) {
  }
  pid_ = -1;
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  // Exit codes stay within 0 to 255, so the two ranges can't meet: a child ended by SIGKILL,
  // signal 9, gives 1009.
  return 1000 + WTERMSIG(status);
}

termios ChildProcess::TerminalMode() const {
  termios mode{};
  tcgetattr(slave_, &mode);
  return mode;
}

ChildResult RunChild(const std::string& program, const std::vector<std::string>& args,
                     const std::string& input, const ChildOptions& options, int timeoutMs) {
  ChildProcess child(program, args, options);
  child.Send(input);
  child.CloseInput();
  ChildResult result;
  result.Code = child.Finish(timeoutMs);
  result.Output = child.Output();
  result.TimedOut = child.TimedOut();
  return result;
}

}  // namespace testsupport
