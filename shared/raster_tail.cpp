// What a raster left of its data, from the decoder's state, and the skip over
// it through the host's input.
#include "shared/raster_tail.h"

#include "gif/decoder.h"
#include "gif/lzw_decode.h"

namespace shared {

namespace {

bool RasterLeftData() {
  return mirpa::SubBlockLeft() > 0 || mirpa::BitsLeft > 0;
}

}  // namespace

void SkipRasterTail(const TailInput& input) {
  if (!RasterLeftData()) return;
  std::size_t left = mirpa::SubBlockLeft();
  while (input.Skip(left)) {
    left = input.ReadByte();
    if (left == 0) return;
  }
}

}  // namespace shared
