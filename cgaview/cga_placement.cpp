// Places the decoded pixels on the 320 x 200 four-colour screen: the image's
// cursor walks its rows in interlace pass order, halved and shifted as the
// fitting dialogue chose.
#include "cgaview/viewer_host.h"
#include "cgaview/vindra.h"
#include "gif/decoder.h"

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
}

namespace {

// One pixel at the cursor; the cursor moves on.
[[gnu::always_inline]] inline void PlaceCgaPixel(std::uint16_t colour) {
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

}  // namespace

void CgaPutPixel(std::uint16_t colour) {
  PlaceCgaPixel(colour);
}

std::int16_t DecodeCgaRaster() {
  return viewerhost::DecodeRasterPlacing<PlaceCgaPixel>();
}

void BuildDeviceColors() {
  const std::uint8_t map = mirpa::ActiveMap & 1;
  const std::uint16_t count = mirpa::GifInfo.Colors(map);
  for (std::uint16_t i = 0; i < count && i < 256; ++i) {
    mirpa::DeviceColor[map][i] = static_cast<std::uint8_t>(i % 4);
  }
}

}  // namespace vindra
