// The screen copy through which every image passes from the decoder to the
// encoder: one heap block per screen row, filled with the background once;
// the pixel sink stores an image in the input's row order, and the walk reads
// it back in the output's.
#include <algorithm>
#include <cstring>

#include "converter/output.h"
#include "converter/row_store.h"
#include "converter/wevlin.h"
#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_encode.h"
#include "platform/pc.h"

namespace wevlin {

std::vector<std::uint8_t*> ScreenRows;
std::uint32_t RowWidth = 0;
std::int32_t FirstCol = 0, LastCol = 0, FirstRow = 0, LastRow = 0;
std::int32_t CurX = 0, CurY = 0;
std::uint8_t CurPass = 5;
bool LaceOutput = false;
std::int32_t PixelCount = 0;
std::uint8_t* CurRow = nullptr;
std::vector<std::uint8_t> RowPixels;

namespace {

bool ImageHasArea = false;

std::uint8_t BackgroundByte() {
  return static_cast<std::uint8_t>(mirpa::GifInfo.Background);
}

std::uint8_t* NewRow(std::uint32_t width) {
  // A heap block is at most 65535 bytes; a row that long cannot be had.
  if (width > 0xFFFF) pc::RuntimeError(pc::ErrorHeapExhausted, "screen row allocation");
  std::uint8_t* row = pc::Allocate(static_cast<std::uint16_t>(width));
  std::memset(row, BackgroundByte(), width);
  return row;
}

// Makes the screen copy at least width x height: wider rows are new blocks
// holding the old bytes, further rows new blocks; the new area is background.
// Old blocks stay allocated, as heap blocks are never released.
void GrowScreenRows(std::uint32_t width, std::uint32_t height) {
  if (width > RowWidth) {
    for (auto& row : ScreenRows) {
      std::uint8_t* wider = NewRow(width);
      if (RowWidth > 0) std::memcpy(wider, row, RowWidth);
      row = wider;
    }
    RowWidth = width;
  }
  while (ScreenRows.size() < height) ScreenRows.push_back(NewRow(RowWidth));
}

void PrintRowNumber() {
  if (!QuietRows) pc::WriteNumber(CurY, 5);
}

}  // namespace

void ResetRowStore() {
  ScreenRows.clear();
  ScreenRows.reserve(MaxScreenHeight);
  RowWidth = 0;
  FirstCol = LastCol = FirstRow = LastRow = 0;
  CurX = CurY = 0;
  CurPass = SinglePass;
  LaceOutput = false;
  PixelCount = 0;
  CurRow = nullptr;
  RowPixels.clear();
  ImageHasArea = false;
}

bool AllocateScreenRows() {
  const auto& info = mirpa::GifInfo;
  if (info.ScreenWidth > MaxScreenWidth || info.ScreenHeight > MaxScreenHeight) return false;
  RowWidth = info.ScreenWidth;
  for (std::uint16_t y = 0; y < info.ScreenHeight; ++y) ScreenRows.push_back(NewRow(RowWidth));
  return true;
}

std::uint64_t MostScreenPixels() {
  return std::uint64_t{RowWidth} * ScreenRows.size() +
         static_cast<std::uint64_t>(std::max<std::int32_t>(pc::FreeMemory(), 0));
}

void StartImageRows() {
  const auto& info = mirpa::GifInfo;
  FirstCol = info.ImageLeft;
  FirstRow = info.ImageTop;
  LastCol = FirstCol + info.ImageWidth - 1;
  LastRow = FirstRow + info.ImageHeight - 1;
  ImageHasArea = info.ImageWidth > 0 && info.ImageHeight > 0;
  if (ImageHasArea)
    GrowScreenRows(static_cast<std::uint32_t>(LastCol) + 1,
                   static_cast<std::uint32_t>(LastRow) + 1);

  CurX = FirstCol;
  CurY = FirstRow;
  CurPass = mirpa::Interlaced ? FirstLacePass : SinglePass;
  CurRow = ImageHasArea ? ScreenRows[static_cast<std::size_t>(CurY)] : nullptr;
  if (ImageHasArea) {
    const std::size_t room = std::size_t{info.ImageWidth} + mirpa::RoomSlack;
    if (RowPixels.size() < room) RowPixels.resize(room);
  }
}

bool AdvancePass() {
  const auto height = static_cast<std::uint32_t>(LastRow - FirstRow + 1);
  const auto next =
      mirpa::NextPassRow<std::int32_t>({CurPass, CurY}, FirstRow, LastRow + 1, height);
  CurPass = static_cast<std::uint8_t>(next.Pass);
  CurY = next.Y;
  return next.PassEnded;
}

void EndRow() {
  if (CurRow != nullptr)
    std::memcpy(CurRow + FirstCol, RowPixels.data(),
                static_cast<std::size_t>(LastCol - FirstCol + 1));
  PrintRowNumber();
  CurX = FirstCol;
  AdvancePass();
  if (CurRow != nullptr) CurRow = ScreenRows[static_cast<std::size_t>(CurY)];
}

RowStoreSink RowStoreSink::AtCursor() {
  return {CurRow != nullptr ? RowPixels.data() : nullptr, std::int64_t{CurX} - FirstCol,
          std::int64_t{LastCol} - FirstCol + 1, static_cast<std::uint32_t>(PixelCount)};
}

void RowStoreSink::Finish() const {
  CurX = static_cast<std::int32_t>(FirstCol + At);
  PixelCount = static_cast<std::int32_t>(Count);
}

void RowStoreSink::PutString(const std::uint8_t* pixels, std::size_t count) {
  while (count > 0) {
    // What is left of the row; an image of width 0 ends a row with every
    // pixel.
    const std::int64_t room = Width - At;
    const std::size_t take =
        room <= 0 ? 1 : static_cast<std::size_t>(std::min<std::int64_t>(room, count));
    if (Row != nullptr) std::memcpy(Row + At, pixels, take);
    Count += static_cast<std::uint32_t>(take);
    At += static_cast<std::int64_t>(take);
    pixels += take;
    count -= take;
    if (At >= Width) NextRow();
  }
}

void FlushRow() {
  if (CurRow != nullptr && CurX > FirstCol)
    std::memcpy(CurRow + FirstCol, RowPixels.data(), static_cast<std::size_t>(CurX - FirstCol));
}

void StorePixels(std::span<const std::uint8_t> pixels) {
  RowStoreSink sink = RowStoreSink::AtCursor();
  sink.PutString(pixels.data(), pixels.size());
  sink.Finish();
  FlushRow();
}

void WalkOutputRows(const std::function<void(std::span<const std::uint8_t>)>& onRow) {
  CurPass = LaceOutput ? FirstLacePass : SinglePass;
  CurY = FirstRow;
  PixelCount = 0;
  if (LastRow < FirstRow) return;
  for (;;) {
    if (ImageHasArea) {
      const std::uint8_t* row = ScreenRows[static_cast<std::size_t>(CurY)];
      onRow(std::span<const std::uint8_t>(row + FirstCol,
                                          static_cast<std::size_t>(LastCol - FirstCol + 1)));
      CurX = LastCol + 1;
      PixelCount += LastCol - FirstCol + 1;
    }
    PrintRowNumber();
    if (AdvancePass() && CurPass == SinglePass) break;
  }
}

void EncodeImage() {
  FileByteSink sink;
  WalkOutputRows([&](std::span<const std::uint8_t> row) { tolve::EncodePixels(row, sink); });
  tolve::FinishRaster(sink);
}

}  // namespace wevlin
