// The one place the whole-file reader reaches the LZW raster decoder: a
// frame's indices from its raster, and the rasters held from the record walk
// to be decoded on threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/file/file_types.h"

namespace mirpa {

struct StreamRasterSource;

// A frame's raster found by its sub-block lengths, held to be decoded apart
// from the record walk.
struct HeldRaster {
  std::vector<std::uint8_t> Closed;     // a cut raster's bytes, closed at the cut
  std::span<const std::uint8_t> Bytes;  // the raster: in the file, or Closed
  std::size_t Offset = 0;               // of its first byte in the file
};

// How a frame's fresh indices of 64 KiB or more get their pages: taken from
// the kernel in one call, for a decode on its own; or faulted in as they
// are written, for decodes beside others, which taking them at once would
// hold up (it holds the process's address space against their allocations).
enum class FreshPages : std::uint8_t { AtOnce, OnTouch };

// The frame's Indices and Decoded from its raster (its minimum code size
// byte and data sub-blocks, terminator included, at `offset` in the file);
// the error a refused raster gives, or none. Pixels beyond the frame end the
// raster: they are dropped and cost nothing more.
DecodeError DecodeFrameIndices(std::span<const std::uint8_t> raster, std::size_t offset,
                               Frame& frame, FreshPages pages = FreshPages::AtOnce);
// The same for a raster read from a stream in pieces (gif/file/stream_raster.h),
// whose minimum code size byte has been read.
DecodeError DecodeFrameIndices(StreamRasterSource& raster, std::uint8_t minCodeSize,
                               std::size_t offset, Frame& frame);

}  // namespace mirpa
