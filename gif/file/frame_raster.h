// The one place the whole-file reader reaches the LZW raster decoder, and
// the rasters held from the record walk to be decoded on threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/file/gif_file.h"

namespace mirpa {

struct RasterResult {
  std::int16_t Result = 0;  // DecodeRaster's: 0, or -1 for a refused or corrupt raster
  std::size_t Pixels = 0;   // pixels given, at most out.size()
};

// Decodes one raster (its minimum code size byte and data sub-blocks,
// terminator included) into `out` in the raster's own order. Pixels beyond
// out.size() end the raster: they are dropped and cost nothing more.
RasterResult DecodeFrameRaster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> out);
// The same for a raster read from a stream in pieces (gif/stream_raster.h).
struct StreamRasterSource;
RasterResult DecodeFrameRaster(StreamRasterSource& raster, std::span<std::uint8_t> out);

// A frame's raster found by its sub-block lengths, held to be decoded apart
// from the record walk.
struct HeldRaster {
  std::vector<std::uint8_t> Closed;     // a cut raster's bytes, closed at the cut
  std::span<const std::uint8_t> Bytes;  // the raster: in the file, or Closed
  std::size_t Offset = 0;               // of its first byte in the file
};

// The frame's Indices and Decoded from its raster (at `offset` in the file);
// the error a refused raster gives, or none.
DecodeError DecodeFrameIndices(std::span<const std::uint8_t> raster, std::size_t offset,
                               Frame& frame);

// The threads ReadGif decodes on for `options`: at least 1.
unsigned ReadThreads(const ReadOptions& options);
// ReadGif with the frames' rasters decoded on ReadThreads(options) threads.
GifFile ReadGifOnThreads(std::span<const std::uint8_t> bytes, const ReadOptions& options);

}  // namespace mirpa
