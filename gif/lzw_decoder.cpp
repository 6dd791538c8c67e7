// The LZW raster decoder: variable-width codes from the data sub-blocks,
// expanded through the (Prefix, Suffix) dictionary into GifPutPixel.
#include "gif/decoder.h"
#include "gif/decoder_internal.h"

namespace mirpa {

// The width starts one bit above the minimum code size; the entries start
// right after the two control codes. The tables and the bit reader are left
// alone.
void ResetCodeSize() {
  CodeSize = static_cast<std::uint16_t>(InitCodeSize + 1);
  MaxCode = static_cast<std::int16_t>(1 << CodeSize);
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = static_cast<std::uint16_t>(ClearCode + 1);
  FirstFree = static_cast<std::uint16_t>(EndCode + 1);
  FreeCode = static_cast<std::int16_t>(FirstFree);
}

// The next code of CodeSize bits, least significant bit first. The unused
// bits of the last data byte sit in bits 16 and up of BitBuffer; the code is
// built in the top CodeSize bits of its low 16 bits. A byte is read only when
// the code needs one of its bits. The zero-length block that ends the data
// ends the raster as an end code would: the bits of a code cut short by it
// are dropped and EndCode is returned.
std::uint16_t ReadCode() {
  std::int16_t need = static_cast<std::int16_t>(CodeSize);
  while (need > BitsLeft) {
    BitBuffer >>= BitsLeft;
    need = static_cast<std::int16_t>(need - BitsLeft);
    std::int16_t next = ReadDataByte();
    if (next < 0) {
      BitsLeft = 0;
      return EndCode;
    }
    auto byte = static_cast<std::uint8_t>(next);
    BitBuffer = (BitBuffer & 0xFFFFu) | (static_cast<std::uint32_t>(byte) << 16);
    BitsLeft = 8;
  }
  if (need > 0) {
    BitBuffer >>= need;
    BitsLeft = static_cast<std::int16_t>(BitsLeft - need);
  }
  return static_cast<std::uint16_t>((static_cast<std::uint16_t>(BitBuffer) >> (16 - CodeSize)) &
                                    CodeMask[CodeSize]);
}

std::int16_t DecodeRaster() {
  Prefix.fill(0);
  Suffix.fill(0);
  PixelStack.fill(0);
  OldCode = 0;
  InCode = 0;
  FirstChar = 0;
  StackCount = 0;
  BlockLeft = 0;
  BitsLeft = 0;
  BitBuffer = 0;

  InitCodeSize = GifReadByte();
  if (InitCodeSize < 2 || InitCodeSize > 9) return -1;
  ResetCodeSize();

  // The hot state lives in locals for the length of the raster and is
  // written back to the globals when it ends.
  const std::uint32_t clearCode = ClearCode;
  const std::uint32_t endCode = EndCode;
  const std::uint32_t firstFree = FirstFree;
  std::uint32_t codeSize = CodeSize;
  std::uint32_t mask = CodeMask[codeSize];  // MaxCode - 1
  std::uint32_t freeCode = FirstFree;
  std::uint32_t oldCode = 0;
  std::uint32_t inCode = 0;
  std::uint32_t firstChar = 0;
  // The bit buffer as a window on the bit stream: bit 16 is the next unused
  // bit, the bits below it are the last ones used. Putting each byte right
  // above the unused bits and shifting by the width once per code leaves
  // the same low 32 bits as ReadCode's way of shifting the unused bits down
  // before each byte; 64 bits give the byte room above them.
  std::uint64_t bitBuffer = 0;
  std::uint32_t bitsLeft = 0;
  std::uint8_t* const stack = PixelStack.data();
  std::int16_t result = 0;
  // The sub-block count stays in a register too: nothing reads BlockLeft
  // while a raster is being decoded.
  std::uint32_t blockLeft = 0;

  // NextDataByte on the local count: a length byte when the block is used
  // up, and NoData for the zero-length block that ends the data.
  constexpr std::uint32_t NoData = 0x100;
  auto readByte = [&]() -> std::uint32_t {
    if (blockLeft != 0) [[likely]] {
      --blockLeft;
      return GifReadByte();
    }
    blockLeft = GifReadByte();
    if (blockLeft == 0) [[unlikely]]
      return NoData;
    --blockLeft;
    return GifReadByte();
  };

  // ReadCode on the local window, including its end of the data: the bits
  // of a code cut short are dropped, the buffer shifted as ReadCode leaves
  // it, and the end code returned.
  auto readCode = [&]() -> std::uint32_t {
    while (bitsLeft < codeSize) {
      std::uint32_t byte = readByte();
      if (byte == NoData) [[unlikely]] {
        bitBuffer >>= bitsLeft;
        bitsLeft = 0;
        return endCode;
      }
      bitBuffer |= static_cast<std::uint64_t>(byte) << (16 + bitsLeft);
      bitsLeft += 8;
    }
    auto code = static_cast<std::uint32_t>(bitBuffer >> 16) & mask;
    bitBuffer >>= codeSize;
    bitsLeft -= codeSize;
    return code;
  };

  // The entry for the previous string plus the first pixel of this one.
  // The width grows right after entry 2^width - 1 has been made, so
  // FreeCode reaches mask + 1 only at width 12: the table is then full, no
  // more entries are made and the width stays 12 until the next clear.
  auto addEntry = [&](std::uint32_t first) {
    if (freeCode <= mask) [[likely]] {
      Suffix[freeCode] = static_cast<std::uint8_t>(first);
      Prefix[freeCode] = static_cast<std::uint16_t>(oldCode);
      ++freeCode;
      if (freeCode > mask && codeSize < 12) [[unlikely]] {
        ++codeSize;
        mask = mask * 2 + 1;
      }
    }
  };

  // The start of a table, at the start of the raster and after a clear
  // code: a run of clear codes is one clear, and the code after it is a
  // single pixel, whatever its value, with no entry made. False at the end.
  auto startTable = [&]() -> bool {
    std::uint32_t code = 0;
    do {
      code = readCode();
    } while (code == clearCode);
    if (code == endCode) return false;
    oldCode = code;
    firstChar = code;
    GifPutPixel(static_cast<std::uint16_t>(code));
    return true;
  };

  // Each string's entry is made before its pixels go out: the sink cannot
  // tell, and less state has to be kept across its calls.
  for (bool more = startTable(); more;) {
    std::uint32_t code = readCode();

    if (code < clearCode) {
      // A root code: one pixel.
      inCode = code;
      firstChar = code;
      addEntry(code);
      oldCode = code;
      GifPutPixel(static_cast<std::uint8_t>(code));
      continue;
    }

    // The two control codes in one test.
    if (code - clearCode < 2) [[unlikely]] {
      if (code == endCode) break;
      codeSize = InitCodeSize + 1u;
      mask = CodeMask[codeSize];
      freeCode = firstFree;
      if (!startTable()) break;
      continue;
    }
    inCode = code;
    if (code < freeCode) {
      // The most common entry, a root and one more pixel, needs no stack.
      std::uint32_t prefix = Prefix[code];
      if (prefix < firstFree) {
        std::uint32_t last = Suffix[code];
        firstChar = prefix;
        addEntry(prefix);
        oldCode = code;
        GifPutPixel(static_cast<std::uint8_t>(prefix));
        GifPutPixel(static_cast<std::uint8_t>(last));
        continue;
      }
    }

    std::uint8_t* top = stack;
    // A code not yet in the table (or beyond it) stands for the previous
    // string followed by that string's first pixel.
    if (code >= freeCode) [[unlikely]] {
      code = oldCode;
      *top++ = static_cast<std::uint8_t>(firstChar);
    }
    while (code >= firstFree) {
      // A well-formed chain is at most 4092 long; a longer one is a
      // corrupt stream or a cycle, and would overflow the stack.
      if (top == stack + TableSize - 1) [[unlikely]] {
        result = -1;
        break;
      }
      *top++ = Suffix[code];
      code = Prefix[code];
    }
    if (result != 0) [[unlikely]]
      break;
    firstChar = code;
    *top++ = static_cast<std::uint8_t>(code);
    addEntry(code);
    oldCode = inCode;
    // The chain was pushed last pixel first; pop it first to last.
    do {
      GifPutPixel(*--top);
    } while (top != stack);
  }

  CodeSize = static_cast<std::uint16_t>(codeSize);
  MaxCode = static_cast<std::int16_t>(mask + 1);
  FreeCode = static_cast<std::int16_t>(freeCode);
  OldCode = static_cast<std::uint16_t>(oldCode);
  InCode = static_cast<std::uint16_t>(inCode);
  FirstChar = static_cast<std::uint16_t>(firstChar);
  StackCount = 0;
  BlockLeft = static_cast<std::uint16_t>(blockLeft);
  BitBuffer = static_cast<std::uint32_t>(bitBuffer);
  BitsLeft = static_cast<std::int16_t>(bitsLeft);
  return result;
}

}  // namespace mirpa
