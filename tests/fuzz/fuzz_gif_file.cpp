// The whole-file reader on arbitrary input, within small limits (the comments'
// bound set by the input): it must not fail, its composed frames stay inside
// their canvases, what it read writes and reads back alike, and where giflib's
// DGifSlurp reads the file without error, every frame is giflib's, except where
// our documented rules differ: a code beyond the next free entry (giflib puts
// pixel 2, we repeat the previous string), a non-root code first in a table
// (passed on whole), a minimum code size outside 2..9 (refused), a signature
// other than GIF87a and GIF89a (refused; giflib looks at "GIF" alone), and an
// extension whose first sub-block is empty (giflib misreads what follows),
// which skips the file. The reader's forms against each other (threads, a
// stream in pieces, composing in one call) are fuzz_gif_file_forms, the
// smaller write fuzz_smaller_write.
#include <gif_lib.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/fuzz/gif_file_options.h"

namespace {

struct MemoryIn {
  const std::uint8_t* Data;
  std::size_t Size, Pos;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<MemoryIn*>(gif->UserData);
  const std::size_t n = std::min(in->Size - in->Pos, static_cast<std::size_t>(length));
  std::memcpy(buffer, in->Data + in->Pos, n);
  in->Pos += n;
  return static_cast<int>(n);
}

// What a walk of the blocks finds that our rules read otherwise than giflib.
struct Shape {
  bool EmptyExtension = false;
  std::vector<bool> RasterDiffers;  // per image, in order
};

// True when the raster from `at` (its code size byte) holds a code our rules
// read otherwise than giflib's; `at` is left after its terminator.
bool RasterDiffers(const std::uint8_t* data, std::size_t size, std::size_t& at) {
  const unsigned min = at < size ? data[at] : 0;
  ++at;
  std::vector<std::uint8_t> bytes;
  while (at < size && data[at] != 0) {
    const std::size_t length = data[at];
    for (std::size_t i = 1; i <= length && at + i < size; ++i) bytes.push_back(data[at + i]);
    at += 1 + length;
  }
  ++at;
  if (min < 2 || min > 9) return true;
  const unsigned clear = 1u << min;
  unsigned width = min + 1, next = clear + 2;
  bool first = true;
  std::uint32_t buffer = 0;
  unsigned bits = 0;
  std::size_t pos = 0;
  for (;;) {
    while (bits < width && pos < bytes.size()) {
      buffer |= static_cast<std::uint32_t>(bytes[pos++]) << bits;
      bits += 8;
    }
    if (bits < width) return false;
    const unsigned code = buffer & ((1u << width) - 1);
    buffer >>= width;
    bits -= width;
    if (code == clear) {
      width = min + 1;
      next = clear + 2;
      first = true;
    } else if (code == clear + 1) {
      return false;
    } else if (first) {
      if (code > clear) return true;
      first = false;
    } else {
      if (code > next && next < 4096) return true;
      if (next < 4096) ++next;
      if (next == (1u << width) && width < 12) ++width;
    }
  }
}

Shape WalkBlocks(const std::uint8_t* data, std::size_t size) {
  Shape shape;
  if (size < 13) return shape;
  std::size_t at = 13;
  if (data[10] & 0x80) at += 3u << ((data[10] & 7) + 1);
  while (at < size) {
    const std::uint8_t block = data[at++];
    if (block == ',') {
      if (at + 9 > size) break;
      const std::uint8_t flags = data[at + 8];
      at += 9;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      shape.RasterDiffers.push_back(RasterDiffers(data, size, at));
    } else if (block == '!') {
      ++at;  // label
      if (at < size && data[at] == 0) shape.EmptyExtension = true;
      while (at < size && data[at] != 0) at += 1 + data[at];
      ++at;
    } else {
      break;
    }
  }
  return shape;
}

void CompareWithGiflib(const std::uint8_t* data, std::size_t size, const mirpa::GifFile& ours) {
  MemoryIn in{data, size, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadMemory, &err);
  if (gif == nullptr) return;
  const Shape shape = WalkBlocks(data, size);
  const bool otherVersion = ours.Error.Kind == mirpa::ErrorKind::NotAGif;
  if (DGifSlurp(gif) == GIF_OK && !shape.EmptyExtension && !otherVersion) {
    const bool refused = ours.Error.Kind == mirpa::ErrorKind::BadRaster;
    if (ours.Error && !refused && ours.Error.Kind != mirpa::ErrorKind::LimitExceeded) std::abort();
    const std::size_t frames =
        std::min(ours.Frames.size(), static_cast<std::size_t>(gif->ImageCount));
    if (!ours.Error && frames != static_cast<std::size_t>(gif->ImageCount)) std::abort();
    for (std::size_t i = 0; i < frames; ++i) {
      const SavedImage& theirs = gif->SavedImages[i];
      const mirpa::Frame& frame = ours.Frames[i];
      if (frame.Left != theirs.ImageDesc.Left || frame.Top != theirs.ImageDesc.Top ||
          frame.Width != theirs.ImageDesc.Width || frame.Height != theirs.ImageDesc.Height)
        std::abort();
      if (i < shape.RasterDiffers.size() && shape.RasterDiffers[i]) continue;
      if (refused && i + 1 == ours.Frames.size()) continue;
      if (std::memcmp(frame.Indices.data(), theirs.RasterBits, frame.Indices.size()) != 0)
        std::abort();
    }
  }
  DGifCloseFile(gif, &err);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mirpa::ReadOptions options = fuzzgif::SmallLimits(data, size);
  const mirpa::GifFile file = mirpa::ReadGif({data, size}, options);
  for (const mirpa::Frame& frame : file.Frames) {
    if (frame.Indices.size() != std::size_t{frame.Width} * frame.Height) std::abort();
    if (frame.Decoded > frame.Indices.size()) std::abort();
  }
  mirpa::DecodeError error;
  const auto canvases = mirpa::ComposeAll(file, options.Budget, &error);
  for (const auto& canvas : canvases)
    if (canvas.size() != std::size_t{file.Screen.Width} * file.Screen.Height * 4) std::abort();

  // What was read writes and reads back alike (the frames are whole then).
  const tolve::WriteResult written = tolve::WriteGif(file);
  const mirpa::GifFile back = mirpa::ReadGif(written.Bytes, options);
  if (back.Frames.size() != file.Frames.size()) std::abort();
  for (std::size_t i = 0; i < file.Frames.size(); ++i)
    if (back.Frames[i].Indices != file.Frames[i].Indices) std::abort();

  CompareWithGiflib(data, size, file);
  return 0;
}
