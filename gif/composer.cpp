// Frames composed on an RGBA canvas as browsers show them.
#include <algorithm>
#include <array>
#include <cstring>

#include "gif/gif_file.h"

namespace mirpa {
namespace {

constexpr std::size_t Channels = 4;

// The part of a frame's rectangle that lies on the screen.
struct Clip {
  std::uint32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

Clip OnScreen(const LogicalScreen& screen, std::uint32_t left, std::uint32_t top,
              std::uint32_t width, std::uint32_t height) {
  const auto right = std::min<std::uint32_t>(left + width, screen.Width);
  const auto bottom = std::min<std::uint32_t>(top + height, screen.Height);
  return {std::min(left, right), std::min(top, bottom), right, bottom};
}

}  // namespace

Composer::Composer(const LogicalScreen& screen)
    : screen_(&screen), canvas_(std::size_t{screen.Width} * screen.Height * Channels, 0) {}

// What the previous frame's disposal asks for, once it has been shown.
void Composer::DisposePrevious() {
  if (lastDisposal_ == 3) {
    canvas_.swap(saved_);
  } else if (lastDisposal_ == 2) {
    const Clip clip = OnScreen(*screen_, lastLeft_, lastTop_, lastWidth_, lastHeight_);
    for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y) {
      const auto row = canvas_.begin() +
                       static_cast<std::ptrdiff_t>((std::size_t{y} * screen_->Width) * Channels);
      std::fill(row + clip.Left * Channels, row + clip.Right * Channels, 0);
    }
  }
}

std::span<const std::uint8_t> Composer::Draw(const Frame& frame) {
  DisposePrevious();
  const std::uint8_t disposal = frame.Control ? frame.Control->Disposal : 0;
  if (disposal == 3) saved_ = canvas_;
  lastDisposal_ = disposal;
  lastLeft_ = frame.Left;
  lastTop_ = frame.Top;
  lastWidth_ = frame.Width;
  lastHeight_ = frame.Height;

  // Each index's RGBA bytes as one word, once per frame, and the bits of the
  // canvas it keeps: all for the transparent index, none for the others, so
  // that drawing takes no branch per pixel. An index beyond the map draws
  // black, as browsers do.
  const Palette& map = frame.MapIn(*screen_);
  std::array<std::uint32_t, 256> color{};
  std::array<std::uint32_t, 256> keep{};
  for (std::size_t i = 0; i < color.size(); ++i) {
    const Color c = i < map.size() ? map[i] : Color{};
    const std::array<std::uint8_t, Channels> bytes = {c.R, c.G, c.B, 255};
    std::memcpy(&color[i], bytes.data(), Channels);
  }
  if (frame.Control && frame.Control->Transparent) {
    color[*frame.Control->Transparent] = 0;
    keep[*frame.Control->Transparent] = ~std::uint32_t{0};
  }
  const Clip clip = OnScreen(*screen_, frame.Left, frame.Top, frame.Width, frame.Height);
  for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y) {
    const std::uint32_t fy = y - frame.Top;
    // The raster's pixels are a prefix in its order: a row is drawn whole,
    // in part from its left, or not at all.
    const std::uint32_t right =
        std::min<std::uint32_t>(clip.Right, frame.Left + frame.DecodedInRow(fy));
    const std::uint8_t* indices = frame.Indices.data() + std::size_t{fy} * frame.Width;
    std::uint8_t* out = canvas_.data() + std::size_t{y} * screen_->Width * Channels;
    for (std::uint32_t x = clip.Left; x < right; ++x) {
      const std::uint8_t index = indices[x - frame.Left];
      std::uint32_t pixel;
      std::memcpy(&pixel, out + std::size_t{x} * Channels, Channels);
      pixel = (pixel & keep[index]) | color[index];
      std::memcpy(out + std::size_t{x} * Channels, &pixel, Channels);
    }
  }
  return canvas_;
}

std::vector<std::vector<std::uint8_t>> ComposeAll(const GifFile& file, const Limits& budget,
                                                  DecodeError* error) {
  const std::uint64_t canvas = std::uint64_t{file.Screen.Width} * file.Screen.Height;
  if (canvas > budget.FramePixels || canvas * file.Frames.size() > budget.TotalPixels) {
    if (error)
      *error = {ErrorKind::LimitExceeded,
                "the composed frames have more pixels than the limit allows", 0};
    return {};
  }
  std::vector<std::vector<std::uint8_t>> frames;
  frames.reserve(file.Frames.size());
  Composer composer(file.Screen);
  for (const Frame& frame : file.Frames) {
    const auto shown = composer.Draw(frame);
    frames.emplace_back(shown.begin(), shown.end());
  }
  return frames;
}

}  // namespace mirpa
