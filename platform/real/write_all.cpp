/*
 * Loops over write(2) until the buffer is out, moving the pointer past each part taken, so that a
 * short write resumes where it stopped.
 */
#include "platform/real/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc {

bool WriteAll(int fd, const void* data, std::size_t size, bool (*giveUp)()) {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n > 0) {
      bytes += n;
      size -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      if (giveUp != nullptr && giveUp()) return false;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      pollfd ready{fd, POLLOUT, 0};
      // Waits at most 100 ms; the loop then tries the write again whatever poll returned.
      poll(&ready, 1, 100);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace pc
