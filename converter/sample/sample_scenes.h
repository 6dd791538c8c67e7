// The scenes the sample generator draws and the colour maps that go with them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace gifsample {

enum class Scene : std::uint8_t { Mandel, Plasma };

struct Rgb {
  std::uint8_t Red, Green, Blue;
};

// 2^bits entries. Four colours are black, green, red and brown, so a picture
// looks alike on the four-colour screen (index i in colour i) and in its own map.
std::vector<Rgb> MakePalette(Scene scene, int bits, int variant);

// One frame of width x height colour indices below 2^bits, rows top to bottom.
// Frames of one file differ by their number (a deeper zoom, a later phase).
std::vector<std::uint8_t> DrawScene(Scene scene, int width, int height, int bits, int frame);

bool ParseScene(std::string_view name, Scene& scene);

}  // namespace gifsample
