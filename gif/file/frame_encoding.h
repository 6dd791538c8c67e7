// A frame's raster as the whole-file writer encodes it, into any byte sink:
// GifWriter writes it into its bytes, the frame optimizer counts the bytes of
// each way of writing a frame to keep the smallest.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "gif/base/pass_walk.h"
#include "gif/file/gif_file.h"
#include "gif/stream/lzw_encode.h"

namespace tolve {

// Bits a map of `colors` entries needs: 1..8 (1 for none). (Declared for
// users in gif_writer.h.)
std::uint8_t MapBits(std::size_t colors);

// A sink that keeps nothing but the count of bytes.
struct CountingSink {
  std::size_t Bytes = 0;
  void Write(const std::uint8_t*, std::size_t count) { Bytes += count; }
};

// The pixels the raster gave, in its order (the passes' for an interlaced
// frame, else the single pass, 5, top to bottom), and the end code. The
// code size follows the map the frame is drawn with (its own, else the
// screen's of `screenBits`), widened when an index lies beyond it, so that
// no index is lost; with `narrowCodes` it is what the indices need alone
// (the format allows a code size below the map's: the smaller files).
template <ByteSink Sink>
void EncodeFrameRaster(lzw::EncoderState& encoder, const mirpa::Frame& frame,
                       std::uint8_t screenBits, Sink& sink, bool narrowCodes = false) {
  const std::size_t width = frame.Width;
  const bool hasMap = !frame.LocalMap.empty();
  const std::uint8_t bits = narrowCodes ? 1 : hasMap ? MapBits(frame.LocalMap.size()) : screenBits;
  const std::uint8_t highest =
      frame.Indices.empty() ? 0 : *std::max_element(frame.Indices.begin(), frame.Indices.end());
  encoder.MapBits = std::max(bits, MapBits(std::size_t{highest} + 1));
  encoder.NewRaster = true;
  std::size_t left = std::min(frame.Decoded, std::size_t{frame.Width} * frame.Height);
  encoder.RasterPixels = static_cast<std::uint32_t>(std::min<std::size_t>(left, UINT32_MAX));
  mirpa::PassRow<std::uint32_t> at{static_cast<std::uint16_t>(frame.Interlaced ? 1 : 5), 0};
  for (std::uint32_t n = 0; n < frame.Height && left > 0; ++n) {
    const std::size_t take = std::min(width, left);
    EncodePixels(encoder, std::span(frame.Indices).subspan(at.Y * width, take), sink);
    left -= take;
    at = mirpa::NextPassRow<std::uint32_t>(at, 0, frame.Height, frame.Height);
  }
  FinishRaster(encoder, sink);
}

}  // namespace tolve
