/*
 * Fuzzes panorel::Main through RunFlow, with no output file argument.
 */
#include "tests/fuzz/flow_fuzz.h"
#include "vgaview/panorel.h"

// Eight scripts make the choice depend on the first byte's low three bits alone, independent of
// bits 6 and 7, which set the GIF versions and heap size.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Enter to start, then scrolling in every direction, then Esc.
  static const std::array<const char*, 8> keys = {
      "\r",
      "\r|\x1b[C\x1b[C\x1b[B\x1b[B\x1b[D\x1b[A\x1b",
      "\r|\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b[C\x1b",
      "\r\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b[B\x1b",
      "\r|\x1bOC\x1bOB\x1b[5~\x1b[H\x1b",
      "x",
      "\r|\x1b[C\x1b[B\x1b[C\x1b[B\x1b[C\x1b[B\x1b[D\x1b[A\x1b[D\x1b[A\x1b",
      ""};
  return fuzzflow::RunFlow(panorel::Main, data, size, keys, false);
}
