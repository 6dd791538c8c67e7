// The LZW raster encoder: pixels in, one at a time; out go the minimum code
// size byte, the variable-width codes packed into data sub-blocks, and the
// zero-length sub-block that ends them.
//
// The dictionary is a 5003-slot hash table keyed by (prefix code, pixel) with
// quadratic probing; codes are at most 12 bits wide and the table is cleared
// only when it is full at width 12. Code bits gather in a 256-byte buffer that
// is written out as a sub-block once 254 or more whole bytes are pending.
//
// Pixels are queued and encoded a queue at a time, so that the state of the
// string being matched stays in registers; the bytes written are the same,
// they only leave a little later (the last of them in FinishRaster). Within
// runs of one colour, links between the strings of the run (RunNext, RunJump)
// stand in for the table look-ups, which give the same codes.
#include <array>
#include <cstdint>
#include <cstring>

#include "gif/encoder.h"

namespace tolve {
namespace {

constexpr std::uint32_t HashSlots = 5003;  // a prime: the probe sequence below relies on it
constexpr std::uint32_t LastCode = 4095;   // codes are at most 12 bits
constexpr std::uint32_t MaxCodeSize = 12;
constexpr std::uint32_t SubBlockTrigger = 254;  // whole bytes pending before a sub-block goes out

std::uint16_t InitCodeSize;
std::uint16_t CodeSize;
std::uint16_t ClearCode;
std::uint16_t EndCode;
std::uint16_t FreeCode;
std::uint16_t MaxCode;
std::uint16_t CurCode;
std::uint16_t PixelMask;  // ClearCode - 1
std::uint16_t LastPixel;  // the pixel that CurCode's string ends with

// One slot per word, so that a probe is one load and one compare:
//   bits 0-7   HashSuffix, the pixel the entry appends to its prefix
//   bits 8-19  HashPrefix, the code of the prefix string
//   bits 20-31 HashCode, the code of the entry
// Dictionary codes start at 6, so a zero word is an empty slot, and a reset
// clears the whole word.
std::array<std::uint32_t, HashSlots> HashSlot;
constexpr std::uint32_t SlotKeyMask = 0xFFFFF;
constexpr int SlotCodeShift = 20;

// Runs of one colour. RunNext[c]: the code of string c extended by its own
// last pixel, when that string is stored and has been met; 0 when not known.
// RunJump[c]: a longer reach, string c extended by k more of its last pixel
// (k >= 2), recorded when such a string is made; k = 0 when not known. Both
// only repeat what the tables hold, so following them gives the codes that
// pixel-by-pixel look-ups would.
struct RunReach {
  std::uint16_t Code;
  std::uint16_t Length;
};
std::array<std::uint16_t, LastCode + 1> RunNext;
std::array<RunReach, LastCode + 1> RunJump;
// The string where the current run of one colour began (ending with its first
// pixel), and how many more pixels of that colour CurCode has since: CurCode
// is always RunStart extended by RunSteps times LastPixel. RunStart =
// CurCode with RunSteps = 0 is always true, and is where every run begins.
std::uint16_t RunStart;
std::uint16_t RunSteps;

// Pending code bits, packed from bit 0 of byte 0 upwards. BitCount stays at
// most 2043: PutCode flushes at 254 whole bytes before adding up to 12 bits.
std::array<std::uint8_t, 256> OutBuffer;
std::uint16_t BitCount;

// Pixels passed to EncodePixel and not yet encoded.
constexpr std::uint32_t QueueSize = 4096;
std::array<std::uint8_t, QueueSize> PixelQueue;
std::uint32_t QueueCount;

// True when the `count` queued pixels from `from` on are all p, under `mask`.
// Eight at a time; every byte is tested alike, so byte order does not matter.
bool AllSame(std::uint32_t from, std::uint32_t count, std::uint32_t mask, std::uint32_t p) {
  constexpr std::uint64_t Bytes = 0x0101010101010101ull;
  const std::uint64_t wideMask = mask * Bytes, wideP = p * Bytes;
  std::uint32_t j = 0;
  for (; j + 8 <= count; j += 8) {
    std::uint64_t word;
    std::memcpy(&word, &PixelQueue[from + j], sizeof word);
    if ((word & wideMask) != wideP) return false;
  }
  for (; j < count; ++j)
    if ((PixelQueue[from + j] & mask) != p) return false;
  return true;
}

void WriteSubBlock(std::uint32_t count) {
  GifWriteByte(static_cast<std::uint8_t>(count & 0xFF));
  for (std::uint32_t i = 0; i < count; ++i) GifWriteByte(OutBuffer[i]);
}

// Adds a code of `codeSize` bits at bit `bitCount` of OutBuffer, first
// writing the whole pending bytes as a sub-block when 254 or more are there.
// One shift and at most three stores. The plain stores clear the bits above
// the code, so the next code can be ORed into its first byte.
inline void PutCode(std::uint32_t code, std::uint32_t& bitCount, std::uint32_t codeSize) {
  std::uint32_t byteIndex = bitCount >> 3;
  const std::uint32_t bitOffset = bitCount & 7;
  if (byteIndex >= SubBlockTrigger) [[unlikely]] {
    WriteSubBlock(byteIndex);
    // The partly filled byte moves to the front.
    OutBuffer[0] = OutBuffer[byteIndex];
    bitCount = bitOffset;
    byteIndex = 0;
  }
  if (bitOffset > 0) {
    const std::uint32_t v = code << bitOffset;
    OutBuffer[byteIndex] |= static_cast<std::uint8_t>(v & 0xFF);
    OutBuffer[byteIndex + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    OutBuffer[byteIndex + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
  } else {
    OutBuffer[byteIndex] = static_cast<std::uint8_t>(code & 0xFF);
    OutBuffer[byteIndex + 1] = static_cast<std::uint8_t>(code >> 8);
  }
  bitCount += codeSize;
}

void PutCode(std::uint32_t code) {
  std::uint32_t bitCount = BitCount;
  PutCode(code, bitCount, CodeSize);
  BitCount = static_cast<std::uint16_t>(bitCount);
}

void ClearTable() {
  CodeSize = InitCodeSize + 1;
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = ClearCode + 1;
  FreeCode = ClearCode + 2;
  MaxCode = static_cast<std::uint16_t>(1u << CodeSize);
  PixelMask = ClearCode - 1;
  HashSlot.fill(0);
  RunNext.fill(0);
  RunJump.fill({0, 0});
}

// Minimum code size from the active map: at least 2 (a two-colour image is
// coded like a four-colour one), and at most 8, enough for any 8-bit pixel.
void StartRaster() {
  const std::uint16_t bits = mirpa::PixelBits[mirpa::ActiveMap == 0 ? 0 : 1];
  InitCodeSize = bits < 2 ? 2 : (bits > 8 ? 8 : bits);
  GifWriteByte(static_cast<std::uint8_t>(InitCodeSize));
  BitCount = 0;
  ClearTable();
  PutCode(ClearCode);
}

// Where the search for (prefix, pixel) ended.
struct SearchResult {
  std::uint32_t Slot;  // the slot probed last; HashSlots when no empty slot was reached
  std::uint32_t Word;  // its word: 0 when empty, the entry when found
};

// The probes after the first, which held another entry: slots h + k^2
// (mod 5003), k = 1, 2, ..., the step growing 1, 3, 5, ... The sequence
// repeats after 5003 probes (and k, 5003 - k meet the same slot), so 5003
// probes have seen every slot it can reach.
SearchResult SearchFurther(std::uint32_t key, std::uint32_t slot) {
  for (std::uint32_t step = 1; step < 2 * HashSlots - 1; step += 2) {
    // slot < 5003 and step < 10006, so two subtractions bring it back.
    slot += step;
    if (slot >= HashSlots) slot -= HashSlots;
    if (slot >= HashSlots) slot -= HashSlots;
    const std::uint32_t word = HashSlot[slot];
    if (word == 0 || (word & SlotKeyMask) == key) return {slot, word};
  }
  return {HashSlots, 0};
}

void StartWithPixel(std::uint8_t pixel) {
  StartRaster();
  // A pixel at or above the clear code would be read as a control or
  // dictionary code; it is coded by its low bits instead.
  CurCode = pixel & PixelMask;
  LastPixel = CurCode;
  RunStart = CurCode;
  RunSteps = 0;
  NewRaster = false;
}

// Encodes the queued pixels. For each: if CurCode + pixel is in the table,
// it becomes CurCode; otherwise CurCode goes out, the new string gets the
// next free code, and the pixel starts the next string. With FollowRuns the
// run links are used and kept; without, a queue with few repeated pixels
// saves their upkeep, and the links stay correct, only fewer: a run is then
// taken to begin afresh at CurCode when the links are used again.
template <bool FollowRuns>
void EncodeQueued() {
  std::uint32_t cur = CurCode;
  std::uint32_t last = LastPixel;
  std::uint32_t runStart = RunStart;
  std::uint32_t runSteps = RunSteps;
  std::uint32_t bitCount = BitCount;
  std::uint32_t freeCode = FreeCode;
  std::uint32_t codeSize = CodeSize;
  std::uint32_t maxCode = MaxCode;
  const std::uint32_t mask = PixelMask;
  const std::uint32_t count = QueueCount;
  QueueCount = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t p = PixelQueue[i] & mask;
    if (FollowRuns && p == last) {
      // The run goes on. Jump when the next pixels cover a known reach.
      const RunReach jump = RunJump[cur];
      if (jump.Length != 0 && i + jump.Length <= count &&
          AllSame(i + 1, jump.Length - 1, mask, p)) {
        cur = jump.Code;
        runSteps += jump.Length;
        i += jump.Length - 1;
        continue;
      }
      // Otherwise follow the links one pixel at a time, as far as they go.
      std::uint32_t next = RunNext[cur];
      if (next != 0) {
        for (;;) {
          cur = next;
          ++runSteps;
          if (i + 1 == count || (PixelQueue[i + 1] & mask) != p || (next = RunNext[cur]) == 0)
            break;
          ++i;
        }
        continue;
      }
    }
    const std::uint32_t key = (cur << 8) | p;
    // ((p shl 5) xor CurCode) mod 5003; the value is below 8192 < 2 x 5003.
    std::uint32_t slot = (p << 5) ^ cur;
    if (slot >= HashSlots) slot -= HashSlots;
    // The empty test comes before the comparison.
    std::uint32_t word = HashSlot[slot];
    if (word != 0 && (word & SlotKeyMask) != key) [[unlikely]] {
      const SearchResult found = SearchFurther(key, slot);
      slot = found.Slot;
      word = found.Word;
    }
    if (word != 0) {
      const std::uint32_t code = word >> SlotCodeShift;
      if constexpr (FollowRuns) {
        runStart = code;
        runSteps = 0;
      }
      cur = code;
      last = p;
      continue;
    }
    // A new string, for the empty slot where the search ended. When no empty
    // slot was reached it is not stored, but its code is spent all the same,
    // so that every decoder, which makes an entry for each code it reads,
    // stays in step.
    PutCode(cur, bitCount, codeSize);
    const std::uint32_t n = freeCode;
    if (freeCode <= LastCode) {
      if (slot < HashSlots) {
        HashSlot[slot] = (freeCode << SlotCodeShift) | key;
        if (FollowRuns && p == last) {
          RunNext[cur] = static_cast<std::uint16_t>(freeCode);
          // The new string is the run's start extended by runSteps + 1.
          const std::uint32_t reach = runSteps + 1;
          if (reach >= 2 && reach > RunJump[runStart].Length)
            RunJump[runStart] = {static_cast<std::uint16_t>(freeCode),
                                 static_cast<std::uint16_t>(reach)};
        }
      }
      ++freeCode;
    }
    // The code just given out still went at the old width; from the next one
    // on, codes are one bit wider. At width 12 the table is full instead: the
    // clear code goes out at 12 bits and a fresh dictionary begins.
    if (n == maxCode) [[unlikely]] {
      if (codeSize >= MaxCodeSize) {
        PutCode(ClearCode, bitCount, codeSize);
        ClearTable();
        freeCode = FreeCode;
        codeSize = CodeSize;
        maxCode = MaxCode;
      } else {
        ++codeSize;
        maxCode *= 2;
      }
    }
    cur = p;
    last = p;
    if constexpr (FollowRuns) {
      runStart = p;
      runSteps = 0;
    }
  }
  CurCode = static_cast<std::uint16_t>(cur);
  LastPixel = static_cast<std::uint16_t>(last);
  if constexpr (FollowRuns) {
    RunStart = static_cast<std::uint16_t>(runStart);
    RunSteps = static_cast<std::uint16_t>(runSteps);
  } else {
    RunStart = static_cast<std::uint16_t>(cur);
    RunSteps = 0;
  }
  BitCount = static_cast<std::uint16_t>(bitCount);
  FreeCode = static_cast<std::uint16_t>(freeCode);
  CodeSize = static_cast<std::uint16_t>(codeSize);
  MaxCode = static_cast<std::uint16_t>(maxCode);
}

void EncodeQueue() {
  // Pixels equal to the one before, in a sample from the queue's start: the
  // run links pay when there are many.
  const std::uint32_t sample = QueueCount < 256 ? QueueCount : 256;
  std::uint32_t repeats = 0;
  for (std::uint32_t i = 1; i < sample; ++i) repeats += PixelQueue[i] == PixelQueue[i - 1];
  if (repeats * 4 >= sample)
    EncodeQueued<true>();
  else
    EncodeQueued<false>();
}

// A raster given up (NewRaster set again before its FinishRaster) may still
// have queued pixels: they are encoded, so that the sub-blocks they fill go
// out as they would have without the queue; the bits left over are dropped
// with the raster.
void FlushAbandonedRaster() {
  if (QueueCount != 0) EncodeQueue();
}

// Kept out of line, so that the per-pixel path stays a store and a count.
[[gnu::noinline]] void BeginRaster(std::uint8_t pixel) {
  FlushAbandonedRaster();
  StartWithPixel(pixel);
}

}  // namespace

void EncodePixel(std::uint8_t pixel) {
  if (NewRaster) [[unlikely]] {
    BeginRaster(pixel);
    return;
  }
  PixelQueue[QueueCount] = pixel;
  if (++QueueCount == QueueSize) EncodeQueue();
}

void FinishRaster() {
  if (NewRaster) {
    // No pixel since the last raster: an empty raster that every reader
    // accepts, a clear code and the end code.
    FlushAbandonedRaster();
    StartRaster();
  } else {
    EncodeQueue();
    PutCode(CurCode);
    // A decoder makes a dictionary entry for this code as for every other
    // (but the first after a clear). When that entry fills the width, as the
    // encoder's own next string would have, the decoder reads the end code one
    // bit wider; it is written so. (At the old width it would be read with
    // one bit more from whatever follows, which fails when it ends a byte.)
    if (FreeCode == MaxCode && CodeSize < MaxCodeSize) ++CodeSize;
  }
  PutCode(EndCode);
  const std::uint32_t pending = (BitCount + 7u) / 8;  // 1..256
  if (pending <= 255) {
    WriteSubBlock(pending);
  } else {
    // The end code ended in the buffer's last byte: that byte needs a
    // sub-block of its own.
    WriteSubBlock(255);
    GifWriteByte(1);
    GifWriteByte(OutBuffer[255]);
  }
  GifWriteByte(0);
  NewRaster = true;
}

}  // namespace tolve
