// Reads a PNG back with libpng, keeping what a screen capture must show: the
// header, the palette and the raw pixel indices.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedPng {
  int Width = 0, Height = 0;
  int BitDepth = 0, ColorType = 0;
  std::vector<std::uint8_t> Palette;  // r, g, b triples
  std::vector<std::uint8_t> Pixels;   // one byte per pixel for 8-bit indexed, else RGB triples
};

// nullopt (and the reason in *error) when libpng refuses the data.
std::optional<DecodedPng> DecodePng(const std::vector<std::uint8_t>& bytes, std::string* error);

// The PNG file at path when it is 8-bit indexed (the indices and the palette
// as stored); nullopt when it is missing, refused or of another kind.
std::optional<DecodedPng> ReadIndexedPng(const std::string& path);

}  // namespace testsupport
