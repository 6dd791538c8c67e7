// The frames of a file rewritten to take fewer bytes and compose to the same
// canvases (tolve::WriteOptions::Optimize; the rule is documented there, in
// gif_writer.h).
#pragma once

#include <optional>
#include <vector>

#include "gif/file/gif_file.h"

namespace tolve {

// One frame for each of file.Frames, in order, whose canvases as
// mirpa::Composer draws them are those of file.Frames, each frame the one
// of its ways the writer's encoder writes in the fewest bytes. Nothing when
// a frame is one the writer refuses (its indices not Width x Height, a map
// of more than 256 colours): such a file is written as given.
std::optional<std::vector<mirpa::Frame>> OptimizeFrames(const mirpa::GifFile& file);

}  // namespace tolve
