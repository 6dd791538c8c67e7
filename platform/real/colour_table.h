// The colours a display draws a whole screen with.
#pragma once

#include <array>
#include <cstdint>

#include "platform/pc.h"

namespace pc {

// Every colour number's 8-bit RGB in the current mode (VideoState::ColourOf),
// to look a whole screen's pixels up in.
using Rgb8 = std::array<std::uint8_t, 3>;
inline std::array<Rgb8, 256> ColourTable(const VideoState& video) {
  std::array<Rgb8, 256> colours;
  for (int i = 0; i < 256; ++i) colours[i] = video.ColourOf(static_cast<std::uint8_t>(i));
  return colours;
}
// The same packed as 0xRRGGBB.
inline std::array<std::uint32_t, 256> PackedColourTable(const VideoState& video) {
  std::array<std::uint32_t, 256> packed;
  const std::array<Rgb8, 256> colours = ColourTable(video);
  for (int i = 0; i < 256; ++i) {
    const Rgb8& c = colours[i];
    packed[i] = (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
  }
  return packed;
}

}  // namespace pc
