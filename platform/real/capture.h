// The screen capture: a 320 x 200 8-bit indexed-colour PNG whose pixel
// indices are the screen's colour numbers and whose palette is what the
// display shows for them (4 entries for CGA, 256 for VGA).
#pragma once

#include <cstdint>
#include <vector>

#include "platform/pc.h"

namespace pc {

std::vector<std::uint8_t> EncodeCapturePng(const VideoState& video);

}  // namespace pc
