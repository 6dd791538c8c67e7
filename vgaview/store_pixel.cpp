// The decoder's pixel sink: each pixel goes to its stored place, on the
// screen when that place is within 320 x 200 and into the store when the
// store holds it; the cursor walks the rows in interlace pass order.
#include "cgaview/viewer_host.h"
#include "gif/decoder.h"
#include "vgaview/panorel.h"

namespace panorel {

bool Transparent = false;
std::uint16_t TransparentIndex = 0;

namespace {

// Moves the cursor to the next row in pass order. Pass 5 is the last: a
// raster that goes on after the last row starts again at row 0.
void AdvanceRow(std::int32_t height) {
  const auto next = mirpa::NextPassRow<std::int32_t>({static_cast<std::uint16_t>(CurPass), CurY}, 0,
                                                     height, static_cast<std::uint32_t>(height));
  CurPass = static_cast<std::int16_t>(next.Pass);
  CurY = next.Y;
}

// The end of every image row: the screen is told, a waiting key ends the
// program, and a raster that has run past the end of the file stops here.
void CompleteRow(std::int32_t height) {
  CurX = 0;
  pc::ScreenChanged();
  if (pc::KeyWaiting()) AbortView();
  viewerhost::StopIfInputUsedUp();
  AdvanceRow(height);
}

}  // namespace

namespace {

// One pixel at the cursor; the cursor moves on.
[[gnu::always_inline]] inline void PlaceStoredPixel(std::uint16_t colour) {
  const std::int32_t width = mirpa::GifInfo.ImageWidth;
  const std::int32_t height = mirpa::GifInfo.ImageHeight;
  // An image without columns or rows has no place for a pixel: it is
  // dropped. A cut-short raster of one ends where the input does.
  if (width == 0 || height == 0) return;
  const std::int16_t x = ColumnMap[CurX];
  const std::int16_t y = RowMap[CurY];
  const auto index = static_cast<std::uint8_t>(colour);
  if (!(Transparent && colour == TransparentIndex)) {
    if (x < VgaWidth && y < VgaHeight) pc::VgaFrameBuffer()[y * VgaWidth + x] = index;
    if (x < StoredWidth && y < StoredHeight) StoreRows[y][x] = index;
  }
  if (++CurX == width) CompleteRow(height);
}

}  // namespace

void StorePixel(std::uint16_t colour) {
  PlaceStoredPixel(colour);
}

std::int16_t DecodeStoredRaster() {
  return viewerhost::DecodeRasterPlacing<PlaceStoredPixel>();
}

[[noreturn]] void AbortView() {
  if (GifFile != nullptr) GifFile->Close();
  pc::SetTextMode();
  pc::EndProgram();
}

}  // namespace panorel
