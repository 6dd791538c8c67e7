// The screen copy of the row store (row_store.cpp), through which every
// image passes from the decoder to the encoder: the decoder's pixel sink
// stores an image in the input's row order, and the walk over the output's
// row order reads it back, reporting each row's number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

namespace wevlin {

inline constexpr std::uint16_t MaxScreenWidth = 1024;
inline constexpr std::uint16_t MaxScreenHeight = 480;

// Row y of the screen copy: RowWidth bytes, one colour index per column.
// The table holds ScreenHeight rows, or more when an image reaches below the
// logical screen; RowWidth is ScreenWidth, or more when an image reaches past
// its right edge.
extern std::vector<std::uint8_t*> ScreenRows;
extern std::uint32_t RowWidth;

// The current image's rectangle in screen coordinates, inclusive. These and
// the cursor are 32-bit so that a rectangle anywhere in the 16-bit
// coordinate space is held exactly.
extern std::int32_t FirstCol, LastCol, FirstRow, LastRow;
extern std::int32_t CurX, CurY;  // the next pixel, in screen coordinates
extern std::uint8_t CurPass;     // 1..4 interlace passes, 5 the single pass
inline constexpr std::uint8_t FirstLacePass = 1;
inline constexpr std::uint8_t SinglePass = 5;
extern bool LaceOutput;          // write the current image interlaced
extern std::int32_t PixelCount;  // pixels received, later pixels encoded
// The row the cursor stands in; nullptr for an image of no pixels, whose
// pixels are counted and stored nowhere.
extern std::uint8_t* CurRow;
// The image row being decoded, gathered apart from the screen copy with
// room after it that the decoder may write ahead into; it goes into CurRow
// when it is full, and when the raster ends (FlushRow).
extern std::vector<std::uint8_t> RowPixels;

void ResetRowStore();
// False, allocating nothing, for a screen wider than 1024 or taller than 480.
bool AllocateScreenRows();
// The most pixels the screen copy can ever hold: its rows now and all the
// heap still gives, which only shrinks as it grows (heap blocks are never
// released). An image of more cannot be stored: StartImageRows ends the
// program (run-time error 203) before its raster is read.
std::uint64_t MostScreenPixels();
// Takes the rectangle from the image descriptor, grows the screen copy when
// the image reaches beyond it and points the cursor at the first pixel.
void StartImageRows();
// Moves the cursor from a finished row to the next row of its pass order;
// true when that finished a pass.
bool AdvancePass();
// Stores the finished row, reports it and moves the cursor to the next.
void EndRow();
// Stores the pixels of the row that the end of the raster left unfinished.
void FlushRow();

// The decoder's pixel sink: each pixel goes into the screen copy at the
// cursor, and at the end of each image row the row's number is reported and
// the cursor moves to the next row of the pass order (pixels beyond the
// image's last row start over at its first row, pass 5). A whole string is
// placed a row's stretch at a time.
//
// The sink keeps the cursor's column and the count in itself while a raster
// is decoded, so that the decoder can hold them in registers (it works on a
// copy); Finish puts them back into CurX and PixelCount.
struct RowStoreSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
  std::uint8_t* Row = nullptr;  // RowPixels, or nullptr for an image of no pixels
  std::int64_t At = 0;          // the cursor's column in the image, CurX - FirstCol
  std::int64_t Width = 0;       // the image's width
  std::uint32_t Count = 0;      // PixelCount

  // The sink at the cursor.
  static RowStoreSink AtCursor();
  void Finish() const;

  void Put(std::uint16_t pixel) {
    if (Row != nullptr) Row[At] = static_cast<std::uint8_t>(pixel);
    // A corrupt raster can deliver more than 2^31 pixels: the count wraps.
    ++Count;
    if (++At >= Width) NextRow();
  }
  void PutString(const std::uint8_t* pixels, std::size_t count);
  // The stretch of the cursor's row that `count` pixels take, when they
  // leave the row unfinished.
  std::uint8_t* Room(std::size_t count) const {
    if (Row == nullptr || static_cast<std::int64_t>(count) >= Width - At) return nullptr;
    return Row + At;
  }
  void Advance(std::size_t count) {
    Count += static_cast<std::uint32_t>(count);
    At += static_cast<std::int64_t>(count);
  }

 private:
  void NextRow() {
    EndRow();
    At = 0;
  }
};

// Pixels decoded elsewhere put into the screen copy as the sink takes them,
// rows reported, and the unfinished row stored.
void StorePixels(std::span<const std::uint8_t> pixels);

// The rectangle's rows in the output's row order, each handed to onRow
// (none for an image of no pixels), each row's number reported after it;
// PixelCount counts the pixels handed.
void WalkOutputRows(const std::function<void(std::span<const std::uint8_t>)>& onRow);
// The rectangle encoded in place to the output, in the output's row order,
// then the end of the raster.
void EncodeImage();

}  // namespace wevlin
