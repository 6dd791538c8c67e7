#include "cgaview/vindra.h"
#include "tests/fuzz/flow_fuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Answers to the halving questions and start line/column, then Enter.
  static const std::array<const char*, 8> keys = {
      "\r\r", "yy\r", "nn3\r5\r\r", "n", "y\r-7\r\r", "x20000\r\r", "yn0\r", "\r\r\r\r"};
  return fuzzflow::RunFlow(vindra::Main, data, size, keys, false);
}
