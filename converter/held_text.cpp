// The console text that waits with an image's output: stretches of text,
// each with its place among the output's bytes, shown between them as the
// bytes are written.
#include <algorithm>
#include <string_view>

#include "converter/wevlin.h"

namespace wevlin {

void HeldText::Place(std::uint32_t rows, std::size_t after) {
  const std::size_t placed = stretches_.empty() ? 0 : stretches_.back().End;
  if (Text.size() > placed) stretches_.push_back({rows, after, Text.size()});
}

void HeldText::WriteWith(pc::File& file, std::span<const std::uint8_t> raster,
                         std::span<const std::size_t> rowEnds,
                         std::span<const std::uint8_t> after) const {
  // The raster and the bytes after it as one run of bytes, written up to
  // each place in turn.
  std::size_t written = 0;
  const auto writeTo = [&](std::size_t end) {
    if (written < raster.size()) {
      const std::size_t upTo = std::min(end, raster.size());
      file.WriteBytes(raster.data() + written, upTo - written);
      written = upTo;
    }
    if (end > written) {
      file.WriteBytes(after.data() + (written - raster.size()), end - written);
      written = end;
    }
  };
  std::size_t shown = 0;
  for (const Stretch& stretch : stretches_) {
    if (stretch.Rows == AfterRaster)
      writeTo(raster.size() + stretch.After);
    else if (stretch.Rows > 0)
      writeTo(rowEnds[stretch.Rows - 1]);
    pc::WriteText(std::string_view(Text).substr(shown, stretch.End - shown));
    shown = stretch.End;
  }
  writeTo(raster.size() + after.size());
  // The text held since the last place: after every byte given.
  if (shown < Text.size()) pc::WriteText(std::string_view(Text).substr(shown));
}

}  // namespace wevlin
