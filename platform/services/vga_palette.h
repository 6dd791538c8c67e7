// The colour registers as the mode 13h set loads them: the 16 text colours,
// 16 greys, a 24-step hue wheel in three saturations at each of three
// intensities (216 entries), and 8 black entries. 6-bit components.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

using Rgb6 = std::array<std::uint8_t, 3>;
using VgaPalette = std::array<Rgb6, 256>;

const VgaPalette& VgaDefaultPalette();

// A 6-bit DAC component as the screen shows it in 8 bits: the top bits are
// repeated into the low ones, so 0 stays 0 and 63 becomes 255.
constexpr std::uint8_t Expand6To8(std::uint8_t v) {
  return static_cast<std::uint8_t>(v * 4 + v / 16);
}

}  // namespace pc
