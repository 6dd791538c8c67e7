// The whole-file reader's seam to the LZW raster decoder. The decoder's
// tables and bit reader are the library's one global instance today, so the
// seam holds a lock around each raster: decoders on several threads stay
// correct, their rasters are decoded one at a time. When the core keeps its
// state per instance, this file is the one to change.
#include "gif/frame_raster.h"

#include <cstring>
#include <mutex>

#include "gif/lzw_decode.h"

namespace mirpa {
namespace {

std::mutex RasterLock;

// Thrown by the sink at the first pixel beyond the image, to end the raster.
struct ImageFull {};

// SpanSink's fill, but a raster that runs on past the image ends there.
struct BoundedSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
  std::span<std::uint8_t> Pixels;
  std::size_t Count = 0;

  void Put(std::uint16_t pixel) {
    if (Count == Pixels.size()) throw ImageFull{};
    Pixels[Count++] = static_cast<std::uint8_t>(pixel);
  }
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    const std::size_t room = Pixels.size() - Count;
    std::memcpy(Pixels.data() + Count, pixels, n < room ? n : room);
    Count += n < room ? n : room;
    if (n > room) throw ImageFull{};
  }
  std::uint8_t* Room(std::size_t n) {
    return Count + n + RoomSlack <= Pixels.size() ? Pixels.data() + Count : nullptr;
  }
  void Advance(std::size_t n) { Count += n; }
};

}  // namespace

RasterResult DecodeFrameRaster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> out) {
  MemorySource source{raster};
  BoundedSink sink{out};
  const std::lock_guard lock(RasterLock);
  try {
    const std::int16_t result = DecodeRaster(source, sink);
    return {result, sink.Count};
  } catch (const ImageFull&) {
    return {0, out.size()};
  }
}

}  // namespace mirpa
