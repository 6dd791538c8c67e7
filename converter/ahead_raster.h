// One raster read ahead of the flow and what a worker makes of it
// (ahead_raster.cpp): its pixels decoded from its bytes into a buffer of its
// image's size and, when they fill the image exactly, encoded from there in
// the output's row order, as the one-thread run encodes them from the screen
// copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <span>
#include <vector>

#include "converter/raster_work.h"

namespace wevlin {

struct AheadRaster {
  std::uint64_t Offset = 0;  // where its minimum code size byte is
  RasterShape Shape;         // as the walk ahead read it
  // Where its bytes are held in the input read ahead, one span a piece: the
  // worker decodes them there, and the flow passes them once it has taken
  // the pixels.
  std::vector<std::span<const std::uint8_t>> Source;
  std::size_t Size = 0;  // of its bytes
  std::vector<std::uint8_t> Pixels, Encoded;
  // Of Encoded: how many bytes the encoder had handed over once it had
  // taken each row, in the output's order.
  std::vector<std::size_t> RowEnds;
  std::size_t Count = 0;          // pixels decoded
  bool Usable = false;            // decoded exactly as the one-thread run decodes it
  bool Encodes = false;           // Encoded is made from Pixels
  std::promise<void> Decoded;     // set once the above are
  std::promise<void> EncodeDone;  // set once Encoded is made, when Encodes
};

// Decodes the raster and, when its pixels are all the image's, encodes
// them, setting each promise as its part is done. Throws nothing: a raster
// whose decode fails (out of memory, say) is not Usable, and the flow
// decodes it in place, where what happens is what happens to the one-thread
// run; an encode that fails is told through EncodeDone.
void DecodeAndEncode(AheadRaster& raster);

}  // namespace wevlin
