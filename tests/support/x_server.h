// A private X server (Xvfb, black root window) for window tests, on a display
// number of its own choosing, stopped when this goes.
#pragma once

#include <sys/types.h>

#include <string>

namespace testsupport {

class XServer {
 public:
  static bool Installed();  // Xvfb is installed
  static bool Available();  // Xvfb and xdotool are installed
  bool Start();
  ~XServer();
  std::string Display;  // ":N" once started

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
