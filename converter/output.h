// The output file, written in one place, WriteOutput, on the flow's thread,
// in the order of the one-thread run: the flow's own bytes (WriteFileByte,
// the encoder's GifWriteByte), a raster encoded in place (FileByteSink) or
// one encoded ahead, written when the flow reaches its image
// (work_ahead.cpp). A write that fails ends the program there
// (run-time error 101), after the console text shown so far.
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
