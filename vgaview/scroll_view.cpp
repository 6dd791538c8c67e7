// The scroll loop and its four steps. A step moves the part of the picture
// that stays visible within the frame buffer and copies only the newly
// exposed strip from the store, then shows the screen once.
#include <algorithm>
#include <cstring>

#include "vgaview/panorel.h"

namespace panorel {

std::int16_t ViewX = 0;
std::int16_t ViewY = 0;

namespace {

std::uint8_t* ScreenRow(int i) {
  return pc::VgaFrameBuffer() + i * VgaWidth;
}

// Copies count pixels of stored row `row`, from stored column `column` on, to
// dest. The store is never read beyond its rows and columns: a place it does
// not hold (a picture narrower or lower than the screen) gets colour 0.
void CopyStoreSpan(int row, int column, int count, std::uint8_t* dest) {
  int held = 0;
  if (row < StoredHeight && column < StoredWidth) held = std::min(count, StoredWidth - column);
  if (held > 0) std::memcpy(dest, StoreRows[row] + column, static_cast<std::size_t>(held));
  std::fill(dest + std::max(held, 0), dest + count, std::uint8_t{0});
}

}  // namespace

// The window moves towards stored column 0; the picture slides right.
void ScrollLeft() {
  if (ViewX == 0) return;
  const int old = ViewX;
  ViewX = static_cast<std::int16_t>(std::max(ViewX - ScrollStep, 0));
  const int d = old - ViewX;
  for (int i = 0; i < VgaHeight; ++i) {
    std::uint8_t* row = ScreenRow(i);
    std::memmove(row + d, row, static_cast<std::size_t>(VgaWidth - d));
    CopyStoreSpan(ViewY + i, ViewX, d, row);
  }
  pc::ShowScreen();
}

// The window moves towards the stored picture's right edge; the picture
// slides left.
void ScrollRight() {
  const int last = StoredWidth - VgaWidth;
  if (ViewX == last) return;
  const int old = ViewX;
  ViewX = static_cast<std::int16_t>(std::min(ViewX + ScrollStep, last));
  const int d = ViewX - old;
  for (int i = 0; i < VgaHeight; ++i) {
    std::uint8_t* row = ScreenRow(i);
    std::memmove(row, row + d, static_cast<std::size_t>(VgaWidth - d));
    CopyStoreSpan(ViewY + i, old + VgaWidth, d, row + VgaWidth - d);
  }
  pc::ShowScreen();
}

// The window moves towards stored row 0; the picture slides down.
void ScrollUp() {
  if (ViewY == 0) return;
  const int old = ViewY;
  ViewY = static_cast<std::int16_t>(std::max(ViewY - ScrollStep, 0));
  const int d = old - ViewY;
  std::memmove(ScreenRow(d), ScreenRow(0), static_cast<std::size_t>((VgaHeight - d) * VgaWidth));
  for (int i = 0; i < d; ++i) CopyStoreSpan(ViewY + i, ViewX, VgaWidth, ScreenRow(i));
  pc::ShowScreen();
}

// The window moves towards the stored picture's bottom edge; the picture
// slides up.
void ScrollDown() {
  const int last = StoredHeight - VgaHeight;
  if (ViewY == last) return;
  const int old = ViewY;
  ViewY = static_cast<std::int16_t>(std::min(ViewY + ScrollStep, last));
  const int d = ViewY - old;
  std::memmove(ScreenRow(0), ScreenRow(d), static_cast<std::size_t>((VgaHeight - d) * VgaWidth));
  for (int i = VgaHeight - d; i < VgaHeight; ++i)
    CopyStoreSpan(ViewY + i, ViewX, VgaWidth, ScreenRow(i));
  pc::ShowScreen();
}

// An extended key's second code: the arrows scroll in a direction where the
// stored picture is larger than the screen; every other code does nothing.
void ActOnExtendedKey(std::uint8_t scan) {
  switch (scan) {
    case pc::ScanLeft:
      if (StoredWidth > VgaWidth) ScrollLeft();
      break;
    case pc::ScanRight:
      if (StoredWidth > VgaWidth) ScrollRight();
      break;
    case pc::ScanUp:
      if (StoredHeight > VgaHeight) ScrollUp();
      break;
    case pc::ScanDown:
      if (StoredHeight > VgaHeight) ScrollDown();
      break;
    default:
      break;
  }
}

void ScrollView() {
  ViewX = 0;
  ViewY = 0;
  for (;;) {
    const std::uint8_t key = pc::ReadKey();
    if (key == 0)
      ActOnExtendedKey(pc::ReadKey());
    else if (key == pc::KeyEsc)
      return;
  }
}

}  // namespace panorel
