// Panorel: shows a GIF file (GIF87a, and GIF89a when GIF_VERSIONS allows it)
// on the 320 x 200 x 256-colour VGA screen, keeps the whole picture in memory (shrunk until it fits
// the free heap) and lets the user scroll over it with the arrow keys until Esc.
//
// All state is global and single-instance, as in the decoding library.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace panorel {

// The mode 13h screen.
inline constexpr int VgaWidth = 320;
inline constexpr int VgaHeight = 200;

// Scale is counted in 1024ths of the image's own size.
inline constexpr std::int32_t FullScale = 1024;
// The store holds at most this many rows and columns (the row table's size,
// and the largest row block).
inline constexpr int MaxStored = 1024;
// A coordinate map has one entry per image column (row) of any 16-bit size.
inline constexpr std::size_t MapSize = 65536;

// ------------------------------------------------------------- program flow
extern std::string FileName;
// The open GIF file while Main runs (closed by AbortView); nullptr otherwise.
extern pc::File* InputFile;

// The program: name, signature, screen report, every image, tone, scrolling.
void Main();
// "640x480  256 colors": the logical screen and the global colour count.
void ShowScreenInfo();

// ------------------------------------------------------------ image store
extern std::int32_t Scale;  // 0..1024
extern std::int16_t StoredWidth;
extern std::int16_t StoredHeight;
// Stored column (row) of each image column (row) of the current image.
extern std::array<std::int16_t, MapSize> ColumnMap;
extern std::array<std::int16_t, MapSize> RowMap;
// Stored row r: a heap block of StoredWidth bytes, one colour index a column.
extern std::array<std::uint8_t*, MaxStored> StoreRows;
// The pixel cursor in image coordinates, and the interlace pass (5 = none).
// 32 bits wide so that a row step never wraps on an image of 32768 rows or more.
extern std::int32_t CurX;
extern std::int32_t CurY;
extern std::int16_t CurPass;

// Empty store and cursor: the state at program start.
void ResetImageStore();
// Per image, after its descriptor: scale for the free memory, maps, row blocks.
void SetupImage();
// The decoder's pixel sink: draws the pixel and stores it.
void StorePixel(std::uint16_t colour);
// The image's raster from the byte source, each pixel placed as StorePixel
// places it, with the places of a row looked up once a row.
std::int16_t DecodeStoredRaster();
// The same through the decoder's callbacks: one call per byte and per pixel
// (StorePixel), the plain form the inline one is held to.
std::int16_t DecodeStoredRasterByPixel();
// The image step that decodes the raster (ImageSteps::Raster):
// DecodeStoredRaster, unless a test chose the plain form (Main does not reset it).
extern std::int16_t (*RasterStep)();
// A GIF89a image's pixels of TransparentIndex are neither drawn nor stored:
// the screen keeps what was there, the store its cleared colour 0.
extern bool Transparent;
extern std::uint16_t TransparentIndex;
// A key was pressed during decoding: close the file, text mode, exit 0.
[[noreturn]] void AbortView();

// ------------------------------------------------------------------ palette
// Mode 13h, then the active colour map into the colour registers.
void EnterGraphicsMode();
// Colour registers 0..N-1 from the map arrays (N = colour count of ActiveMap).
void LoadPalette();

// ------------------------------------------------------------------ scrolling
inline constexpr int ScrollStep = 10;
// Stored column and row shown at the screen's top-left corner.
extern std::int16_t ViewX;
extern std::int16_t ViewY;

// The key loop: arrows move the window over the store, Esc ends it.
void ScrollView();
void ScrollLeft();
void ScrollRight();
void ScrollUp();
void ScrollDown();

}  // namespace panorel
