// A picture drawn with row runs only, the same on every machine: runs that
// cross each edge, wrap, are empty, are halved, and overwrite each other.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "platform/pc.h"

namespace platformtest {

inline void DrawRowRuns() {
  pc::EnterCgaMode();
  std::array<std::uint8_t, 1000> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<std::uint8_t>(i * 5 + i / 7);
  const std::span<const std::uint8_t> all(colours);
  for (int k = 0; k < 205; ++k) {
    const auto y = static_cast<std::int16_t>(k - 2);
    const auto x = static_cast<std::int16_t>(k * 13 % 700 - 350);
    if (k % 3 == 0)
      pc::CgaPlotRowHalved(x, y, all.first(static_cast<std::size_t>(k % 7) * 100));
    else
      pc::CgaPlotRow(x, y, all.first(static_cast<std::size_t>(k % 5) * 150 + 1));
  }
  pc::CgaPlotRow(32760, 50, all);
  pc::CgaPlotRow(10, 60, all.first(0));
  pc::SetTextMode();
}

}  // namespace platformtest
