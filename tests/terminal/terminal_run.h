// What the terminal picture tests share: a test picture with flat blocks, a
// frame and a one-pixel checker, the programs run with the picture, and
// reading back what a terminal would show.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"

namespace terminaltest {

using Rgb = std::array<std::uint8_t, 3>;

// A 320 x 200 GIF87a: a 6-pixel frame, 4 x 4 blocks of 80 x 50 in flat
// colours, and block (1, 1) a one-pixel checker of two colours. cga: 2 bits
// (vindra shows the colour numbers), else 8 bits in 18 distinct colours.
void WriteBlockPicture(const std::string& path, bool cga);

// Screen points of the picture where it is flat: block centres and the frame
// at the middle of each side.
struct Point {
  int X, Y;
};
std::vector<Point> FlatPoints();
// The checker block, inside, away from its edges.
constexpr int CheckerLeft = 90, CheckerTop = 60, CheckerRight = 150, CheckerBottom = 90;

struct Capture {
  testsupport::DecodedPng Png;
  Rgb At(int x, int y) const;  // the colour shown for screen pixel (x, y)
};
std::optional<Capture> ReadCapture(const std::string& path);

// The colour a display shows for colour number n of the test picture.
Rgb ShownColour(int n, bool cga);
// The test picture's colour number at screen pixel (x, y).
int PictureColour(int x, int y, bool cga);

// A viewer with the test picture.
struct ProgramCase {
  const char* Binary;
  bool Cga;
};
std::string ProgramName(const ProgramCase& c);  // "Vindra" or "Panorel"

// Polls done every 200 ms until it holds (true) or timeoutMs, stretched by
// Patience, passed (false).
bool WaitFor(const std::function<bool()>& done, int timeoutMs);

// A viewer run by a shell inside a terminal: the test picture in a scratch
// folder, Enter already on a pipe of our own as its keys (the terminal's
// input then carries only the terminal's answers), its exit code written
// to a file, then the shell waits.
class ShellRun {
 public:
  explicit ShellRun(const ProgramCase& c);
  ~ShellRun();
  bool Ready() const { return keysFd_ >= 0; }
  // The shell command, settings (NAME=VALUE ...) in front of the program.
  std::string Script(const std::string& settings) const;
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Ends the keys (the viewer ends) and waits for its exit code; "" when none came.
  std::string End(int timeoutMs);

 private:
  testsupport::ScratchDir dir_;
  ProgramCase case_;
  int keysFd_ = -1;
};

std::vector<std::uint8_t> Base64Decode(std::string_view text);

// An RGB image, e.g. a screenshot or an image protocol's payload.
struct Image {
  int Width = 0, Height = 0;
  std::vector<std::uint8_t> Pixels;  // RGB, 3 bytes a pixel
  Rgb At(int x, int y) const;
};
// Reads a binary PPM (P6, maxval 255).
std::optional<Image> ReadPpm(const std::string& path);

// The bounding box of the pixels that are neither of two colours.
struct Box {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
Box BoxOfPixelsOtherThan(const Image& image, Rgb a, Rgb b, int tolerance);

bool Near(Rgb a, Rgb b, int tolerance);
std::string Text(Rgb c);

}  // namespace terminaltest
