// Writing a whole buffer to a file descriptor.
#pragma once

#include <cstddef>
#include <string_view>

namespace pc {

// Writes all size bytes to fd: retries a write cut short or interrupted by a
// signal, and waits for a non-blocking descriptor that is full. Returns false
// when the rest cannot be written (the file or the terminal is gone), or
// when giveUp, asked after each interruption, says so. Uses write(2) and
// poll(2) only, so the stop-signal handler may call it.
bool WriteAll(int fd, const void* data, std::size_t size, bool (*giveUp)() = nullptr);

inline bool WriteAll(int fd, std::string_view text) {
  return WriteAll(fd, text.data(), text.size());
}

}  // namespace pc
