// The one place the whole-file reader reaches the LZW raster decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace mirpa {

struct RasterResult {
  std::int16_t Result = 0;  // DecodeRaster's: 0, or -1 for a refused or corrupt raster
  std::size_t Pixels = 0;   // pixels given, at most out.size()
};

// Decodes one raster (its minimum code size byte and data sub-blocks,
// terminator included) into `out` in the raster's own order. Pixels beyond
// out.size() end the raster: they are dropped and cost nothing more.
RasterResult DecodeFrameRaster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> out);

}  // namespace mirpa
