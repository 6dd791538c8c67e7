// The decoder's pixel sink: each pixel goes to its stored place, on the
// screen when that place is within 320 x 200 and into the store when the
// store holds it; the cursor walks the rows in interlace pass order.
#include "gif/decoder.h"
#include "shared/viewer_host.h"
#include "vgaview/panorel.h"

namespace panorel {

bool Transparent = false;
std::uint16_t TransparentIndex = 0;

namespace {

// Where the cursor's row goes, for the inline form: its screen row (nullptr
// when it lies below the screen) and its store row (nullptr when the store
// does not hold it). Set when a raster starts and at each new row.
std::uint8_t* ScreenRow = nullptr;
std::uint8_t* StoreRow = nullptr;

void AimAtRow() {
  const std::int16_t y = RowMap[CurY];
  ScreenRow = y < VgaHeight ? pc::VgaFrameBuffer() + y * VgaWidth : nullptr;
  StoreRow = y < StoredHeight ? StoreRows[y] : nullptr;
}

// Moves the cursor to the next row in pass order. Pass 5 is the last: a
// raster that goes on after the last row starts again at row 0.
void AdvanceRow(std::int32_t height) {
  const auto next = mirpa::NextPassRow<std::int32_t>({static_cast<std::uint16_t>(CurPass), CurY}, 0,
                                                     height, static_cast<std::uint32_t>(height));
  CurPass = static_cast<std::int16_t>(next.Pass);
  CurY = next.Y;
  AimAtRow();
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

bool IsKept(std::uint16_t colour) {
  return Transparent && colour == TransparentIndex;
}

// Pixels at columns CurX .. CurX + n - 1 of the cursor's row, through the
// row pointers; the cursor moves on.
[[gnu::always_inline]] inline void PlaceRowStretch(const std::uint8_t* pixels, std::int32_t n) {
  // Locals: the stores through the row pointers might otherwise be taken to
  // change the settings they are tested against.
  std::uint8_t* const screen = ScreenRow;
  std::uint8_t* const store = StoreRow;
  const bool transparent = Transparent;
  const std::uint16_t kept = TransparentIndex;
  const std::int16_t storedWidth = StoredWidth;
  if (screen != nullptr || store != nullptr) {
    const std::int16_t* const columns = ColumnMap.data() + CurX;
    for (std::int32_t i = 0; i < n; ++i) {
      if (transparent && pixels[i] == kept) continue;
      const std::int16_t x = columns[i];
      if (screen != nullptr && x < VgaWidth) screen[x] = pixels[i];
      if (store != nullptr && x < storedWidth) store[x] = pixels[i];
    }
  }
  CurX += n;
}

// The sink of DecodeStoredRaster: StorePixel's placement with the row's
// places looked up once a row. An image without columns or rows has no
// place for a pixel: they are dropped.
struct StoringSink {
  // The image's size does not change while its raster is decoded.
  std::int32_t Width = mirpa::GifInfo.ImageWidth;
  std::int32_t Height = mirpa::GifInfo.ImageHeight;
  bool Placeable = Width != 0 && Height != 0;

  [[gnu::always_inline]] void Put(std::uint16_t colour) {
    if (!Placeable) return;
    if (!IsKept(colour)) {
      const std::int16_t x = ColumnMap[CurX];
      const auto index = static_cast<std::uint8_t>(colour);
      if (ScreenRow != nullptr && x < VgaWidth) ScreenRow[x] = index;
      if (StoreRow != nullptr && x < StoredWidth) StoreRow[x] = index;
    }
    if (++CurX == Width) CompleteRow(Height);
  }
  [[gnu::always_inline]] void PutString(const std::uint8_t* pixels, std::size_t n) {
    // Most strings end before the row does.
    if (Placeable && n < static_cast<std::size_t>(Width - CurX)) [[likely]] {
      PlaceRowStretch(pixels, static_cast<std::int32_t>(n));
      return;
    }
    if (!Placeable) return;
    while (n > 0) {
      const auto toRowEnd = static_cast<std::size_t>(Width - CurX);
      const std::size_t take = n < toRowEnd ? n : toRowEnd;
      PlaceRowStretch(pixels, static_cast<std::int32_t>(take));
      pixels += take;
      n -= take;
      if (CurX == Width) CompleteRow(Height);
    }
  }
  void Settle() {}
};

}  // namespace

// One pixel at the cursor; the cursor moves on.
void StorePixel(std::uint16_t colour) {
  const std::int32_t width = mirpa::GifInfo.ImageWidth;
  const std::int32_t height = mirpa::GifInfo.ImageHeight;
  // An image without columns or rows has no place for a pixel: it is
  // dropped. A cut-short raster of one ends where the input does.
  if (width == 0 || height == 0) return;
  const std::int16_t x = ColumnMap[CurX];
  const std::int16_t y = RowMap[CurY];
  const auto index = static_cast<std::uint8_t>(colour);
  if (!IsKept(colour)) {
    if (x < VgaWidth && y < VgaHeight) pc::VgaFrameBuffer()[y * VgaWidth + x] = index;
    if (x < StoredWidth && y < StoredHeight) StoreRows[y][x] = index;
  }
  if (++CurX == width) CompleteRow(height);
}

std::int16_t DecodeStoredRaster() {
  AimAtRow();
  StoringSink sink;
  return viewerhost::DecodeRasterInto(sink);
}

std::int16_t DecodeStoredRasterByPixel() {
  return viewerhost::DecodeRasterByPixel(StorePixel);
}

std::int16_t (*RasterStep)() = DecodeStoredRaster;

[[noreturn]] void AbortView() {
  if (InputFile != nullptr) InputFile->Close();
  pc::SetTextMode();
  pc::EndProgram();
}

}  // namespace panorel
