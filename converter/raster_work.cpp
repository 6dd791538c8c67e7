// The shape of an image's raster, read from its descriptor: by the flow at
// the current image, and by the walk ahead at each image it passes.
#include "converter/raster_work.h"

#include "gif/lzw_decode.h"

namespace wevlin {

RasterShape ShapeOf(const mirpa::GifInfoRecord& info, bool inputLaced, std::uint8_t mapBits,
                    bool outputLaced) {
  return {std::uint64_t{info.ImageWidth} * info.ImageHeight,
          mirpa::lzw::RunOnBound(info),
          info.ImageWidth,
          inputLaced,
          outputLaced,
          mapBits};
}

}  // namespace wevlin
