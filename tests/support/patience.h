// Deadlines of the waits on other processes (programs, terminals, X
// servers). A wait that is met returns at once, so a deadline only bounds
// how long a failure takes to show. A loaded machine running the whole
// suite at once can be many times slower than a quiet one (seen: a sixel
// picture taking 60 s in xterm that takes 3 s alone), so every deadline a
// test names is stretched by this factor.
#pragma once

#include <chrono>

namespace testsupport {

constexpr int Patience = 4;

constexpr std::chrono::milliseconds Patient(int timeoutMs) {
  return std::chrono::milliseconds(static_cast<long long>(timeoutMs) * Patience);
}

}  // namespace testsupport
