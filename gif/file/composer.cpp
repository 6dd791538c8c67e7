// Frames composed on an RGBA canvas as browsers show them, one at a time or
// every frame's canvas kept.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>

#include "gif/file/gif_file.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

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

// Each index's RGBA bytes as one word, and the bits of the canvas it keeps:
// all for the transparent index, none for the others. An index beyond the
// map draws black, as browsers do.
struct FrameColors {
  std::array<std::uint32_t, 256> Color{};
  std::array<std::uint32_t, 256> Keep{};
  std::optional<std::uint8_t> Transparent;
};

FrameColors ColorsOf(const Palette& map, std::optional<std::uint8_t> transparent) {
  FrameColors colors;
  for (std::size_t i = 0; i < colors.Color.size(); ++i) {
    const Color c = i < map.size() ? map[i] : Color{};
    const std::array<std::uint8_t, Channels> bytes = {c.R, c.G, c.B, 255};
    std::memcpy(&colors.Color[i], bytes.data(), Channels);
  }
  if (transparent) {
    colors.Color[*transparent] = 0;
    colors.Keep[*transparent] = ~std::uint32_t{0};
    colors.Transparent = transparent;
  }
  return colors;
}

void PutPixel(std::uint8_t* out, std::uint32_t pixel) {
  std::memcpy(out, &pixel, Channels);
}

// n indices of a frame without a transparent index: each pixel replaced.
void DrawOpaque(const std::uint8_t* indices, std::size_t n, std::uint8_t* out,
                const FrameColors& colors) {
  for (std::size_t x = 0; x < n; ++x) PutPixel(out + x * Channels, colors.Color[indices[x]]);
}

// n indices with a transparent one: each pixel kept or replaced by its
// masks, without a branch per pixel.
void DrawMasked(const std::uint8_t* indices, std::size_t n, std::uint8_t* out,
                const FrameColors& colors) {
  for (std::size_t x = 0; x < n; ++x) {
    std::uint32_t pixel;
    std::memcpy(&pixel, out + x * Channels, Channels);
    PutPixel(out + x * Channels, (pixel & colors.Keep[indices[x]]) | colors.Color[indices[x]]);
  }
}

// A row with a transparent index, 8 indices at a time: a run of them all
// transparent is passed over and one with none drawn as opaque, as optimised
// animations are mostly such runs; the rest go by their masks.
void DrawTransparent(const std::uint8_t* indices, std::size_t n, std::uint8_t* out,
                     const FrameColors& colors) {
  constexpr std::uint64_t Ones = 0x0101010101010101;
  constexpr std::uint64_t Highs = 0x8080808080808080;
  const std::uint64_t transparent = Ones * *colors.Transparent;
  std::size_t x = 0;
  for (; x + 8 <= n; x += 8) {
    std::uint64_t eight;
    std::memcpy(&eight, indices + x, 8);
    const std::uint64_t other = eight ^ transparent;  // a zero byte for each transparent one
    if (other == 0) continue;
    if (((other - Ones) & ~other & Highs) == 0)
      DrawOpaque(indices + x, 8, out + x * Channels, colors);
    else
      DrawMasked(indices + x, 8, out + x * Channels, colors);
  }
  DrawMasked(indices + x, n - x, out + x * Channels, colors);
}

// The canvas bytes of row y from column left on.
std::uint8_t* CanvasAt(std::vector<std::uint8_t>& canvas, std::uint32_t screenWidth,
                       std::uint32_t left, std::uint32_t y) {
  return canvas.data() + (std::size_t{y} * screenWidth + left) * Channels;
}

// Before a frame with disposal 3: the part of the canvas it can change.
void SaveRectangle(std::vector<std::uint8_t>& canvas, std::uint32_t screenWidth, const Clip& clip,
                   std::vector<std::uint8_t>& saved) {
  const std::size_t rowBytes = std::size_t{clip.Right - clip.Left} * Channels;
  saved.resize(rowBytes * (clip.Bottom - clip.Top));
  if (saved.empty()) return;
  std::uint8_t* to = saved.data();
  for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y, to += rowBytes)
    std::memcpy(to, CanvasAt(canvas, screenWidth, clip.Left, y), rowBytes);
}

// The canvas before the first frame is drawn on it: transparent black; but
// a first frame that covers the screen, every pixel decoded and none
// transparent, leaves nothing of that to be seen, and the canvas is made
// from its rows straight away rather than cleared first and drawn over.
// True when it was so made, with the frame drawn.
bool StartCanvas(std::vector<std::uint8_t>& canvas, const LogicalScreen& screen, const Frame& frame,
                 const FrameColors& colors, std::uint8_t disposal) {
  const std::size_t width = screen.Width, height = screen.Height;
  // (Disposal 3 keeps the blank canvas to put back.)
  const bool covers = frame.Left == 0 && frame.Top == 0 && frame.Width >= width &&
                      frame.Height >= height && !colors.Transparent && disposal != 3 &&
                      frame.Decoded >= std::size_t{frame.Width} * frame.Height;
  if (!covers || width == 0 || height == 0) {
    canvas.assign(width * height * Channels, 0);
    return false;
  }
  canvas.clear();
  canvas.reserve(width * height * Channels);
  std::vector<std::uint8_t> row(width * Channels);
  for (std::size_t y = 0; y < height; ++y) {
    DrawOpaque(frame.Indices.data() + y * frame.Width, width, row.data(), colors);
    canvas.insert(canvas.end(), row.begin(), row.end());
  }
  return true;
}

// ComposeGif keeps the canvases in blocks of about this size.
constexpr std::size_t BlockBytes = std::size_t{32} << 20;

// Asks the kernel to back the whole 2 MiB pieces of a fresh block with huge
// pages. A fresh 4 KiB page costs a fault on first touch, and for the
// canvases of an animation those faults can cost more than decoding and
// drawing them. Only advice: where it is not taken, nothing changes.
void AdviseHugePages([[maybe_unused]] std::uint8_t* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t Huge = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t begin = (start + Huge - 1) & ~(Huge - 1);
  const std::uintptr_t end = (start + bytes) & ~(Huge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

// What ComposeAll and ComposeGif give for canvases beyond the budget.
DecodeError TooManyPixels() {
  return {ErrorKind::LimitExceeded, "the composed frames have more pixels than the limit allows",
          0};
}

}  // namespace

// The canvas is made at the first frame (StartCanvas).
Composer::Composer(const LogicalScreen& screen) : screen_(screen) {}

// What the previous frame's disposal asks for, once it has been shown: its
// rectangle cleared, or put back as it was before it.
void Composer::DisposePrevious() {
  if (lastDisposal_ != 2 && lastDisposal_ != 3) return;
  const Clip clip = OnScreen(screen_, lastLeft_, lastTop_, lastWidth_, lastHeight_);
  const std::size_t rowBytes = std::size_t{clip.Right - clip.Left} * Channels;
  if (rowBytes == 0) return;
  // (saved_ holds nothing after disposal 2: it is not walked then.)
  for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y) {
    std::uint8_t* row = CanvasAt(canvas_, screen_.Width, clip.Left, y);
    if (lastDisposal_ == 2)
      std::memset(row, 0, rowBytes);
    else
      std::memcpy(row, saved_.data() + (y - clip.Top) * rowBytes, rowBytes);
  }
}

std::span<const std::uint8_t> Composer::Draw(const Frame& frame, DecodeError* error) {
  if (!frame.HoldsItsPixels()) {
    if (canvas_.empty()) canvas_.assign(std::size_t{screen_.Width} * screen_.Height * Channels, 0);
    if (error)
      *error = {ErrorKind::BadFrame, "a frame's indices are not its width x height", frame.Offset};
    return canvas_;
  }
  const std::uint8_t disposal = frame.Control ? frame.Control->Disposal : 0;
  const FrameColors colors =
      ColorsOf(frame.MapIn(screen_), frame.Control ? frame.Control->Transparent : std::nullopt);
  const bool drawn = canvas_.empty() && StartCanvas(canvas_, screen_, frame, colors, disposal);
  DisposePrevious();
  const Clip clip = OnScreen(screen_, frame.Left, frame.Top, frame.Width, frame.Height);
  if (disposal == 3) SaveRectangle(canvas_, screen_.Width, clip, saved_);
  lastDisposal_ = disposal;
  lastLeft_ = frame.Left;
  lastTop_ = frame.Top;
  lastWidth_ = frame.Width;
  lastHeight_ = frame.Height;
  if (drawn) return canvas_;

  for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y) {
    const std::uint32_t fy = y - frame.Top;
    // The raster's pixels are a prefix in its order: a row is drawn whole,
    // in part from its left, or not at all.
    const std::uint32_t right =
        std::min<std::uint32_t>(clip.Right, frame.Left + frame.DecodedInRow(fy));
    if (right <= clip.Left) continue;
    const std::uint8_t* indices =
        frame.Indices.data() + std::size_t{fy} * frame.Width + (clip.Left - frame.Left);
    std::uint8_t* out = CanvasAt(canvas_, screen_.Width, clip.Left, y);
    if (colors.Transparent)
      DrawTransparent(indices, right - clip.Left, out, colors);
    else
      DrawOpaque(indices, right - clip.Left, out, colors);
  }
  return canvas_;
}

std::vector<std::vector<std::uint8_t>> ComposeAll(const GifFile& file, const Limits& budget,
                                                  DecodeError* error) {
  const std::uint64_t canvas = std::uint64_t{file.Screen.Width} * file.Screen.Height;
  if (canvas > budget.FramePixels || canvas * file.Frames.size() > budget.TotalPixels) {
    if (error) *error = TooManyPixels();
    return {};
  }
  std::vector<std::vector<std::uint8_t>> frames;
  frames.reserve(file.Frames.size());
  Composer composer(file.Screen);
  for (std::size_t f = 0; f < file.Frames.size(); ++f) {
    DecodeError refused;
    const auto shown = composer.Draw(file.Frames[f], &refused);
    if (refused && error && !*error) *error = std::move(refused);
    if (f + 1 < file.Frames.size())
      frames.emplace_back(shown.begin(), shown.end());
    else
      frames.push_back(std::move(composer.canvas_));
  }
  return frames;
}

std::span<const std::uint8_t> ComposedGif::Canvas(std::size_t f) const {
  // The last canvas is the Composer's own; a screen of no pixels keeps no
  // block, and each of its canvases is as empty as the last.
  if (f + 1 == Frames() || canvasBytes_ == 0) return last_;
  return {blocks_[f / framesPerBlock_].get() + (f % framesPerBlock_) * canvasBytes_, canvasBytes_};
}

// Frame f's canvas into its place in the blocks, a new block made for the
// first frame of each; a block holds no more than the `kept` canvases there
// are. (The last frame's canvas is taken from the Composer instead.)
void ComposedGif::Keep(std::span<const std::uint8_t> canvas, std::size_t f, std::size_t kept) {
  if (canvasBytes_ == 0) return;
  if (f % framesPerBlock_ == 0) {
    const std::size_t frames = std::min(framesPerBlock_, kept - f);
    blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(frames * canvasBytes_));
    AdviseHugePages(blocks_.back().get(), frames * canvasBytes_);
  }
  std::memcpy(blocks_.back().get() + (f % framesPerBlock_) * canvasBytes_, canvas.data(),
              canvasBytes_);
}

ComposedGif ComposeGif(Decoder& decoder, const Limits& budget) {
  ComposedGif out;
  const bool opened = decoder.Open();
  out.Screen = decoder.Screen();
  out.Error = decoder.Error();
  if (!opened) return out;
  const std::uint64_t canvasPixels = std::uint64_t{out.Screen.Width} * out.Screen.Height;
  if (canvasPixels > budget.FramePixels) {
    out.Error = TooManyPixels();
    return out;
  }
  // The most frames the budget lets be composed.
  const std::uint64_t allowed =
      canvasPixels == 0 ? ~std::uint64_t{0} : budget.TotalPixels / canvasPixels;
  // Every frame is read before any canvas is made: how many canvases there
  // will be is known only at the end, and ComposeAll refuses too many
  // whole, so this refuses them before it spends on them.
  std::vector<Frame> frames;
  for (Frame frame; decoder.NextFrame(frame);) {
    if (frames.size() >= allowed) {
      out.Error = TooManyPixels();
      return out;
    }
    frames.push_back(std::move(frame));
  }

  out.canvasBytes_ = static_cast<std::size_t>(canvasPixels) * Channels;
  out.framesPerBlock_ =
      std::max<std::size_t>(1, BlockBytes / std::max<std::size_t>(1, out.canvasBytes_));
  Composer composer(out.Screen);
  for (std::size_t f = 0; f < frames.size(); ++f) {
    // The canvas still shows the frame before: it is kept before this one
    // is drawn over it.
    if (f > 0) out.Keep(composer.canvas_, f - 1, frames.size() - 1);
    composer.Draw(frames[f]);
    out.Delays.push_back(frames[f].Control ? frames[f].Control->Delay : 0);
    frames[f] = Frame{};  // its indices are not needed again
  }
  if (!out.Delays.empty()) out.last_ = std::move(composer.canvas_);
  out.LoopCount = decoder.LoopCount();
  out.Error = decoder.Error();
  return out;
}

ComposedGif ComposeGif(std::span<const std::uint8_t> bytes, ReadOptions options) {
  Decoder decoder(bytes, options);
  return ComposeGif(decoder, options.Budget);
}

}  // namespace mirpa
