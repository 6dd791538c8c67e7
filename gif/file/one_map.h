// A file's frames drawn in one global map, for the writer's smaller files
// (WriteOptions::Optimize): frames with maps of their own cost a map each,
// where one map of every colour the frames draw often holds them all, and a
// global map of colours no frame draws costs its bytes and, when it could
// have fewer bits, a bit of every code.
#pragma once

#include <optional>

#include "gif/file/gif_file.h"

namespace tolve {

// `file` with a global map of the colours its frames draw (in the order
// they are first drawn) and the screen's background colour, every frame's
// indices into it and no frame a map of its own; each frame's transparent
// index one of the map that frame draws with no other pixel. It composes
// as `file` does. Nothing when there are more than 256 such colours, when
// a frame draws them all and has a transparent index, or when no frame has
// a map of its own and the new map needs as many bits as the global one
// (nothing to gain).
std::optional<mirpa::GifFile> InOneMap(const mirpa::GifFile& file);

}  // namespace tolve
