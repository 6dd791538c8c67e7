// The output file and the one path every output byte takes to it, in the
// one-thread run's order: the flow's own bytes (the encoder's GifWriteByte),
// a raster encoded in place (FileByteSink) and a raster encoded ahead,
// written when the flow reaches its image (work_ahead.cpp). A write that
// fails ends the program there (run-time error 101), after the console text
// shown so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/pc.h"

namespace wevlin {

extern pc::File* OutFile;  // lives in Main

inline void WriteOutput(std::span<const std::uint8_t> bytes) {
  OutFile->WriteBytes(bytes.data(), bytes.size());
}

void WriteFileByte(std::uint8_t byte);  // the encoder's GifWriteByte

// The encoder's sink: the raster's pieces to the output.
struct FileByteSink {
  void Write(const std::uint8_t* bytes, std::size_t count) { WriteOutput({bytes, count}); }
};

}  // namespace wevlin
