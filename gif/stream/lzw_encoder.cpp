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
#include "gif/stream/lzw_encode.h"

#include <atomic>
#include <cstdlib>
#include <new>

#include <sys/mman.h>

namespace tolve {
namespace lzw {

namespace {

// Zeroed tables given back, for the next state that needs one. Lock-free, so
// that a child forked while another thread held a table can take tables of
// its own without waiting on anything. Constant-initialized and with nothing
// to destroy, so that states going at exit can still give theirs back.
constexpr std::size_t CachedTables = 8;
constinit std::array<std::atomic<std::uint16_t*>, CachedTables> StringTableCache{};

// Empties the direct table's entries of the codes spent since the last clear.
void ForgetSpentStrings(EncoderState& e) {
  if (e.StringCode)
    for (std::uint32_t code = 0; code < e.SpentEnd; ++code) e.StringCode[e.SpentIndex[code]] = 0;
  e.SpentEnd = 0;
}

}  // namespace

EncoderState GlobalEncoder{};

std::uint16_t* TakeStringTable(bool make) {
  for (auto& cached : StringTableCache)
    if (std::uint16_t* table = cached.exchange(nullptr, std::memory_order_acquire)) return table;
  if (!make) return nullptr;
  constexpr std::size_t Bytes = StringTableEntries * sizeof(std::uint16_t);
  auto* table = static_cast<std::uint16_t*>(std::calloc(StringTableEntries, sizeof(std::uint16_t)));
  if (table == nullptr) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
  // Its pages in one call rather than a fault each: on many threads at once
  // the faults contend, and cost several times the pages' zeroing.
  const std::uintptr_t begin =
      (reinterpret_cast<std::uintptr_t>(table) + 4095) & ~std::uintptr_t{4095};
  const std::uintptr_t end =
      (reinterpret_cast<std::uintptr_t>(table) + Bytes) & ~std::uintptr_t{4095};
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#endif
  return table;
}

void GiveBackStringTable(std::uint16_t* table) {
  for (auto& cached : StringTableCache) {
    std::uint16_t* empty = nullptr;
    if (cached.compare_exchange_strong(empty, table, std::memory_order_release)) return;
  }
  std::free(table);
}

void DropCachedStringTables() {
  for (auto& cached : StringTableCache)
    std::free(cached.exchange(nullptr, std::memory_order_acquire));
}

EncoderState::~EncoderState() {
  ForgetSpentStrings(*this);
}

void ClearTable(EncoderState& e) {
  ForgetSpentStrings(e);
  if (!e.StringCode) {
    e.StringCode.reset(
        TakeStringTable(e.PixelsEncoded >= DirectTableAfter || e.RasterPixels >= DirectTableFor));
    // The slots' words: the look-ups until now search them, and so does a
    // stretch that goes on after taking the table here.
    e.HashSlot.fill(0);
  }
  if (e.StringCode) e.Taken.fill(0);
  e.CodeSize = e.InitCodeSize + 1;
  e.ClearCode = static_cast<std::uint16_t>(1u << e.InitCodeSize);
  e.EndCode = e.ClearCode + 1;
  e.FreeCode = e.ClearCode + 2;
  e.MaxCode = static_cast<std::uint16_t>(1u << e.CodeSize);
  e.PixelMask = e.ClearCode - 1;
  if (e.RunLinksSet) {
    e.RunNext.fill(0);
    e.RunJump.fill({0, 0});
    e.RunWalked.fill({0, 0});
    e.RunLinksSet = false;
  }
}

namespace {

// Kept out of line, so that the per-pixel path stays a store and a count.
[[gnu::noinline]] void BeginRaster(std::uint8_t pixel) {
  // A raster given up (NewRaster set again before its FinishRaster) may still
  // have queued pixels: they are encoded, so that the sub-blocks they fill go
  // out as they would have without the queue; the bits left over are dropped
  // with the raster.
  EncodeQueuedPixels();
  CallbackByteSink sink;
  StartWithPixel(GlobalEncoder, pixel, sink);
}

}  // namespace

// Out of line too: EncodePixel calls it once per 4096 pixels.
[[gnu::noinline]] void EncodeQueuedPixels() {
  EncoderState& e = GlobalEncoder;
  if (e.QueueCount == 0) return;
  const std::uint32_t count = e.QueueCount;
  e.QueueCount = 0;
  CallbackByteSink sink;
  EncodeStretch(e, e.PixelQueue.data(), count, sink);
}

}  // namespace lzw

bool& NewRaster = lzw::GlobalEncoder.NewRaster;

void EncodePixel(std::uint8_t pixel) {
  lzw::EncoderState& e = lzw::GlobalEncoder;
  if (e.NewRaster) [[unlikely]] {
    lzw::BeginRaster(pixel);
    return;
  }
  e.PixelQueue[e.QueueCount] = pixel;
  if (++e.QueueCount == lzw::StretchSize) lzw::EncodeQueuedPixels();
}

void FinishRaster() {
  CallbackByteSink sink;
  FinishRaster(sink);
}

}  // namespace tolve
