// Composer against a plain model of composition, pixel by pixel, on random
// frames: rectangles partly off the screen, every disposal, transparent
// indices in runs and alone, indices beyond the map, rasters cut short.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "gif/gif_file.h"

namespace {

using Canvas = std::vector<std::uint8_t>;

// Composition as browsers describe it, one pixel at a time.
class ModelComposer {
 public:
  explicit ModelComposer(const mirpa::LogicalScreen& screen)
      : screen_(screen), canvas_(std::size_t{screen.Width} * screen.Height * 4, 0) {}

  const Canvas& Draw(const mirpa::Frame& frame) {
    if (last_ && last_->Control && last_->Control->Disposal == 2)
      ForEachOnScreen(*last_, [&](std::size_t at, std::uint32_t, std::uint32_t) {
        for (int c = 0; c < 4; ++c) canvas_[at + c] = 0;
      });
    if (last_ && last_->Control && last_->Control->Disposal == 3) canvas_ = before_;
    if (frame.Control && frame.Control->Disposal == 3) before_ = canvas_;
    const mirpa::Palette& map = frame.MapIn(screen_);
    ForEachOnScreen(frame, [&](std::size_t at, std::uint32_t x, std::uint32_t y) {
      const std::uint8_t index = frame.Indices[std::size_t{y} * frame.Width + x];
      if (!frame.IsDecoded(x, y) || (frame.Control && frame.Control->Transparent == index)) return;
      const mirpa::Color color = index < map.size() ? map[index] : mirpa::Color{};
      canvas_[at] = color.R;
      canvas_[at + 1] = color.G;
      canvas_[at + 2] = color.B;
      canvas_[at + 3] = 255;
    });
    last_ = &frame;
    return canvas_;
  }

 private:
  template <typename F>
  void ForEachOnScreen(const mirpa::Frame& frame, F&& f) {
    for (std::uint32_t y = 0; y < frame.Height; ++y)
      for (std::uint32_t x = 0; x < frame.Width; ++x) {
        const std::uint32_t sx = frame.Left + x, sy = frame.Top + y;
        if (sx < screen_.Width && sy < screen_.Height)
          f((std::size_t{sy} * screen_.Width + sx) * 4, x, y);
      }
  }

  const mirpa::LogicalScreen& screen_;
  Canvas canvas_, before_;
  const mirpa::Frame* last_ = nullptr;
};

mirpa::Palette RandomMap(std::mt19937& rng, std::size_t size) {
  mirpa::Palette map(size);
  for (mirpa::Color& c : map)
    c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
         static_cast<std::uint8_t>(rng())};
  return map;
}

// A frame whose indices come in runs of one value (long ones of the
// transparent index among them), so that whole groups of 8 are transparent,
// opaque or mixed.
// One that `covers` lies over the whole screen (and perhaps past it).
mirpa::Frame RandomFrame(std::mt19937& rng, const mirpa::LogicalScreen& screen,
                         bool covers = false) {
  mirpa::Frame frame;
  frame.Left = static_cast<std::uint16_t>(rng() % (screen.Width + 4));
  frame.Top = static_cast<std::uint16_t>(rng() % (screen.Height + 4));
  frame.Width = static_cast<std::uint16_t>(1 + rng() % (screen.Width + 8));
  frame.Height = static_cast<std::uint16_t>(1 + rng() % (screen.Height + 8));
  if (covers) {
    frame.Left = frame.Top = 0;
    frame.Width = std::max(frame.Width, screen.Width);
    frame.Height = std::max(frame.Height, screen.Height);
  }
  frame.Interlaced = rng() % 4 == 0;
  if (rng() % 3 == 0) frame.LocalMap = RandomMap(rng, std::size_t{2} << (rng() % 8));
  frame.Control = mirpa::FrameControl{};
  frame.Control->Disposal = static_cast<std::uint8_t>(rng() % 4);
  const bool transparent = rng() % 4 != 0;
  const auto clear = static_cast<std::uint8_t>(rng() % 3 == 0 ? 255 : rng() % 16);
  if (transparent) frame.Control->Transparent = clear;
  const std::size_t pixels = std::size_t{frame.Width} * frame.Height;
  frame.Indices.resize(pixels);
  for (std::size_t i = 0; i < pixels;) {
    const std::size_t run = 1 + rng() % 24;
    const auto value = static_cast<std::uint8_t>(rng() % 2 ? clear : rng() % 20);
    for (std::size_t k = 0; k < run && i < pixels; ++k, ++i)
      frame.Indices[i] = rng() % 16 == 0 ? static_cast<std::uint8_t>(rng()) : value;
  }
  frame.Decoded = rng() % 4 == 0 ? rng() % (pixels + 1) : pixels;
  for (std::size_t y = 0; y < frame.Height; ++y)
    for (std::size_t x = frame.DecodedInRow(static_cast<std::uint32_t>(y)); x < frame.Width; ++x)
      frame.Indices[y * frame.Width + x] = 0;
  return frame;
}

// Random files, each frame drawn by Composer and ComposeAll against the
// model; the first frame over the whole screen where `firstCovers`.
void ExpectTheModelsCanvases(std::uint32_t seed, bool firstCovers) {
  std::mt19937 rng(seed);
  for (int file = 0; file < 300; ++file) {
    mirpa::LogicalScreen screen;
    screen.Width = static_cast<std::uint16_t>(1 + rng() % 41);
    screen.Height = static_cast<std::uint16_t>(1 + rng() % 23);
    screen.GlobalMap = RandomMap(rng, std::size_t{2} << (rng() % 8));
    mirpa::GifFile gif;
    gif.Screen = screen;
    for (int f = 0, n = 1 + static_cast<int>(rng() % 8); f < n; ++f)
      gif.Frames.push_back(RandomFrame(rng, screen, firstCovers && f == 0));
    mirpa::Composer composer(gif.Screen);
    ModelComposer model(gif.Screen);
    const auto all = mirpa::ComposeAll(gif);
    ASSERT_EQ(all.size(), gif.Frames.size());
    for (std::size_t f = 0; f < gif.Frames.size(); ++f) {
      const Canvas& expected = model.Draw(gif.Frames[f]);
      const auto drawn = composer.Draw(gif.Frames[f]);
      ASSERT_EQ(Canvas(drawn.begin(), drawn.end()), expected) << "file " << file << " frame " << f;
      ASSERT_EQ(all[f], expected) << "ComposeAll, file " << file << " frame " << f;
    }
  }
}

TEST(ComposerModel, RandomFramesAsThePlainModelDrawsThem) {
  ExpectTheModelsCanvases(20, false);
}

// The canvas is made from such a frame's rows when nothing of the blank one
// shows: every pixel decoded, none transparent, no disposal 3 to put it back.
TEST(ComposerModel, AFirstFrameOverTheScreenAsThePlainModelDrawsIt) {
  ExpectTheModelsCanvases(21, true);
}

}  // namespace
