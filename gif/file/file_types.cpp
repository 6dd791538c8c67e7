// The whole-file types' few operations.
#include "gif/file/file_types.h"

#include <algorithm>
#include <array>

#include "gif/base/pass_walk.h"

namespace mirpa {

std::string_view ErrorKindName(ErrorKind kind) {
  // In the order of the kinds.
  static constexpr std::array<std::string_view, 8> Names = {
      "none",       "not a GIF",      "truncated",  "bad block",
      "bad raster", "limit exceeded", "unreadable", "bad frame"};
  const auto index = static_cast<std::size_t>(kind);
  return index < Names.size() ? Names[index] : "unknown";
}

std::uint32_t Frame::DecodedInRow(std::uint32_t y) const {
  if (Decoded >= std::size_t{Width} * Height) return Width;
  const std::size_t before = std::size_t{Interlaced ? RasterRowOf(y, Height) : y} * Width;
  return Decoded <= before
             ? 0
             : static_cast<std::uint32_t>(std::min<std::size_t>(Decoded - before, Width));
}

}  // namespace mirpa
