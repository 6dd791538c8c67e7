// Places the decoded pixels on the 320 x 200 four-colour screen: the image's
// cursor walks its rows in interlace pass order, halved and shifted as the
// fitting dialogue chose.
#include <array>
#include <span>

#include "cgaview/vindra.h"
#include "gif/decoder.h"
#include "shared/viewer_host.h"

namespace vindra {

bool Smash = false;
bool Squeeze = false;
std::int16_t RowOffset = 0;
std::int16_t ColOffset = 0;
std::int16_t LeftEdge = 0, RightEdge = 0;
std::int16_t TopEdge = 0, BottomEdge = 0;
std::int16_t CurX = 0, CurY = 0;
std::uint16_t CurPass = 5;
bool SkipRow = false;

namespace {

// An image of width 0 never completes a row before its column wraps around,
// so its end-of-input test is made on every pixel instead.
bool ZeroWidth = false;

// The inline form gathers the screen colours of the cursor's row and plots
// them a row at a time: the pixels left of the cursor not yet plotted, the
// last one at CurX - 1 (a row is at most 65535 pixels). A transparent pixel
// is held as Kept, which leaves the screen as it is.
constexpr std::uint8_t Kept = 0xFF;
std::array<std::uint8_t, 0x10000> Pending{};
std::size_t PendingCount = 0;

// All cursor arithmetic is 16-bit and wraps, as positions and offsets may be
// anything the file and the user give.
std::int16_t Wrap(int value) {
  return static_cast<std::int16_t>(value);
}

bool IsOdd(std::int16_t value) {
  return (value & 1) != 0;
}

// Moves the cursor from a finished row to the next in pass order.
void AdvanceRow() {
  const auto next = mirpa::NextPassRow<std::int16_t>({CurPass, CurY}, TopEdge, BottomEdge,
                                                     mirpa::GifInfo.ImageHeight);
  CurPass = next.Pass;
  CurY = next.Y;
  SkipRow = Smash && IsOdd(CurY);
}

void FinishRow() {
  CurX = LeftEdge;
  if (pc::KeyWaiting()) CloseAndEnd();
  // Past the end of the file the decoder only sees zeros: stop here rather
  // than draw what they decode to.
  viewerhost::StopIfInputUsedUp();
  AdvanceRow();
}

}  // namespace

void ResetPlacement() {
  Smash = Squeeze = false;
  RowOffset = ColOffset = 0;
  LeftEdge = RightEdge = TopEdge = BottomEdge = 0;
  CurX = CurY = 0;
  CurPass = 5;
  SkipRow = false;
  ZeroWidth = false;
  PendingCount = 0;
  for (auto& half : mirpa::DeviceColor) half.fill(0);
}

void StartImage() {
  const auto& info = mirpa::GifInfo;
  LeftEdge = Wrap(info.ImageLeft + ColOffset);
  TopEdge = Wrap(info.ImageTop + RowOffset);
  RightEdge = Wrap(LeftEdge + info.ImageWidth);
  BottomEdge = Wrap(TopEdge + info.ImageHeight);
  CurX = LeftEdge;
  CurY = TopEdge;
  CurPass = mirpa::Interlaced ? 1 : 5;
  SkipRow = Smash && IsOdd(CurY);
  ZeroWidth = info.ImageWidth == 0;
  PendingCount = 0;
}

namespace {

// One pixel at the cursor, plotted at once; the cursor moves on.
void PlaceCgaPixel(std::uint16_t colour) {
  if (!SkipRow && !(Transparent && colour == TransparentIndex)) {
    // Arithmetic shifts: a negative cursor stays negative and is clipped.
    std::int16_t x = Squeeze ? static_cast<std::int16_t>(CurX >> 1) : CurX;
    std::int16_t y = Smash ? static_cast<std::int16_t>(CurY >> 1) : CurY;
    // Only a corrupt raster gives values above 255; their low 8 bits select
    // the entry, so the table is never left.
    pc::CgaPlot(x, y, mirpa::DeviceColor[mirpa::ActiveMap & 1][colour & 0xFF]);
  }
  CurX = Wrap(CurX + 1);
  if (CurX == RightEdge) {
    FinishRow();
  } else if (ZeroWidth) {
    viewerhost::StopIfInputUsedUp();
  }
}

// The screen colour of each colour index for the raster being decoded: the
// active map's translation, taken when the raster starts.
std::array<std::uint8_t, 256> RasterColours{};

void TakeRasterColours() {
  const auto& device = mirpa::DeviceColor[mirpa::ActiveMap & 1];
  for (std::size_t i = 0; i < RasterColours.size(); ++i)
    RasterColours[i] = static_cast<std::uint8_t>(device[i] & 3);
}

// Only a corrupt raster gives values above 255; their low 8 bits select the
// entry.
std::uint8_t ScreenColour(std::uint16_t colour) {
  return RasterColours[colour & 0xFF];
}

void PlotRun(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours) {
  if (Squeeze)
    pc::CgaPlotRowHalved(x, y, colours);
  else
    pc::CgaPlotRow(x, y, colours);
}

// Plots the pending pixels, as PlaceCgaPixel would have one by one.
void PlotPending() {
  if (PendingCount == 0) return;
  const std::int16_t x = Wrap(CurX - static_cast<int>(PendingCount));
  const std::int16_t y = Smash ? static_cast<std::int16_t>(CurY >> 1) : CurY;
  const std::span<const std::uint8_t> row(Pending.data(), PendingCount);
  // Nothing stays pending when a stop ends the program while plotting.
  PendingCount = 0;
  if (!Transparent) {
    PlotRun(x, y, row);
    return;
  }
  std::size_t start = 0;
  for (std::size_t i = 0; i <= row.size(); ++i) {
    if (i < row.size() && row[i] != Kept) continue;
    if (i > start) PlotRun(Wrap(x + static_cast<int>(start)), y, row.subspan(start, i - start));
    start = i + 1;
  }
}

void EndGatheredRow() {
  PlotPending();
  FinishRow();
}

// Gathers n pixels of the cursor's row (none past its end).
[[gnu::always_inline]] inline void GatherStretch(const std::uint8_t* pixels, std::size_t n) {
  if (!SkipRow) {
    std::uint8_t* to = Pending.data() + PendingCount;
    const std::uint8_t* const colours = RasterColours.data();
    if (Transparent) {
      const std::uint16_t kept = TransparentIndex;
      for (std::size_t i = 0; i < n; ++i) to[i] = pixels[i] == kept ? Kept : colours[pixels[i]];
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] = colours[pixels[i]];
    }
    PendingCount += n;
  }
  CurX = Wrap(CurX + static_cast<int>(n));
}

// The sink of DecodeCgaRaster. An image of width 0 never ends a row (its
// test is made on every pixel), so its pixels are plotted one by one.
struct GatheringSink {
  [[gnu::always_inline]] void Put(std::uint16_t colour) {
    if (ZeroWidth) [[unlikely]] {
      PlaceCgaPixel(colour);
      return;
    }
    if (!SkipRow)
      Pending[PendingCount++] =
          Transparent && colour == TransparentIndex ? Kept : ScreenColour(colour);
    CurX = Wrap(CurX + 1);
    if (CurX == RightEdge) EndGatheredRow();
  }
  [[gnu::always_inline]] void PutString(const std::uint8_t* pixels, std::size_t n) {
    if (ZeroWidth) [[unlikely]] {
      for (std::size_t i = 0; i < n; ++i) PlaceCgaPixel(pixels[i]);
      return;
    }
    // Most strings end before the row does.
    if (n < static_cast<std::uint16_t>(RightEdge - CurX)) [[likely]] {
      GatherStretch(pixels, n);
      return;
    }
    while (n > 0) {
      const std::size_t toRowEnd = static_cast<std::uint16_t>(RightEdge - CurX);
      const std::size_t take = n < toRowEnd ? n : toRowEnd;
      GatherStretch(pixels, take);
      pixels += take;
      n -= take;
      if (CurX == RightEdge) EndGatheredRow();
    }
  }
  void Settle() { PlotPending(); }
};

}  // namespace

void CgaPutPixel(std::uint16_t colour) {
  PlaceCgaPixel(colour);
}

std::int16_t DecodeCgaRaster() {
  TakeRasterColours();
  GatheringSink sink;
  return viewerhost::DecodeRasterInto(sink);
}

std::int16_t DecodeCgaRasterByPixel() {
  return viewerhost::DecodeRasterByPixel(CgaPutPixel);
}

std::int16_t (*RasterStep)() = DecodeCgaRaster;

void BuildDeviceColors() {
  const std::uint8_t map = mirpa::ActiveMap & 1;
  const std::uint16_t count = mirpa::GifInfo.Colors(map);
  for (std::uint16_t i = 0; i < count && i < 256; ++i) {
    mirpa::DeviceColor[map][i] = static_cast<std::uint8_t>(i % 4);
  }
}

}  // namespace vindra
