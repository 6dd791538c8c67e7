// What a raster left of its data, from the decoder's state.
#include "shared/raster_tail.h"

#include "gif/decoder.h"
#include "gif/stream/decoder_internal.h"  // BlockLeft: what the raster left of its sub-block

namespace shared {

bool RasterLeftData() {
  return mirpa::BlockLeft > 0 || mirpa::BitsLeft > 0;
}

}  // namespace shared
