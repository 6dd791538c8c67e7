// Wevlin's row store sink against the same store taking one pixel at a
// time straight into the screen rows, for the sink's test and the decoder
// forms fuzz target: a raster decoded into a 40 x 30 screen through either,
// with the screen, cursor, count and decoder state each leaves.
#pragma once

#include <concepts>
#include <cstdint>
#include <vector>

#include "converter/row_store.h"
#include "converter/wevlin.h"
#include "gif/lzw_decode.h"
#include "gif/stream/decoder_internal.h"

namespace wevlintest::rowstore {

using Bytes = std::vector<std::uint8_t>;

// The store as pixels placed one by one into the screen rows.
struct OnePixelAtATime {
  void Put(std::uint16_t pixel) {
    using namespace wevlin;
    if (CurRow != nullptr) CurRow[CurX] = static_cast<std::uint8_t>(pixel);
    PixelCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(PixelCount) + 1);
    if (++CurX > LastCol) {
      CurX = FirstCol;
      AdvancePass();
      if (CurRow != nullptr) CurRow = ScreenRows[static_cast<std::size_t>(CurY)];
    }
  }
};

struct Rectangle {
  std::int32_t Left, Top, Width, Height;
  bool Interlaced;
};

struct Outcome {
  std::int16_t Result;
  std::size_t Consumed;
  std::vector<Bytes> Screen;
  std::int32_t PixelCount, CurX, CurY;
  std::uint8_t CurPass;
  std::uint16_t OldCode, InCode, FirstChar, FreeCode, BlockLeft;
  std::uint32_t BitBuffer;
  bool operator==(const Outcome&) const = default;
};

// Decodes `raster` into a 40 x 30 screen of 0xAB, the image at `r`.
template <class Sink>
Outcome DecodeInto(const Bytes& raster, const Rectangle& r) {
  using namespace wevlin;
  std::vector<Bytes> screen(30, Bytes(40, 0xAB));
  ScreenRows.clear();
  for (Bytes& row : screen) ScreenRows.push_back(row.data());
  RowWidth = 40;
  QuietRows = true;
  FirstCol = r.Left;
  LastCol = r.Left + r.Width - 1;
  FirstRow = r.Top;
  LastRow = r.Top + r.Height - 1;
  CurX = FirstCol;
  CurY = FirstRow;
  CurPass = r.Interlaced ? 1 : 5;
  const bool area = r.Width > 0 && r.Height > 0;
  CurRow = area ? ScreenRows[static_cast<std::size_t>(CurY)] : nullptr;
  RowPixels.assign(static_cast<std::size_t>(r.Width) + mirpa::RoomSlack, 0x5C);
  PixelCount = 0;
  mirpa::MemorySource source{raster};
  Sink sink;
  if constexpr (std::same_as<Sink, RowStoreSink>) sink = RowStoreSink::AtCursor();
  const std::int16_t result = mirpa::DecodeRaster(source, sink);
  // The row store's own sink keeps the cursor, and its last row in
  // RowPixels, until it is finished.
  if constexpr (std::same_as<Sink, RowStoreSink>) {
    sink.Finish();
    FlushRow();
  }
  // The store keeps bytes: a root above 255 (a minimum code size of 9) is
  // placed, and left as the last string's first pixel, as its low byte.
  return {result,
          source.Pos,
          screen,
          PixelCount,
          CurX,
          CurY,
          CurPass,
          mirpa::OldCode,
          mirpa::InCode,
          static_cast<std::uint16_t>(mirpa::FirstChar & 0xFF),
          static_cast<std::uint16_t>(mirpa::FreeCode),
          mirpa::BlockLeft,
          mirpa::BitBuffer};
}

// Rectangles the pixels fill exactly, overrun (the pixels start over at the
// first row), fall short of, one column, and an image of no columns.
inline constexpr Rectangle Rectangles[] = {{3, 2, 24, 20, false},
                                           {0, 0, 17, 5, true},
                                           {5, 1, 35, 29, false},
                                           {9, 4, 1, 25, true},
                                           {2, 2, 0, 6, false}};

}  // namespace wevlintest::rowstore
