// Helpers for the scrolling viewer's tests: GIF files put together from
// giflib-encoded rasters, a scripted PC whose user presses keys only after
// the beep, and the stored picture and screen window the viewer should show.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/scripted/scripted_machine.h"
#include "tests/support/screen_compare.h"

namespace panoreltest {

// Arrow keys as a terminal sends them.
inline const std::string Right = "\x1b[C";
inline const std::string Left = "\x1b[D";
inline const std::string Up = "\x1b[A";
inline const std::string Down = "\x1b[B";
inline const std::string Esc = "\x1b";

std::string Repeat(const std::string& keys, int times);

struct TestImage {
  int Width = 0, Height = 0;
  int Bits = 8;                      // code size of the raster (1..8)
  std::vector<std::uint8_t> Pixels;  // rows top to bottom
  bool Interlaced = false;
  std::vector<std::uint8_t> LocalMap;  // r, g, b triples, 2^LocalBits of them; empty: none
  int LocalBits = 0;
  int Left = 0, Top = 0;
  // Raw raster bytes to use instead of encoding Pixels (min code size and
  // sub-blocks), for damaged or hand-made rasters.
  std::vector<std::uint8_t> RawRaster;
  // Bytes in front of the image's "," (an extension, stray bytes, a trailer).
  std::vector<std::uint8_t> Before;
};

struct TestGif {
  int ScreenWidth = 320, ScreenHeight = 200;
  int GlobalBits = 8;                   // size field of the screen descriptor
  std::vector<std::uint8_t> GlobalMap;  // r, g, b triples; empty: no global map
  std::vector<TestImage> Images;
  std::vector<std::uint8_t> Trailer = {';'};
};

// The image's raster as giflib encodes it (min code size byte, sub-blocks,
// terminator).
std::vector<std::uint8_t> GiflibRaster(const TestImage& image);
std::vector<std::uint8_t> BuildGif(const TestGif& gif);

// A distinctive pixel pattern, so that a window shifted by any step shows
// other values.
std::vector<std::uint8_t> Pattern(int width, int height, int seed = 0);
// A grey ramp map of 2^bits entries.
std::vector<std::uint8_t> GreyMap(int bits);
// A file of one image of the Pattern (seed 0) at the screen's corner, under a
// grey global map of 256 entries.
TestGif PatternGif(int width, int height, bool interlaced = false);
// An extension block whose data holds the bytes ",", "!" and ";".
std::vector<std::uint8_t> TrickyExtension();

// A scripted PC on which the keys after the beep arrive only once the tone
// has sounded, as a user waits for it before scrolling. Before, the keyboard
// holds only `keys`.
class ViewerMachine : public pc::ScriptedMachine {
 public:
  ViewerMachine(std::vector<std::string> args, std::string keys, std::string keysAfterBeep = "",
                std::uint32_t heapSize = 524288);
  int InputByte(int timeoutMs) override;
  void Tone(std::uint16_t hz) override;

 private:
  std::string later_;
  std::size_t laterPos_ = 0;
  bool beeped_ = false;
};

// Runs panorel::Main on the machine; returns the exit code.
int RunPanorel(pc::ScriptedMachine& machine);

// The stored picture the rules give for an image at a scale: image column k
// (row k) goes to stored column (row) k * scale / 1024, and where several
// share one, the pixel decoded last wins (for an interlaced image the row
// last in pass order).
struct StoreModel {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;
};
StoreModel ModelStore(int width, int height, const std::vector<std::uint8_t>& pixels,
                      bool interlaced, int scale);

// The 320 x 200 screen showing the store from (viewX, viewY); places the
// store does not hold are colour 0.
std::vector<std::uint8_t> Window(const StoreModel& store, int viewX, int viewY);

using testsupport::SameScreen;

// The screen of the last capture (the one written on leaving the graphics mode).
const pc::VideoState& LastCapture(const pc::ScriptedMachine& machine);

}  // namespace panoreltest
