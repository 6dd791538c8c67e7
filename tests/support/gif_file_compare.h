// Two reads of a file compared field for field: screen, frames and their
// kept blocks, comments, loop count, the blocks after the frames and error. Header-only, so that
// the fuzz targets use it too.
#pragma once

#include <optional>
#include <sstream>
#include <string>
#include <tuple>

#include "gif/gif_file.h"

namespace testsupport {

// The file-wide fields a Decoder or a GifFeed has read, as ReadGif gathers
// them, so that a form read frame by frame compares with ReadGif whole.
template <class Reader>
void TakeFileFields(const Reader& reader, mirpa::GifFile& file) {
  file.Signature = reader.Signature();
  file.Screen = reader.Screen();
  file.Comments = reader.Comments();
  file.LoopCount = reader.LoopCount();
  file.Trailing = reader.Trailing();
  file.Error = reader.Error();
}

// What differs between two reads, or empty when nothing does.
inline std::string Differences(const mirpa::GifFile& a, const mirpa::GifFile& b) {
  std::ostringstream why;
  if (a.Signature != b.Signature) why << "signature; ";
  const auto& sa = a.Screen;
  const auto& sb = b.Screen;
  if (sa.Width != sb.Width || sa.Height != sb.Height || sa.Background != sb.Background ||
      sa.ColorBits != sb.ColorBits || sa.GlobalMap != sb.GlobalMap ||
      sa.AspectRatio != sb.AspectRatio)
    why << "screen; ";
  if (a.Comments != b.Comments) why << "comments; ";
  if (a.LoopCount != b.LoopCount) why << "loop count; ";
  if (a.Trailing != b.Trailing) why << "blocks after the frames; ";
  if (a.Error.Kind != b.Error.Kind || a.Error.Message != b.Error.Message ||
      a.Error.Offset != b.Error.Offset)
    why << "error " << a.Error.Message << " at " << a.Error.Offset << " against " << b.Error.Message
        << " at " << b.Error.Offset << "; ";
  if (a.Frames.size() != b.Frames.size()) {
    why << a.Frames.size() << " frames against " << b.Frames.size() << "; ";
    return why.str();
  }
  for (std::size_t i = 0; i < a.Frames.size(); ++i) {
    const mirpa::Frame& fa = a.Frames[i];
    const mirpa::Frame& fb = b.Frames[i];
    auto control = [](const mirpa::Frame& f) {
      return f.Control ? std::tuple(true, f.Control->Delay, f.Control->Disposal,
                                    f.Control->UserInput, f.Control->Transparent)
                       : std::tuple(false, std::uint16_t{0}, std::uint8_t{0}, false,
                                    std::optional<std::uint8_t>{});
    };
    if (std::tie(fa.Left, fa.Top, fa.Width, fa.Height, fa.Interlaced, fa.MinCodeSize, fa.LocalMap,
                 fa.Indices, fa.Decoded, fa.Cut, fa.Offset) !=
            std::tie(fb.Left, fb.Top, fb.Width, fb.Height, fb.Interlaced, fb.MinCodeSize,
                     fb.LocalMap, fb.Indices, fb.Decoded, fb.Cut, fb.Offset) ||
        control(fa) != control(fb) || fa.Extensions != fb.Extensions)
      why << "frame " << i << "; ";
  }
  return why.str();
}

}  // namespace testsupport
