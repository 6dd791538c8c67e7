// The whole-file reader's seam to the LZW raster decoder: each thread
// decodes on tables of its own (a RasterDecoder), so rasters of any number of
// decoders and threads are decoded at once, and the global decoder state
// that the callback form uses is left alone.
#include "gif/file/frame_raster.h"

#include <cstring>
#include <vector>

#include "gif/stream/gathered_source.h"
#include "gif/stream/raster_decoder.h"
#include "gif/file/stream_raster.h"

namespace mirpa {
namespace {

// Thrown by the sink at the first pixel beyond the image, to end the raster.
struct ImageFull {};

// SpanSink's fill, but a raster that runs on past the image ends there.
struct BoundedSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
  static constexpr bool CopiesFromOutput = true;
  std::span<std::uint8_t> Pixels;
  std::size_t Count = 0;

  void Put(std::uint16_t pixel) {
    if (Count == Pixels.size()) throw ImageFull{};
    Pixels[Count++] = static_cast<std::uint8_t>(pixel);
  }
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    const std::size_t room = Pixels.size() - Count;
    const std::size_t taken = n < room ? n : room;
    std::memcpy(Pixels.data() + Count, pixels, taken);
    Count += taken;
    if (n > room) throw ImageFull{};
  }
  std::uint8_t* Room(std::size_t n) {
    return Count + n + RoomSlack <= Pixels.size() ? Pixels.data() + Count : nullptr;
  }
  void Advance(std::size_t n) { Count += n; }
};

// Each thread's tables, shared by every kind of source.
RasterDecoder& ThreadDecoder() {
  thread_local RasterDecoder decoder;
  return decoder;
}

template <ByteSource Source>
RasterResult DecodeBounded(Source& source, std::span<std::uint8_t> out) {
  BoundedSink sink{out};
  try {
    // The sink ends the raster at the first pixel beyond the image, so a
    // bound just past it is the image's run-on bound.
    const std::int16_t result = ThreadDecoder().Decode(source, sink, out.size() + 1);
    return {result, sink.Count};
  } catch (const ImageFull&) {
    return {0, out.size()};
  }
}

}  // namespace

RasterResult DecodeFrameRaster(std::span<const std::uint8_t> raster, std::span<std::uint8_t> out) {
  // The raster's data in one piece, so that its codes are read without a
  // test for the end of a sub-block each.
  thread_local std::vector<std::uint8_t> gathered;
  GatheredSource source = Gather(raster, gathered);
  return DecodeBounded(source, out);
}

RasterResult DecodeFrameRaster(StreamRasterSource& raster, std::span<std::uint8_t> out) {
  return DecodeBounded(raster, out);
}

}  // namespace mirpa
