// The benchmark pictures, made in memory: the same pixels for every run.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

namespace bench {

struct Picture {
  std::string Name;
  int Width, Height, Bits;
  std::vector<std::uint8_t> Pixels;  // rows top to bottom, frame after frame
  int Frames = 1;                    // images of Width x Height

  std::size_t FramePixels() const { return static_cast<std::size_t>(Width) * Height; }
  std::span<const std::uint8_t> Frame(int f) const {
    return std::span(Pixels).subspan(static_cast<std::size_t>(f) * FramePixels(), FramePixels());
  }
};

// 1024x768, 8 bits: smooth colour fields with a little grain, like a photo.
inline Picture PhotoPicture() {
  Picture p{"photo8", 1024, 768, 8, {}};
  p.Pixels.resize(1024u * 768u);
  std::mt19937 rng(7);
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      double v = 128 + 60 * std::sin(x / 97.0) * std::cos(y / 61.0) + 40 * std::sin((x + y) / 33.0);
      v += static_cast<int>(rng() % 7) - 3;
      p.Pixels[static_cast<std::size_t>(y) * p.Width + x] =
          static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
    }
  return p;
}

// 1024x768, 4 bits: large flat areas.
inline Picture FlatPicture() {
  Picture p{"flat4", 1024, 768, 4, {}};
  p.Pixels.resize(1024u * 768u);
  for (int y = 0; y < p.Height; ++y)
    for (int x = 0; x < p.Width; ++x) {
      int cell = (x / 128) + 3 * (y / 96);
      bool ring = std::abs(std::hypot(x - 512.0, y - 384.0) - 250.0) < 20.0;
      p.Pixels[static_cast<std::size_t>(y) * p.Width + x] =
          static_cast<std::uint8_t>(ring ? 15 : cell % 15);
    }
  return p;
}

// 1024x1024, 8 bits: uniform noise, so the table fills and resets often.
inline Picture NoisePicture() {
  Picture p{"noise8", 1024, 1024, 8, {}};
  p.Pixels.resize(1024u * 1024u);
  std::mt19937 rng(11);
  for (auto& px : p.Pixels) px = static_cast<std::uint8_t>(rng() & 0xFF);
  return p;
}

// 100 frames of 96x64, 8 bits: a small window moving over a photo-like
// field, as in an animation.
inline Picture AnimationPicture() {
  Picture p{"anim96x64x100", 96, 64, 8, {}, 100};
  p.Pixels.resize(96u * 64u * 100u);
  std::mt19937 rng(5);
  std::size_t at = 0;
  for (int f = 0; f < p.Frames; ++f)
    for (int y = 0; y < p.Height; ++y)
      for (int x = 0; x < p.Width; ++x) {
        const int fx = x + 5 * f, fy = y + 3 * f;
        double v =
            128 + 60 * std::sin(fx / 97.0) * std::cos(fy / 61.0) + 40 * std::sin((fx + fy) / 33.0);
        v += static_cast<int>(rng() % 7) - 3;
        p.Pixels[at++] = static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
      }
  return p;
}

inline std::vector<Picture> AllPictures() {
  return {PhotoPicture(), FlatPicture(), NoisePicture(), AnimationPicture()};
}

}  // namespace bench
