// What the terminal picture tests share: a test picture with flat blocks, a
// frame and a one-pixel checker, the programs run with the picture, and
// reading back what a terminal would show.
#pragma once

#include <sys/types.h>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/png_reader.h"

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

// A program running with its standard input and output on pipes.
class Program {
 public:
  // env: settings on top of ours.
  Program(const std::string& binary, const std::vector<std::string>& args,
          const std::vector<std::string>& env);
  ~Program();
  void Send(std::string_view bytes);
  void CloseInput();
  // Reads output until done(output) holds (true) or timeoutMs passed (false).
  bool WaitUntil(const std::function<bool(const std::string&)>& done, int timeoutMs);
  // Closes the input, reads the rest, the exit code (1000 + signal when killed).
  int Finish(int timeoutMs);
  const std::string& Output() const { return output_; }

 private:
  bool ReadSome(int timeoutMs);
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string output_;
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
