// The stream record writers, written once over a byte sink as the readers
// (gif/record_readers.h) are over a byte source: the global writers of
// gif/encoder.h are these with the callback sink and the decoding library's
// public state, and the whole-file writer (gif/gif_writer.h) uses them on its
// own bytes. Each record goes to the sink in one piece.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "gif/stream/byte_sinks.h"
#include "gif/stream/encoder.h"

namespace tolve::records {

// Two bytes, low byte first.
inline std::array<std::uint8_t, 2> Word(std::uint16_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)};
}

template <ByteSink Sink, std::size_t N>
void Put(Sink& sink, const std::array<std::uint8_t, N>& bytes) {
  sink.Write(bytes.data(), N);
}

template <ByteSink Sink>
void WriteWord(Sink& sink, std::uint16_t value) {
  Put(sink, Word(value));
}

// Always six bytes, whatever the text holds; a short text gives zeros.
template <ByteSink Sink>
void WriteSignature(Sink& sink, std::string_view signature) {
  std::array<std::uint8_t, 6> bytes{};
  for (std::size_t i = 0; i < bytes.size() && i < signature.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(signature[i]);
  Put(sink, bytes);
}

// width(2) height(2) flags(1) background(1) aspect ratio(1), which GIF87a
// reserves (0, what the callback interface writes).
template <ByteSink Sink>
void WriteScreenDescriptor(Sink& sink, std::uint16_t width, std::uint16_t height,
                           std::uint16_t background, std::uint16_t colorBits,
                           std::uint16_t pixelBits, bool hasGlobalMap,
                           std::uint8_t aspectRatio = 0) {
  const auto w = Word(width), h = Word(height);
  Put(sink, std::array<std::uint8_t, 7>{w[0], w[1], h[0], h[1],
                                        ScreenFlags(colorBits, pixelBits, hasGlobalMap),
                                        static_cast<std::uint8_t>(background & 0xFF), aspectRatio});
}

// `count` colours, red, green and blue each; colorAt(i) gives colour i as
// those three bytes.
template <ByteSink Sink, class ColorAt>
void WriteColorMap(Sink& sink, std::size_t count, ColorAt colorAt) {
  for (std::size_t i = 0; i < count; ++i) Put(sink, std::array<std::uint8_t, 3>(colorAt(i)));
}

// left(2) top(2) width(2) height(2) flags(1); the "," in front is the
// caller's.
template <ByteSink Sink>
void WriteImageDescriptor(Sink& sink, std::uint16_t left, std::uint16_t top, std::uint16_t width,
                          std::uint16_t height, std::uint16_t pixelBits, bool hasLocalMap,
                          bool interlaced) {
  const auto l = Word(left), t = Word(top), w = Word(width), h = Word(height);
  Put(sink, std::array<std::uint8_t, 9>{l[0], l[1], t[0], t[1], w[0], w[1], h[0], h[1],
                                        ImageFlags(pixelBits, hasLocalMap, interlaced)});
}

}  // namespace tolve::records
