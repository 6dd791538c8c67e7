// A GIF89a animation, played once: each image's graphic control block may
// make some of its pixels transparent, ask for a pause after it and say what
// becomes of its rectangle before the next image is drawn.
#include <algorithm>
#include <array>
#include <span>

#include "cgaview/vindra.h"
#include "gif/decoder.h"
#include "shared/extension_block.h"

namespace vindra {

bool Transparent = false;
std::uint16_t TransparentIndex = 0;

namespace {

constexpr int Width = 320;
constexpr int Height = 200;

constexpr std::uint8_t RestoreBackground = 2;
constexpr std::uint8_t RestorePrevious = 3;

// What the image drawn last asked for before the next one.
std::uint16_t PendingDelay = 0;  // hundredths of a second
std::uint8_t PendingDisposal = 0;
// The screen columns and rows its rectangle covers, as the placement maps it.
std::array<bool, Width> RegionColumns{};
std::array<bool, Height> RegionRows{};
// The screen before it was drawn, for disposal 3.
std::array<std::uint8_t, Width * Height> Beneath{};

// Whether the cursor column (row) lies inside the image, counted the way the
// cursor wraps.
bool InImageColumn(int column) {
  return static_cast<std::uint16_t>(column - LeftEdge) < mirpa::GifInfo.ImageWidth;
}
bool InImageRow(int row) {
  return static_cast<std::uint16_t>(row - TopEdge) < mirpa::GifInfo.ImageHeight;
}

// A screen column takes cursor columns 2x and 2x + 1 when squeezed; a screen
// row takes only the even cursor row 2y when smashed.
void MarkRegion() {
  for (int x = 0; x < Width; ++x)
    RegionColumns[x] =
        Squeeze ? InImageColumn(2 * x) || InImageColumn(2 * x + 1) : InImageColumn(x);
  for (int y = 0; y < Height; ++y) RegionRows[y] = InImageRow(Smash ? 2 * y : y);
}

void SaveBeneath() {
  const pc::VideoState& video = pc::Video();
  for (int y = 0; y < Height; ++y) std::ranges::copy(video.RowAt(y), Beneath.begin() + y * Width);
}

// The rectangle's points of each row go back as runs of marked columns, one
// plot call a run, left to right as they were plotted one by one.
void Dispose() {
  if (PendingDisposal != RestoreBackground && PendingDisposal != RestorePrevious) return;
  const std::uint8_t background = mirpa::DeviceColor[0][mirpa::GifInfo.Background & 0xFF];
  std::array<std::uint8_t, Width> colours;
  colours.fill(background);
  for (int y = 0; y < Height; ++y) {
    if (!RegionRows[y]) continue;
    const std::uint8_t* row =
        PendingDisposal == RestoreBackground ? colours.data() : &Beneath[y * Width];
    for (int x = 0; x < Width;) {
      if (!RegionColumns[x]) {
        ++x;
        continue;
      }
      int end = x;
      while (end < Width && RegionColumns[end]) ++end;
      pc::CgaPlotRow(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                     std::span<const std::uint8_t>(row + x, static_cast<std::size_t>(end - x)));
      x = end;
    }
  }
}

}  // namespace

void ResetAnimation() {
  Transparent = false;
  TransparentIndex = 0;
  PendingDelay = 0;
  PendingDisposal = 0;
}

void FinishPreviousImage() {
  const std::uint32_t ms = PendingDelay * 10u;
  PendingDelay = 0;
  if (ms > 0 && pc::PauseUnlessKey(ms)) CloseAndEnd();
  Dispose();
  PendingDisposal = 0;
}

void StartImageControl() {
  const mirpa::GraphicControlRecord control = viewerhost::TakeImageControl();
  Transparent = control.HasTransparency;
  TransparentIndex = control.TransparentIndex;
  PendingDelay = control.Delay;
  PendingDisposal = control.Disposal;
  if (PendingDisposal == RestoreBackground || PendingDisposal == RestorePrevious) MarkRegion();
  if (PendingDisposal == RestorePrevious) SaveBeneath();
}

}  // namespace vindra
