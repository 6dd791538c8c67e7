// The LZW raster encoder: pixels in, one at a time; out go the minimum code
// size byte, the variable-width codes packed into data sub-blocks, and the
// zero-length sub-block that ends them.
//
// The dictionary is a 5003-slot hash table keyed by (prefix code, pixel) with
// quadratic probing; codes are at most 12 bits wide and the table is cleared
// only when it is full at width 12. Code bits gather in a 256-byte buffer that
// is written out as a sub-block once 254 or more whole bytes are pending.
#include <array>
#include <cstdint>

#include "gif/encoder.h"

namespace tolve {
namespace {

constexpr std::uint16_t HashSlots = 5003;  // a prime: the probe sequence below relies on it
constexpr std::uint16_t LastCode = 4095;   // codes are at most 12 bits
constexpr std::uint16_t MaxCodeSize = 12;
constexpr std::uint16_t SubBlockTrigger = 254;  // whole bytes pending before a sub-block goes out

std::uint16_t InitCodeSize;
std::uint16_t CodeSize;
std::uint16_t ClearCode;
std::uint16_t EndCode;
std::uint16_t FreeCode;
std::uint16_t MaxCode;
std::uint16_t CurCode;
std::uint16_t CurPixel;
std::uint16_t HashIndex;
std::uint16_t ProbeStep;

// One entry per slot: the string (HashPrefix, HashSuffix) has code HashCode.
// Dictionary codes start at 6, so HashCode 0 marks an empty slot, and only
// HashCode is cleared on a reset.
std::array<std::uint16_t, HashSlots> HashPrefix;
std::array<std::uint8_t, HashSlots> HashSuffix;
std::array<std::uint16_t, HashSlots> HashCode;

// Pending code bits, packed from bit 0 of byte 0 upwards. BitCount stays at
// most 2043: PutCode flushes at 254 whole bytes before adding up to 12 bits.
std::array<std::uint8_t, 256> OutBuffer;
std::uint16_t BitCount;
std::uint16_t ByteIndex;
std::uint16_t BitOffset;

void WriteSubBlock(std::uint16_t count) {
  GifWriteByte(static_cast<std::uint8_t>(count & 0xFF));
  for (std::uint16_t i = 0; i < count; ++i) GifWriteByte(OutBuffer[i]);
}

void PutCode(std::uint16_t code) {
  ByteIndex = BitCount >> 3;
  BitOffset = BitCount & 7;
  if (ByteIndex >= SubBlockTrigger) {
    WriteSubBlock(ByteIndex);
    // The partly filled byte moves to the front.
    OutBuffer[0] = OutBuffer[ByteIndex];
    BitCount = BitOffset;
    ByteIndex = 0;
  }
  // One shift and at most three stores. The plain stores clear the bits above
  // the code, so the next code can be ORed into its first byte.
  if (BitOffset > 0) {
    const std::uint32_t v = static_cast<std::uint32_t>(code) << BitOffset;
    OutBuffer[ByteIndex] |= static_cast<std::uint8_t>(v & 0xFF);
    OutBuffer[ByteIndex + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
    OutBuffer[ByteIndex + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
  } else {
    OutBuffer[ByteIndex] = static_cast<std::uint8_t>(code & 0xFF);
    OutBuffer[ByteIndex + 1] = static_cast<std::uint8_t>(code >> 8);
  }
  BitCount = static_cast<std::uint16_t>(BitCount + CodeSize);
}

void ClearTable() {
  CodeSize = InitCodeSize + 1;
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = ClearCode + 1;
  FreeCode = ClearCode + 2;
  MaxCode = static_cast<std::uint16_t>(1u << CodeSize);
  HashCode.fill(0);
}

// Minimum code size from the active map: at least 2 (a two-colour image is
// coded like a four-colour one), and at most 8, enough for any 8-bit pixel.
void StartCodeSize() {
  const std::uint16_t bits = mirpa::PixelBits[mirpa::ActiveMap == 0 ? 0 : 1];
  InitCodeSize = bits < 2 ? 2 : (bits > 8 ? 8 : bits);
  GifWriteByte(static_cast<std::uint8_t>(InitCodeSize));
  BitCount = 0;
  ClearTable();
  PutCode(ClearCode);
}

// The string CurCode + CurPixel is new: CurCode goes out and the new string
// gets the next free code, stored in the empty slot HashIndex. When the search
// found no empty slot, the code is spent all the same without being stored,
// so that every decoder, which makes an entry for each code it reads, stays
// in step.
void AddString(bool emptySlotFound) {
  PutCode(CurCode);
  const std::uint16_t n = FreeCode;
  if (FreeCode <= LastCode) {
    if (emptySlotFound) {
      HashPrefix[HashIndex] = CurCode;
      HashSuffix[HashIndex] = static_cast<std::uint8_t>(CurPixel);
      HashCode[HashIndex] = FreeCode;
    }
    ++FreeCode;
  }
  // The code just given out still went at the old width; from the next one
  // on, codes are one bit wider. At width 12 the table is full instead: the
  // clear code goes out at 12 bits and a fresh dictionary begins.
  if (n == MaxCode) {
    if (CodeSize >= MaxCodeSize) {
      PutCode(ClearCode);
      ClearTable();
    } else {
      ++CodeSize;
      MaxCode = static_cast<std::uint16_t>(MaxCode * 2);
    }
  }
  CurCode = CurPixel;
}

}  // namespace

void EncodePixel(std::uint8_t pixel) {
  if (NewRaster) {
    StartCodeSize();
    // A pixel at or above the clear code would be read as a control or
    // dictionary code; it is coded by its low bits instead.
    CurCode = pixel & (ClearCode - 1);
    NewRaster = false;
    return;
  }
  CurPixel = pixel & (ClearCode - 1);
  HashIndex = static_cast<std::uint16_t>(((CurPixel << 5) ^ CurCode) % HashSlots);
  ProbeStep = 1;
  // Slots h + k^2 (mod 5003), k = 0, 1, 2, ... The sequence repeats after
  // 5003 probes (and k, 5003 - k meet the same slot), so 5003 probes have
  // seen every slot it can reach.
  for (std::uint16_t probes = 0; probes < HashSlots; ++probes) {
    const std::uint16_t code = HashCode[HashIndex];
    if (code == 0) {
      AddString(true);
      return;
    }
    if (HashPrefix[HashIndex] == CurCode && HashSuffix[HashIndex] == CurPixel) {
      CurCode = code;
      return;
    }
    HashIndex = static_cast<std::uint16_t>(HashIndex + ProbeStep);
    ProbeStep = static_cast<std::uint16_t>(ProbeStep + 2);
    while (HashIndex >= HashSlots) HashIndex = static_cast<std::uint16_t>(HashIndex - HashSlots);
  }
  AddString(false);
}

void FinishRaster() {
  if (NewRaster) {
    // No pixel since the last raster: an empty raster that every reader
    // accepts, a clear code and the end code.
    StartCodeSize();
  } else {
    PutCode(CurCode);
  }
  PutCode(EndCode);
  const std::uint16_t pending = static_cast<std::uint16_t>((BitCount + 7) / 8);  // 1..256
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
