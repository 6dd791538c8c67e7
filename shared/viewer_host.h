// What both viewers do alike around the decoder: open the file and start the
// byte source on it, walk the file's blocks, decode a raster and judge how it
// ended. Each viewer keeps only its own image step and pixel sink.
#pragma once

#include <cstdint>
#include <string>

#include "gif/lzw_decode.h"
#include "platform/pc.h"
#include "shared/byte_source.h"

namespace viewerhost {

// The byte read in front of each block.
extern std::uint8_t BlockType;

// Thrown by a viewer's pixel sink once the input is used up (at a row's end,
// or on every pixel of an image that never ends a row): the raster stops
// there and what was drawn stays. Past the end the decoder would read the
// rest of the sub-block it was in as zeros before the raster ends; the sink
// keeps what they decode to off the screen.
struct InputUsedUp {};

// The sinks' test, after the row in which the input ran out is complete.
inline void StopIfInputUsedUp() {
  if (bytesource::InExhausted) throw InputUsedUp{};
}

// The start of every run, after the viewer's own state is reset: the host's
// and the decoder's public state as a fresh process has them (tests run a
// viewer many times in one process), GIF_VERSIONS read (shared/gif_versions.h), the byte source
// installed as the decoder's GifReadByte for the records (each viewer's
// raster goes through its own source and sink, ImageSteps::Raster).
void StartRun();

// Opens `name` into `file`. On failure writes "GIF datafile could not be
// found." and returns false; on success starts the byte source on the file
// (the first read loads its first block), selects the global map and returns
// true.
bool OpenInput(pc::File& file, const std::string& name);

// Forgets the input file, in the byte source and in the viewer's own pointer,
// when the viewer's copy of the file goes out of scope, however the run ends,
// so that no pointer to it outlives it. Made right after that copy.
class ForgetInput {
 public:
  explicit ForgetInput(pc::File*& viewerPointer) : viewerPointer_(viewerPointer) {}
  ForgetInput(const ForgetInput&) = delete;
  ForgetInput& operator=(const ForgetInput&) = delete;
  ~ForgetInput() {
    viewerPointer_ = nullptr;
    bytesource::InFile = nullptr;
  }

 private:
  pc::File*& viewerPointer_;
};

// Decodes one raster with `raster`, the viewer's own decoder call (its
// source and pixel sink). Returns false when the decoder refused it; true
// when it ended (with its end code, or at the zero-length block that ends
// its data, which past the end of the file is the first length byte read
// there), or the sink stopped it because the input ran out: such a raster is
// kept as far as it was drawn.
bool DecodeImageRaster(std::int16_t (*raster)());

// A viewer's decoder call: the raster from the byte source into `sink`, the
// viewer's own pixel sink, in line, without a call through a pointer. The
// sink takes single pixels (Put) and whole strings (PutString), and may hold
// pixels back as long as Settle() puts them in place: it is called before the
// source loads the next block from the file (a read that can fail and end
// the program) and when the raster ends, so whatever looks at the screen
// then sees every pixel decoded so far.
template <class Sink>
std::int16_t DecodeRasterInto(Sink& sink) {
  bytesource::BufferedSource source{[&sink] { sink.Settle(); }};
  const std::int16_t result = mirpa::DecodeRaster(source, sink);
  sink.Settle();
  return result;
}

// The plain form of a viewer's raster, which the inline one is held to: the
// decoder's callbacks, one call per byte (ReadBufferedByte) and one per pixel
// (`place`).
std::int16_t DecodeRasterByPixel(void (*place)(std::uint16_t));

// What a viewer does with each image of its own: its set-up right after the
// image descriptor, its colours from a local map once that is read, and the
// raster through its own pixel sink.
struct ImageSteps {
  void (*Start)();
  void (*LocalMap)();
  std::int16_t (*Raster)();
};

// Every block of the file until the input is used up. After each ",": the
// descriptor, steps.Start, the local map when there is one (then
// steps.LocalMap), the raster, and the rest of its data skipped by the
// sub-blocks' lengths when it ended on its end code (shared/raster_tail.h);
// a refused raster ends the program at once with exit code 1 and a line on
// standard error, leaving the screen as it is. After each "!":
// readExtension. The trailer and every other byte that starts no block are
// passed over.
void ReadBlocks(const ImageSteps& steps, void (*readExtension)());

// The tone a viewer sounds when the file is shown: `hz` for 100 ms.
void SoundTone(std::uint16_t hz);

}  // namespace viewerhost
