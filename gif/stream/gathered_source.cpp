// Gathering a raster's data sub-blocks into one piece.
#include "gif/stream/gathered_source.h"

#include <algorithm>

namespace mirpa {

GatheredSource Gather(std::span<const std::uint8_t> raster, std::vector<std::uint8_t>& store) {
  // The data is no longer than the raster, but for a cut block's zeros.
  const std::size_t most = raster.size() + 255 + GatheredSource::ReadSlack;
  if (store.size() < most) store.resize(most);
  std::uint8_t* const out = store.data();
  auto byteAt = [&](std::size_t at) -> std::uint8_t { return at < raster.size() ? raster[at] : 0; };
  out[0] = byteAt(0);
  std::size_t size = 1;
  for (std::size_t at = 1;;) {
    const std::size_t length = byteAt(at++);
    if (length == 0) break;
    const std::size_t there = at < raster.size() ? std::min(length, raster.size() - at) : 0;
    if (there == 255)
      std::memcpy(out + size, raster.data() + at, 255);  // the common block, copied inline
    else if (there > 0)
      std::memcpy(out + size, raster.data() + at, there);
    if (there < length) std::memset(out + size + there, 0, length - there);  // a cut block
    size += length;
    at += length;
  }
  std::memset(out + size, 0, GatheredSource::ReadSlack);
  return {out, size};
}

}  // namespace mirpa
