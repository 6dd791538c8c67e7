// The seam between the flow and where an image's raster is decoded and
// encoded. The flow, at each image, hands its raster to a RasterWork: the
// one-thread form does the work in place, on the flow's thread, as the
// image comes (wevlin_flow.cpp); the threaded form has done it ahead on
// workers from the bytes read ahead, and gives the results in the file's
// order, doing in place what it could not do ahead (work_ahead.h). Either
// way the flow prints the same lines and writes the same bytes, in the same
// order.
#pragma once

#include <cstdint>

#include "gif/decoder.h"

namespace wevlin {

// What an image's raster is decoded and encoded for: the image's pixels and
// run-on bound, its width, its rows' order in and out, its map's bits.
struct RasterShape {
  std::uint64_t Area = 0;
  std::uint64_t Bound = 0;  // RunOnBound of the image
  std::uint32_t Width = 0;
  bool InputLaced = false;
  bool OutputLaced = false;
  std::uint8_t MapBits = 0;
  bool operator==(const RasterShape&) const = default;
};

// The shape of the image of descriptor `info` (its rows interlaced in the
// input when `inputLaced`), whose active map has `mapBits` bits, written
// with its rows interlaced when `outputLaced`.
RasterShape ShapeOf(const mirpa::GifInfoRecord& info, bool inputLaced, std::uint8_t mapBits,
                    bool outputLaced);

class RasterWork {
 public:
  virtual ~RasterWork() = default;
  // At the current image's raster, for an image of `shape`: puts its pixels
  // into the row store through its sink, rows reported, and passes its
  // bytes; a raster the decoder refuses ends the program.
  virtual void Decode(const RasterShape& shape) = 0;
  // After Decode: the rectangle, encoded in the output's row order, to the
  // output, each row reported after the bytes the encoder has handed over
  // once it has taken the row.
  virtual void Encode() = 0;
};

}  // namespace wevlin
