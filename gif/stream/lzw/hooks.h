// The LZW decoder core's one hook, for the tests and the bench: a policy
// that is told each step a code takes and may hold every table to one way.
// The library and the programs decode with NoHooks, which costs nothing.
#pragma once

#include <cstdint>

namespace mirpa::lzw {

// What a code's string took: a way, or a way's fallback (the code then goes
// on to the next way). For the tests, which count them to show that the
// corpus reaches each.
enum class Step {
  Copied,         // copy forward
  CopyPastEnd,    // fallback: too near the output's end to copy
  CopyNearBound,  // fallback: too near the run-on bound to copy
  BeyondTable,    // fallback: a code beyond the table, the lengths stop holding
  PlacedValue,    // place, in one store from the value
  ValueRefused,   // fallback: the sink gave no room for a value
  Placed,         // place, from the chain of prefixes
  PlaceRefused,   // fallback: the sink gave no room for the string
  FollowedRoot,   // follow: a root
  FollowedPair,   // follow: a root and one more pixel
  FollowedChain,  // follow: the chain of prefixes onto the stack
  CutAtBound,     // the string that reached the run-on bound
  ChainTooLong,   // a chain longer than any table allows: result -1
};

// The policy the core is given (its last template parameter): Took(step) is
// called at each step a code takes (the tests count them); OnlyWay, when it
// is a way, is the way of every table in a sink that copies (the bench
// measures each way alone).
struct NoHooks {
  static constexpr int OnlyWay = -1;  // no way of its own: the rule chooses
  static void Took(Step) {}
};

}  // namespace mirpa::lzw
