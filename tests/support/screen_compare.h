// Comparing a screen of colour numbers with the one expected: one failure
// naming the count and the first few differing pixels, not 64000 lines.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>

namespace testsupport {

inline ::testing::AssertionResult SameScreen(std::span<const std::uint8_t> expected,
                                             std::span<const std::uint8_t> actual,
                                             std::size_t width = 320) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure()
           << "the screen has " << actual.size() << " pixels, not " << expected.size();
  std::size_t differences = 0;
  std::string report;
  for (std::size_t i = 0; i < expected.size(); ++i)
    if (expected[i] != actual[i] && differences++ < 8)
      report += " (" + std::to_string(i % width) + "," + std::to_string(i / width) +
                "): expected " + std::to_string(expected[i]) + " got " + std::to_string(actual[i]) +
                ";";
  if (differences == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << differences << " pixels differ:" << report;
}

}  // namespace testsupport
