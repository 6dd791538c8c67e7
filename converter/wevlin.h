// Wevlin: reads a GIF file and writes a new one with the same screen,
// colour maps and images, each image encoded anew with its rows in the four
// interlace passes or top to bottom, as the user chooses per image.
//
// This header is the program as its callers see it (main.cpp and the tests):
// the settings taken from the command line and Main. converter/README.md
// tells how the flow is built.
#pragma once

#include <cstdint>

namespace wevlin {

// Set before Main, for batch use; Main leaves them.
enum class LaceAnswer : std::uint8_t {
  Ask,         // the question is asked for every image
  Interlace,   // every image is written interlaced, nothing asked
  Sequential,  // every image is written top to bottom, nothing asked
};
extern LaceAnswer EveryImage;
extern bool QuietRows;  // no row numbers while decoding and encoding

// The threads images are decoded and encoded on ahead of the flow when
// EveryImage answers for them (0: as many as the process may run at once;
// 1: none, each image in place as when asked).
extern unsigned EncodeThreads;
// Images of fewer pixels than this are decoded and encoded ahead by the
// flow's own thread: handing them to a worker costs more than it saves.
extern std::uint64_t SmallImagePixels;
// How far ahead of the flow the walk ahead reads (64 MiB): it starts no
// block and passes no sub-block of an extension this far ahead.
extern std::uint64_t AheadWalkBytes;
// The longest raster, in bytes, that is decoded ahead (64 MiB).
extern std::uint64_t AheadRasterBytes;
// The largest image, in pixels, whose raster is decoded ahead (64 Mi).
extern std::uint64_t AheadImagePixels;
// The pixels of the images whose rasters wait ahead of the flow, beyond
// which the walk takes no further raster (3 Mi): each holds its pixels,
// its encoded raster and its bytes of the input.
extern std::uint64_t AheadPixelsWaiting;

// The program: banner, names, header copy, block loop, end. Resets the
// flow's state first, so it can run many times in one process.
void Main();

}  // namespace wevlin
