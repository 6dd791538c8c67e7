#include "tests/support/x_server.h"

#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/patience.h"

namespace testsupport {
namespace {

constexpr const char* XvfbPath = "/usr/bin/Xvfb";

// True once the server's local socket takes a connection: the display number
// can come before the server answers, and a client started then, on a busy
// machine, is refused ("Can't open display").
bool Answers(const std::string& number) {
  const std::string path = "/tmp/.X11-unix/X" + number;
  for (int tries = 0; tries < 200 * Patience; ++tries) {
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return false;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    const bool connected =
        connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(s);
    if (connected) return true;
    usleep(50000);
  }
  return false;
}

}  // namespace

bool XServer::Installed() {
  return access(XvfbPath, X_OK) == 0;
}

bool XServer::Available() {
  return Installed() && access("/usr/bin/xdotool", X_OK) == 0;
}

bool XServer::Start() {
  int fds[2];
  if (pipe(fds) != 0) return false;
  pid_ = fork();
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // gone with the test, however it ends
    close(fds[0]);
    const std::string fd = std::to_string(fds[1]);
    execl(XvfbPath, "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1200x24", "-br",
          "-nolisten", "tcp", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return false;
  }
  // Xvfb writes the display number it took, then a newline.
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  char c;
  while (poll(&p, 1, static_cast<int>(Patient(10000).count())) > 0 && read(fds[0], &c, 1) == 1 &&
         c != '\n')
    number += c;
  close(fds[0]);
  if (number.empty() || !Answers(number)) return false;
  Display = ":" + number;
  return true;
}

XServer::~XServer() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

}  // namespace testsupport
