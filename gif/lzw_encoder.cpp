// The encoder's state and its public, one-byte-at-a-time form: EncodePixel
// queues pixels, and a queue at a time goes through the core in
// gif/lzw_encode.h with a sink that calls GifWriteByte for each byte.
//
// What keeps the queued form writing the bytes of the plain algorithm (one
// table look-up and one code write per pixel, as written out in
// tests/encoder/reference_encoder.h, which the tests compare it with):
// - Every pixel passed to EncodePixel is either encoded or waiting in
//   PixelQueue, in the order given. The queue is encoded before anything
//   else touches the raster: when it is full, before FinishRaster ends the
//   raster, before an inline call goes on, and before a new raster starts
//   after one given up.
// - Between queues, the core's state (the string being matched, the table,
//   the code width, the pending bits) is exactly what the plain algorithm
//   has after the same pixels; only the bytes of full sub-blocks may not
//   have left yet, and they leave in the same order.
// - The run links stand in for look-ups only where the table holds the same
//   answer (see lzw_encode.h), so they change no code.
#include "gif/lzw_encode.h"

namespace tolve {
namespace lzw {

std::uint16_t InitCodeSize;
std::uint16_t CodeSize;
std::uint16_t ClearCode;
std::uint16_t EndCode;
std::uint16_t FreeCode;
std::uint16_t MaxCode;
std::uint16_t CurCode;
std::uint16_t PixelMask;
std::uint16_t LastPixel;
std::array<std::uint32_t, HashSlots> HashSlot;
std::array<std::uint16_t, LastCode + 1> RunNext;
std::array<RunReach, LastCode + 1> RunJump;
bool RunLinksSet = true;
std::uint16_t RunStart;
std::uint16_t RunSteps;
std::array<std::uint8_t, OutData + 256 + 4> OutBlock;
std::uint32_t OutFill;
std::uint32_t OutPartial;
std::uint32_t OutBits;

void ClearTable() {
  CodeSize = InitCodeSize + 1;
  ClearCode = static_cast<std::uint16_t>(1u << InitCodeSize);
  EndCode = ClearCode + 1;
  FreeCode = ClearCode + 2;
  MaxCode = static_cast<std::uint16_t>(1u << CodeSize);
  PixelMask = ClearCode - 1;
  HashSlot.fill(0);
  if (RunLinksSet) {
    RunNext.fill(0);
    RunJump.fill({0, 0});
    RunLinksSet = false;
  }
}

namespace {

// The public sink: one GifWriteByte call per byte.
struct ByteAtATime {
  void Write(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) GifWriteByte(bytes[i]);
  }
};

// Pixels passed to EncodePixel and not yet encoded.
std::array<std::uint8_t, StretchSize> PixelQueue;
std::uint32_t QueueCount;

// Kept out of line, so that the per-pixel path stays a store and a count.
[[gnu::noinline]] void BeginRaster(std::uint8_t pixel) {
  // A raster given up (NewRaster set again before its FinishRaster) may still
  // have queued pixels: they are encoded, so that the sub-blocks they fill go
  // out as they would have without the queue; the bits left over are dropped
  // with the raster.
  EncodeQueuedPixels();
  ByteAtATime sink;
  StartWithPixel(pixel, sink);
}

}  // namespace

// Out of line too: EncodePixel calls it once per 4096 pixels.
[[gnu::noinline]] void EncodeQueuedPixels() {
  if (QueueCount == 0) return;
  const std::uint32_t count = QueueCount;
  QueueCount = 0;
  ByteAtATime sink;
  EncodeStretch(PixelQueue.data(), count, sink);
}

}  // namespace lzw

void EncodePixel(std::uint8_t pixel) {
  if (NewRaster) [[unlikely]] {
    lzw::BeginRaster(pixel);
    return;
  }
  lzw::PixelQueue[lzw::QueueCount] = pixel;
  if (++lzw::QueueCount == lzw::StretchSize) lzw::EncodeQueuedPixels();
}

void FinishRaster() {
  lzw::ByteAtATime sink;
  FinishRaster(sink);
}

}  // namespace tolve
