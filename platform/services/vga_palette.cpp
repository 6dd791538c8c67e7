#include "platform/services/vga_palette.h"

namespace pc {
namespace {

// The five levels of one saturation at one intensity: the lowest level is
// the grey floor that the wheel never goes below, the highest its peak.
using Levels = std::array<std::uint8_t, 5>;

// Rows: intensity high, medium, low; columns: saturation high, medium, low.
constexpr std::array<std::array<Levels, 3>, 3> WheelLevels{{
    {{{0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63}}},
    {{{0, 7, 14, 21, 28}, {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28}}},
    {{{0, 4, 8, 12, 16}, {8, 10, 12, 14, 16}, {11, 12, 13, 15, 16}}},
}};

constexpr std::array<Rgb6, 16> TextColours{{{0, 0, 0},
                                            {0, 0, 42},
                                            {0, 42, 0},
                                            {0, 42, 42},
                                            {42, 0, 0},
                                            {42, 0, 42},
                                            {42, 21, 0},
                                            {42, 42, 42},
                                            {21, 21, 21},
                                            {21, 21, 63},
                                            {21, 63, 21},
                                            {21, 63, 63},
                                            {63, 21, 21},
                                            {63, 21, 63},
                                            {63, 63, 21},
                                            {63, 63, 63}}};

constexpr std::array<std::uint8_t, 16> Greys{0,  5,  8,  11, 14, 17, 20, 24,
                                             28, 32, 36, 40, 45, 50, 56, 63};

// One hue wheel of 24 steps: blue, up to magenta, red, yellow, green, cyan
// and back towards blue, each sextant in four steps of the levels.
constexpr std::array<Rgb6, 24> HueWheel(const Levels& l) {
  std::array<Rgb6, 24> wheel{};
  for (int s = 0; s < 4; ++s) {
    const std::uint8_t up = l[s];        // rising from the floor
    const std::uint8_t down = l[4 - s];  // falling from the peak
    wheel[s] = {up, l[0], l[4]};         // blue -> magenta
    wheel[4 + s] = {l[4], l[0], down};   // magenta -> red
    wheel[8 + s] = {l[4], up, l[0]};     // red -> yellow
    wheel[12 + s] = {down, l[4], l[0]};  // yellow -> green
    wheel[16 + s] = {l[0], l[4], up};    // green -> cyan
    wheel[20 + s] = {l[0], down, l[4]};  // cyan -> blue
  }
  return wheel;
}

constexpr VgaPalette BuildDefaultPalette() {
  VgaPalette p{};
  for (int i = 0; i < 16; ++i) p[i] = TextColours[i];
  for (int i = 0; i < 16; ++i) p[16 + i] = {Greys[i], Greys[i], Greys[i]};
  int next = 32;
  for (const auto& intensity : WheelLevels) {
    for (const Levels& levels : intensity) {
      for (const Rgb6& c : HueWheel(levels)) p[next++] = c;
    }
  }
  // 248..255 stay black.
  return p;
}

constexpr VgaPalette DefaultPalette = BuildDefaultPalette();

}  // namespace

const VgaPalette& VgaDefaultPalette() {
  return DefaultPalette;
}

}  // namespace pc
