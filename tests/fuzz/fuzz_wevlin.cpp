// Wevlin's flow on arbitrary input, as a user runs it (the first byte picks
// the answers typed, the heap and the versions opened). Its encode threads
// against one thread are fuzz_wevlin_threads.
#include <array>
#include <cstddef>
#include <cstdint>

#include "converter/wevlin.h"
#include "tests/fuzz/flow_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // One key per image question: interlace, keep, mixed.
  static const std::array<const char*, 8> keys = {"",         "yyyyyyyy", "nnnnnnnn", "ynynynyn",
                                                  "\r\r\r\r", "nyny",     "y",        "\x1b"};
  fuzzflow::RunFlow(wevlin::Main, data, size, keys, true);
  return 0;
}
