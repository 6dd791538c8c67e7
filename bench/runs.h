// How many times a benchmark times each side. A quick run
// (GIF87SUITE_BENCH_QUICK set, and not to 0) times each once: it shows that
// the benchmark runs to its end and that its outputs decode back, which is
// what the tests ask of it; its numbers mean nothing.
#pragma once

#include <cstdlib>
#include <string_view>

namespace bench {

inline bool QuickRun() {
  const char* quick = std::getenv("GIF87SUITE_BENCH_QUICK");
  return quick != nullptr && *quick != '\0' && std::string_view(quick) != "0";
}

inline int Runs(int full) {
  return QuickRun() ? 1 : full;
}

}  // namespace bench
