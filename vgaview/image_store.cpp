// The off-screen store: per image, the scale that fits the free heap, the
// two coordinate maps that do the shrinking, and one heap block per stored row.
#include <algorithm>

#include "gif/decoder.h"
#include "vgaview/panorel.h"

namespace panorel {

std::int32_t Scale = FullScale;
std::int16_t StoredWidth = 0;
std::int16_t StoredHeight = 0;
std::array<std::int16_t, MapSize> ColumnMap{};
std::array<std::int16_t, MapSize> RowMap{};
std::array<std::uint8_t*, MaxStored> StoreRows{};
std::int32_t CurX = 0;
std::int32_t CurY = 0;
std::int16_t CurPass = 5;

namespace {

// Stored size of an image dimension at a scale: n * scale / 1024 (rounded down).
std::int32_t Scaled(std::uint16_t n, std::int32_t scale) {
  return static_cast<std::int32_t>(n) * scale / FullScale;
}

// Lowers the scale one 1024th at a time until the stored pixels fit within
// 15/16 of the free heap and the stored picture within the row table and the
// largest row block. Scale 0 (nothing stored) always fits. The budget is
// worked out in 64 bits: free x 15 would overflow 32 bits on a large heap.
std::int32_t FitScale(std::uint16_t width, std::uint16_t height) {
  std::int32_t scale = FullScale;
  while (scale > 0) {
    std::int32_t rows = Scaled(height, scale);
    std::int32_t columns = Scaled(width, scale);
    std::int64_t budget = static_cast<std::int64_t>(pc::FreeMemory()) * 15 / 16;
    if (rows <= MaxStored && columns <= MaxStored &&
        static_cast<std::int64_t>(rows) * columns <= budget)
      break;
    --scale;
  }
  return scale;
}

void BuildMap(std::array<std::int16_t, MapSize>& map, std::uint16_t count) {
  for (std::int32_t k = 0; k < count; ++k)
    map[k] = static_cast<std::int16_t>(k * Scale / FullScale);
}

// Row blocks are cleared, so a raster that ends early leaves colour 0 and not
// whatever the heap held.
void AllocateStoreRows() {
  const auto width = static_cast<std::uint16_t>(StoredWidth);
  for (int r = 0; r < StoredHeight; ++r) {
    StoreRows[r] = pc::Allocate(width);
    std::fill_n(StoreRows[r], width, std::uint8_t{0});
  }
}

}  // namespace

void ResetImageStore() {
  Scale = FullScale;
  StoredWidth = 0;
  StoredHeight = 0;
  // Whole-array assignments, which compile to one memset each (and to one
  // range check under the sanitizers, where an element loop checks every
  // store).
  ColumnMap = {};
  RowMap = {};
  StoreRows = {};
  CurX = 0;
  CurY = 0;
  CurPass = 5;
}

void SetupImage() {
  const std::uint16_t width = mirpa::GifInfo.ImageWidth;
  const std::uint16_t height = mirpa::GifInfo.ImageHeight;
  CurX = 0;
  CurY = 0;
  CurPass = mirpa::Interlaced ? 1 : 5;
  Scale = FitScale(width, height);
  BuildMap(ColumnMap, width);
  BuildMap(RowMap, height);
  StoredHeight = static_cast<std::int16_t>(Scaled(height, Scale));
  StoredWidth = static_cast<std::int16_t>(Scaled(width, Scale));
  AllocateStoreRows();
}

}  // namespace panorel
