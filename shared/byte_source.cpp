// The buffered byte source: hands out the open file's bytes one at a time
// from a 32768-byte block, refilling it whenever it runs empty.
#include "shared/byte_source.h"

namespace bytesource {

std::array<std::uint8_t, BlockSize> InBuffer{};
std::uint16_t InPos = 0;
std::uint16_t InCount = 0;
bool InLastBlock = false;
bool InExhausted = false;
bool InBlockOpen = false;
pc::File* InFile = nullptr;

namespace {

// Loads the next block. A short block means the file has nothing more, so the
// refill after it is the one that marks the input as used up. A file whose
// length is a multiple of the block size therefore gives one empty block
// (and one 0 byte) before the input counts as exhausted.
//
// A stream's read gives what has arrived, so its block is made of such reads:
// the next one is appended to it while it is short, and only one that finds
// the end makes it the last block.
void RefillBuffer() {
  if (InBlockOpen && InPos == InCount) {
    const std::uint16_t got = InFile->ReadBlock(InBuffer.data() + InCount, BlockSize - InCount);
    InCount = static_cast<std::uint16_t>(InCount + got);
    InBlockOpen = got != 0 && InCount < BlockSize;
    InLastBlock = got == 0;
    if (got != 0) return;
  }
  InExhausted = InLastBlock;
  InCount = InFile->ReadBlock(InBuffer.data(), BlockSize);
  InBlockOpen = InCount != 0 && InCount < BlockSize && InFile->Streams();
  InLastBlock = InCount < BlockSize && !InBlockOpen;
  InPos = 0;
}

}  // namespace

std::uint8_t ReadBufferedByte() {
  if (InExhausted) return 0;
  if (InPos >= InCount) {
    RefillBuffer();
    if (InPos >= InCount) return 0;
  }
  return InBuffer[InPos++];
}

bool SkipBytes(std::size_t count) {
  // Once the input is used up every read gives 0 and changes nothing.
  for (; count > 0 && !InExhausted; --count) ReadBufferedByte();
  return !InExhausted;
}

// Past the end of a file of whole blocks the first read finds an empty
// last block; past a short one it leaves the input used up.
bool ReadPastEnd() {
  return InExhausted || (InLastBlock && InCount == 0);
}

}  // namespace bytesource
