// TOLVE's stream interface: the GIF record writers, the extension copier and
// the LZW raster encoder, on one global instance of state.
//
// It keeps no header values of its own: the record writers read the decoding
// library's public state (gif/decoder.h) directly and take descriptor values
// as arguments. Its bytes go out through the GifWriteByte slot, one call per
// byte. The same writers and encoder over a byte sink of the caller's are
// gif/stream/record_writers.h and gif/lzw_encode.h; whole files are
// gif/gif_writer.h's.
#pragma once

#include <cstdint>

#include "gif/stream/byte_sinks.h"
#include "gif/stream/decoder.h"

namespace tolve {

// True when the next EncodePixel begins a new raster (a part of the
// encoder's global instance, gif/lzw_encode.h).
extern bool& NewRaster;

// The library's initialisation step: NewRaster = true, nothing else.
void InitEncoder();

// Stream record writers. WriteImageDescriptor writes no "," in front, and
// nothing here writes the ";" trailer: the host writes both (gif_writer.h
// writes whole files).
void WriteSignature();  // characters 1..6 of mirpa::GifSignature
void WriteScreenDescriptor(std::uint16_t width, std::uint16_t height, std::uint16_t background,
                           std::uint16_t colorBits, std::uint16_t pixelBits, bool hasGlobalMap);
void WriteColorMap();  // mirpa::GifInfo.Colors(ActiveMap) entries of the map arrays
void WriteImageDescriptor(std::uint16_t left, std::uint16_t top, std::uint16_t width,
                          std::uint16_t height, std::uint16_t pixelBits, bool hasLocalMap,
                          bool interlaced);

// The descriptors' flag bytes, as the two writers above put them (the
// counts are not masked: values outside 1..8 spill into their neighbours).
std::uint8_t ScreenFlags(std::uint16_t colorBits, std::uint16_t pixelBits, bool hasGlobalMap);
std::uint8_t ImageFlags(std::uint16_t pixelBits, bool hasLocalMap, bool interlaced);

// Copies one extension block whole, after the "!" that the host has handled:
// the function code and every data sub-block up to and including the
// zero-length one, read through mirpa::GifReadByte and written byte for byte
// through GifWriteByte.
void CopyExtension();

// LZW raster encoder. The pixels are queued, and the encoder holds the
// bytes of a sub-block until it is full: a pixel's bytes go out through
// GifWriteByte at a later EncodePixel or at FinishRaster. GifWriteByte, and
// what it writes to, must therefore stay the same from a raster's first
// pixel through its FinishRaster.
void EncodePixel(std::uint8_t pixel);
void FinishRaster();

}  // namespace tolve
