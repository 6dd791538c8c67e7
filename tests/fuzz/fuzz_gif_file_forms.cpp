// The whole-file reader's forms against each other on arbitrary input,
// within the whole-file target's small limits: read on several threads, the
// file gives the one-thread result; read from a stream in pieces whose sizes
// the input sets, it gives the result read from memory, and so does a feed
// pushed those pieces and asked for frames after each; composed in one call
// (ComposeGif), it gives ComposeAll's canvases and end.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "gif/gif_feed.h"
#include "gif/gif_file.h"
#include "tests/fuzz/gif_file_options.h"
#include "tests/support/gif_file_compare.h"

namespace {

// The input read through a Decoder's reader, in pieces of 1 to 256 bytes
// whose sizes are the input's own bytes, each read in turn.
mirpa::GifFile ReadInPieces(const std::uint8_t* data, std::size_t size,
                            const mirpa::ReadOptions& options) {
  std::size_t given = 0, turn = 0;
  mirpa::Decoder decoder(
      [&](std::span<std::uint8_t> into) {
        const std::size_t piece = 1 + (size == 0 ? 0 : data[turn++ % size]);
        const std::size_t n = std::min({piece, into.size(), size - given});
        std::copy_n(data + given, n, into.begin());
        given += n;
        return n;
      },
      options);
  return mirpa::ReadGif(decoder);
}

// The input pushed to a feed in the same pieces, its frames asked for after
// each push, then closed.
mirpa::GifFile FeedInPieces(const std::uint8_t* data, std::size_t size,
                            const mirpa::ReadOptions& options) {
  mirpa::GifFeed feed(options);
  mirpa::GifFile file;
  mirpa::Frame frame;
  mirpa::FeedStatus status = mirpa::FeedStatus::NeedMore;
  auto takeFrames = [&] {
    while ((status = feed.NextFrame(frame)) == mirpa::FeedStatus::Ready)
      file.Frames.push_back(std::move(frame));
  };
  for (std::size_t given = 0, turn = 0; given < size && status != mirpa::FeedStatus::End;) {
    const std::size_t n = std::min<std::size_t>(1 + data[turn++ % size], size - given);
    feed.Push({data + given, n});
    given += n;
    takeFrames();
  }
  feed.Close();
  takeFrames();
  testsupport::TakeFileFields(feed, file);
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  mirpa::ReadOptions options = fuzzgif::SmallLimits(data, size);
  const mirpa::GifFile file = mirpa::ReadGif({data, size}, options);
  options.Threads = 4;
  if (!testsupport::Differences(mirpa::ReadGif({data, size}, options), file).empty()) std::abort();
  if (!testsupport::Differences(ReadInPieces(data, size, options), file).empty()) std::abort();
  if (!testsupport::Differences(FeedInPieces(data, size, options), file).empty()) std::abort();
  mirpa::DecodeError error;
  const auto canvases = mirpa::ComposeAll(file, options.Budget, &error);
  // In one call, the same canvases and the same end.
  const mirpa::ComposedGif composed = mirpa::ComposeGif({data, size}, options);
  if (composed.Frames() != canvases.size()) std::abort();
  if (composed.Error.Kind != (error ? error : file.Error).Kind) std::abort();
  for (std::size_t f = 0; f < canvases.size(); ++f) {
    const auto canvas = composed.Canvas(f);
    if (!std::equal(canvas.begin(), canvas.end(), canvases[f].begin(), canvases[f].end()))
      std::abort();
  }
  return 0;
}
