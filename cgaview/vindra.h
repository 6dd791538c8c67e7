// Vindra: shows a GIF file (GIF87a, and GIF89a animations when GIF_VERSIONS
// allows them) on the colour-graphics screen in 320 x 200 four-colour mode. The program's state is
// global and single-instance; Main resets it, so the flow can run many times in one process.
#pragma once

#include <cstdint>
#include <string>

#include "platform/pc.h"

namespace vindra {

// ------------------------------------------------------------------ the flow
extern std::string FileName;
// The open input file (nullptr when none is open); the byte source reads it.
extern pc::File* InputFile;

// The program: banner, file name, screen report and fitting dialogue, every
// image of the file, tone, wait for Enter.
void Main();

void ShowBanner();
// The screen report and the fitting dialogue: sets Smash, Squeeze and the
// offsets from the logical screen size.
void AskScreenFit();
// Closes the input file, then EndRun.
[[noreturn]] void CloseAndEnd(int exitCode = 0);
// Closes the console output, goes back to text mode and ends with exitCode
// (pc::ExitFailed for a file it cannot show).
[[noreturn]] void EndRun(int exitCode = 0);

// ------------------------------------------------------- placement on screen
extern bool Smash;              // rows halved: only even cursor rows are drawn, at row / 2
extern bool Squeeze;            // columns halved: cursor column c lands on column c / 2
extern std::int16_t RowOffset;  // minus the start line
extern std::int16_t ColOffset;  // minus the start column
extern std::int16_t LeftEdge, RightEdge;  // cursor column of the first column, one past the last
extern std::int16_t TopEdge, BottomEdge;  // cursor row of the first row, one past the last
extern std::int16_t CurX, CurY;           // the next pixel's cursor position
extern std::uint16_t CurPass;             // interlace pass 1..4, or 5 when not interlaced
extern bool SkipRow;                      // the cursor's row is not drawn

// Clears the placement settings and the colour translation (every entry 0).
void ResetPlacement();
// Per-image set-up, right after the image descriptor.
void StartImage();
// The decoder's pixel sink, one pixel at a time.
void CgaPutPixel(std::uint16_t colour);
// The image's raster from the byte source, placed as CgaPutPixel places each
// pixel, a row at a time (one plot call per row).
std::int16_t DecodeCgaRaster();
// The same through the decoder's callbacks: one call per byte and per pixel
// (CgaPutPixel), the plain form the inline one is held to.
std::int16_t DecodeCgaRasterByPixel();
// The image step that decodes the raster (ImageSteps::Raster): DecodeCgaRaster,
// unless a test chose the plain form (Main does not reset it).
extern std::int16_t (*RasterStep)();
// Colour index i -> screen colour i % 4 for the active map's colour count.
void BuildDeviceColors();

// ------------------------------------------------ animation (GIF89a files)
// The current image's pixels of TransparentIndex leave the screen as it was.
extern bool Transparent;
extern std::uint16_t TransparentIndex;

void ResetAnimation();
// Before the next image: the pause the image before asked for (a key pressed
// in it ends the program as one pressed while drawing does), then what
// becomes of its rectangle: 2 the background colour, 3 what was there before
// it; any other disposal leaves it.
void FinishPreviousImage();
// After StartImage: the image's own graphic control block, if any.
void StartImageControl();

}  // namespace vindra
