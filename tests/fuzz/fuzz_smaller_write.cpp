// The whole-file writer's smaller write on arbitrary input: whatever the
// reader made of it (within small limits, so that the many ways the writer
// weighs for each frame stay quick), the smaller write is no larger than the
// plain one, and reads back to the same composed canvases.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/fuzz/gif_file_options.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirpa::ReadOptions options = fuzzgif::SmallLimits(data, size);
  options.Budget.FramePixels = 1u << 14;
  options.Budget.TotalPixels = 1u << 16;
  options.Budget.Frames = 16;
  const mirpa::GifFile file = mirpa::ReadGif({data, size}, options);
  mirpa::DecodeError error;
  const auto canvases = mirpa::ComposeAll(file, options.Budget, &error);
  if (error) return 0;
  const tolve::WriteResult plain = tolve::WriteGif(file);
  const tolve::WriteResult smaller = tolve::WriteGif(file, tolve::WriteOptions{.Optimize = true});
  if (smaller.Bytes.size() > plain.Bytes.size()) std::abort();
  if (mirpa::ComposeAll(mirpa::ReadGif(smaller.Bytes, options), options.Budget) != canvases)
    std::abort();
  return 0;
}
