// The LZW raster decoder: variable-width codes from the data sub-blocks,
// expanded through the (Prefix, Suffix) dictionary into GifPutPixel.
#include "gif/decoder.h"
#include "gif/decoder_internal.h"

namespace mirpa {

namespace {

// The code width starts one bit above the minimum code size; the entries
// start right after the two control codes.
struct CodeWidth {
  std::uint16_t codeSize;
  std::int16_t maxCode;
  std::int16_t freeCode;
};

CodeWidth StartWidth(std::uint16_t initCodeSize) {
  auto codeSize = static_cast<std::uint16_t>(initCodeSize + 1);
  auto clearCode = static_cast<std::uint16_t>(1u << initCodeSize);
  return {codeSize, static_cast<std::int16_t>(1 << codeSize),
          static_cast<std::int16_t>(clearCode + 2)};
}

}  // namespace

void ResetCodeSize() {
  CodeWidth width = StartWidth(InitCodeSize);
  CodeSize = width.codeSize;
  MaxCode = width.maxCode;
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = static_cast<std::uint16_t>(ClearCode + 1);
  FirstFree = static_cast<std::uint16_t>(EndCode + 1);
  FreeCode = width.freeCode;
}

std::uint16_t ReadCode() {
  return NextCode(BitBuffer, BitsLeft, BlockLeft, CodeSize);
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
  const std::uint16_t clearCode = ClearCode;
  const std::uint16_t endCode = EndCode;
  const std::uint16_t firstFree = FirstFree;
  std::uint16_t codeSize = CodeSize;
  std::int16_t maxCode = MaxCode;
  std::int16_t freeCode = FreeCode;
  std::uint16_t oldCode = 0;
  std::uint16_t inCode = 0;
  std::uint16_t firstChar = 0;
  std::uint32_t bitBuffer = 0;
  std::int16_t bitsLeft = 0;
  std::uint16_t blockLeft = 0;
  std::uint8_t* const stack = PixelStack.data();
  std::int16_t result = 0;

  // Makes the entry (previous string + first pixel of this one) and moves
  // on; the width grows right after entry 2^width - 1 has been made. Once
  // entry 4095 exists the table is full: no more entries, and the width
  // stays 12 until the next clear code.
  auto addEntry = [&] {
    if (freeCode < static_cast<std::int16_t>(TableSize)) {
      Suffix[freeCode] = static_cast<std::uint8_t>(firstChar);
      Prefix[freeCode] = oldCode;
      ++freeCode;
    }
    oldCode = inCode;
    if (freeCode >= maxCode && codeSize < 12) {
      ++codeSize;
      maxCode = static_cast<std::int16_t>(maxCode * 2);
    }
  };

  for (;;) {
    std::uint16_t code = NextCode(bitBuffer, bitsLeft, blockLeft, codeSize);
    // The table is updated before the string's pixels go out: the sink
    // cannot see the difference, and less state has to live across its
    // calls.
    if (code < clearCode) {
      // A root code: one pixel.
      inCode = code;
      firstChar = code;
      addEntry();
      GifPutPixel(static_cast<std::uint8_t>(code));
    } else if (code == clearCode) {
      CodeWidth width = StartWidth(InitCodeSize);
      codeSize = width.codeSize;
      maxCode = width.maxCode;
      freeCode = width.freeCode;
      // A run of clear codes is one clear; the code after it starts the
      // new table as a single pixel, whatever its value.
      do {
        code = NextCode(bitBuffer, bitsLeft, blockLeft, codeSize);
      } while (code == clearCode);
      if (code == endCode) break;
      oldCode = code;
      firstChar = code;
      GifPutPixel(code);
    } else if (code == endCode) {
      break;
    } else {
      inCode = code;
      std::size_t count = 0;
      // A code not yet in the table (or beyond it) stands for the previous
      // string followed by that string's first pixel.
      if (static_cast<std::int16_t>(code) >= freeCode) {
        code = oldCode;
        stack[count++] = static_cast<std::uint8_t>(firstChar);
      }
      while (code >= firstFree) {
        // A well-formed chain is at most 4092 long; a longer one is a
        // corrupt stream or a cycle, and the stack would overflow.
        if (count >= TableSize - 1) break;
        stack[count++] = Suffix[code];
        code = Prefix[code];
      }
      if (code >= firstFree) {
        result = -1;
        break;
      }
      firstChar = code;
      stack[count++] = static_cast<std::uint8_t>(code);
      addEntry();
      // The chain was pushed last pixel first; pop it first to last.
      do {
        GifPutPixel(stack[--count]);
      } while (count != 0);
    }
  }

  CodeSize = codeSize;
  MaxCode = maxCode;
  FreeCode = freeCode;
  OldCode = oldCode;
  InCode = inCode;
  FirstChar = firstChar;
  StackCount = 0;
  BitBuffer = bitBuffer;
  BitsLeft = bitsLeft;
  BlockLeft = blockLeft;
  return result;
}

}  // namespace mirpa
