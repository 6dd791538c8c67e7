// The buffered byte source of both viewers: a 32768-byte block buffer
// refilled from the viewer's open file whenever it runs empty. From a pipe
// the block fills as its bytes arrive, each handed out as soon as it is
// there; the bytes and the end are those of the file read in whole blocks.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/pc.h"

namespace bytesource {

inline constexpr std::uint16_t BlockSize = 32768;

extern std::array<std::uint8_t, BlockSize> InBuffer;
extern std::uint16_t InPos;    // next byte to hand out
extern std::uint16_t InCount;  // valid bytes in InBuffer
extern bool InLastBlock;       // the last block read was short
extern bool InExhausted;       // the input is used up; every read returns 0
// The block in InBuffer came from a stream and is not whole yet: its next
// bytes are read in after InCount when they are wanted.
extern bool InBlockOpen;

// The file the source reads blocks from; the viewer opens it and sets this
// before starting (InLastBlock, InExhausted, InBlockOpen false; InPos 999;
// InCount 0).
extern pc::File* InFile;

// The decoder's GifReadByte: the next byte of the file, 0 once it is used up.
std::uint8_t ReadBufferedByte();
// Passes over `count` bytes as that many ReadBufferedByte calls would; false once
// the input is used up.
bool SkipBytes(std::size_t count);
// A read has gone past the end of the file (and given 0).
bool ReadPastEnd();

// The same source for the raster decoder's inline form: a byte straight from
// the buffer while it has one, ReadBufferedByte's refill otherwise. It keeps
// no state of its own, so a pixel sink sees the source as ReadBufferedByte
// leaves it. `beforeRefill` is called first whenever a byte does not come
// straight from the buffer: the next block is to be read from the file (or
// the input is used up).
template <class BeforeRefill>
struct BufferedSource {
  BeforeRefill beforeRefill;
  std::uint8_t ReadByte() {
    if (!InExhausted && InPos < InCount) [[likely]]
      return InBuffer[InPos++];
    beforeRefill();
    return ReadBufferedByte();
  }
};
template <class BeforeRefill>
BufferedSource(BeforeRefill) -> BufferedSource<BeforeRefill>;

}  // namespace bytesource
