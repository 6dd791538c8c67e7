/*
 * Writes a test picture as a GIF, predicts the colours a viewer shows for it, runs a viewer under
 * a shell and reads images back. WriteBlockPicture takes its pixels from PictureColour, which
 * tests also ask for the expected number at a point, and ShownColour turns that number into a
 * colour. A ShellRun is used in order: the constructor writes the picture and fills the key pipe,
 * Script gives the command to start, and End closes the pipe and polls for the code file.
 */
#include "tests/terminal/terminal_run.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/support/patience.h"

namespace terminaltest {
namespace {

constexpr int Frame = 6;

// Colours far apart from each other, so that a protocol's rounding cannot
// turn one into another.
constexpr Rgb VgaColours[18] = {
    {0, 0, 0},     {0, 0, 168},     {0, 168, 0},    {0, 168, 168},   {168, 0, 0},    {168, 0, 168},
    {168, 84, 0},  {168, 168, 168}, {84, 84, 84},   {84, 84, 252},   {84, 252, 84},  {84, 252, 252},
    {252, 84, 84}, {252, 84, 252},  {252, 252, 84}, {252, 252, 252}, {200, 120, 40}, {40, 200, 120},
};

}  // namespace

int PictureColour(int x, int y, bool cga) {
  // The frame is decided first, so it covers the outer edges of the blocks along the border.
  if (x < Frame || y < Frame || x >= 320 - Frame || y >= 200 - Frame) return cga ? 3 : 16;
  const int bx = x / 80, by = y / 50;
  // The parity of x + y makes the checker: in 8 bits (90, 60) is even and gives 17, its neighbour
  // (91, 60) gives 12.
  if (bx == 1 && by == 1) return ((x + y) & 1) ? (cga ? 2 : 12) : (cga ? 1 : 17);
  // Pixel (200, 75) lies in block (2, 1): number 6 in 8 bits, 3 with cga.
  return cga ? (bx + by) % 4 : bx + 4 * by;
}

Rgb ShownColour(int n, bool cga) {
  if (cga) {
    constexpr Rgb Palette0[4] = {{0, 0, 0}, {0, 0xAA, 0}, {0xAA, 0, 0}, {0xAA, 0x55, 0}};
    return Palette0[n & 3];
  }
  // Through the 6-bit colour registers: v / 4, shown as v * 4 + v / 16.
  Rgb c = VgaColours[std::min(n, 17)];
  // 168 becomes 42 in the register and shows as 168 + 2 = 170; 252 becomes 63 and shows as 255.
  for (auto& v : c) v = static_cast<std::uint8_t>((v / 4) * 4 + (v / 4) / 16);
  return c;
}

void WriteBlockPicture(const std::string& path, bool cga) {
  const int bits = cga ? 2 : 8;
  giftest::Bytes file = giftest::ScreenHead(320, 200, bits);
  for (int i = 0; i < (1 << bits); ++i) {
    // The 8-bit map has 256 entries; those past 17 repeat the last colour, matching the clamp in
    // ShownColour.
    const Rgb c = cga ? Rgb{static_cast<std::uint8_t>(i * 80), 0, 0} : VgaColours[std::min(i, 17)];
    file.insert(file.end(), c.begin(), c.end());
  }
  giftest::Image image(0, 0, 320, 200);
  image.MinCodeSize = bits;
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) image.Pixels.push_back(PictureColour(x, y, cga));
  }
  giftest::Append(file, giftest::ImageBlock(image));
  file.push_back(';');
  testsupport::WriteFileBytes(path, file);
}

std::vector<Point> FlatPoints() {
  std::vector<Point> points = {{160, 3}, {160, 196}, {3, 100}, {316, 100}};
  for (int by = 0; by < 4; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      // The checker block has no single colour to compare, so 15 block centres join the four frame
      // points.
      if (bx != 1 || by != 1) points.push_back({bx * 80 + 40, by * 50 + 25});
    }
  }
  return points;
}

Rgb Capture::At(int x, int y) const {
  // The row stride is fixed at 320, which holds for what ReadCapture returns because it refuses
  // other sizes.
  const std::uint8_t index = Png.Pixels[static_cast<std::size_t>(y) * 320 + x];
  return {Png.Palette[index * 3u], Png.Palette[index * 3u + 1], Png.Palette[index * 3u + 2]};
}

std::optional<Capture> ReadCapture(const std::string& path) {
  auto png = testsupport::ReadIndexedPng(path);
  if (!png || png->Width != 320 || png->Height != 200) return std::nullopt;
  return Capture{*png};
}

std::string ProgramName(const ProgramCase& c) {
  return c.Cga ? "Vindra" : "Panorel";
}

bool WaitFor(const std::function<bool()>& done, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + testsupport::Patient(timeoutMs);
  // The condition is tested before the clock, so it runs at least once even with a timeout of 0.
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  return true;
}

ShellRun::ShellRun(const ProgramCase& c) : dir_("terminal-shell"), case_(c) {
  WriteBlockPicture(dir_.Path("blocks.gif"), c.Cga);
  if (mkfifo(dir_.Path("keys").c_str(), 0600) != 0) return;
  // Holding both ends lets the Enter be written before a reader exists. Close-on-exec keeps the
  // write end out of the programs started later; a copy there would stop the viewer from seeing
  // the end of its keys.
  keysFd_ = open(dir_.Path("keys").c_str(), O_RDWR | O_CLOEXEC);
  if (keysFd_ >= 0 && write(keysFd_, "\r", 1) != 1) {
    close(keysFd_);
    keysFd_ = -1;
  }
}

ShellRun::~ShellRun() {
  if (keysFd_ >= 0) close(keysFd_);
}

std::string ShellRun::Script(const std::string& settings) const {
  return settings + " " + case_.Binary + " " + dir_.Path("blocks.gif") + " <" + dir_.Path("keys") +
         "; echo $? >" + dir_.Path("code") + "; exec sleep 600";
}

std::string ShellRun::End(int timeoutMs) {
  if (keysFd_ >= 0) close(keysFd_);
  // Marks the pipe as closed, so the destructor does not close the descriptor again; Ready() is
  // false from here on.
  keysFd_ = -1;
  std::string code;
  // A missing or still empty file fails the extraction, and the polling goes on.
  WaitFor([&] { return static_cast<bool>(std::ifstream(dir_.Path("code")) >> code); }, timeoutMs);
  return code;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
  std::vector<std::uint8_t> out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z')
      v = c - 'A';
    else if (c >= 'a' && c <= 'z')
      v = c - 'a' + 26;
    else if (c >= '0' && c <= '9')
      v = c - '0' + 52;
    else if (c == '+')
      v = 62;
    else if (c == '/')
      v = 63;
    else
      continue;  // padding
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    // Four characters carry three bytes. For "TQ==" the two letters give 12 bits: one byte, 0x4D,
    // goes out and the 4 left over are dropped.
    if ((count += 6) >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
    }
  }
  return out;
}

Rgb Image::At(int x, int y) const {
  const std::size_t at = (static_cast<std::size_t>(y) * Width + x) * 3;
  return {Pixels[at], Pixels[at + 1], Pixels[at + 2]};
}

std::optional<Image> ReadPpm(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string magic;
  int maxval = 0;
  Image image;
  if (!(file >> magic >> image.Width >> image.Height >> maxval) || magic != "P6" || maxval != 255)
    return std::nullopt;
  // Exactly one whitespace byte separates the header from the pixels; leaving it unread would
  // shift the colours by a byte.
  file.get();
  image.Pixels.resize(static_cast<std::size_t>(image.Width) * image.Height * 3);
  if (!file.read(reinterpret_cast<char*>(image.Pixels.data()),
                 static_cast<std::streamsize>(image.Pixels.size())))
    return std::nullopt;
  return image;
}

Box BoxOfPixelsOtherThan(const Image& image, Rgb a, Rgb b, int tolerance) {
  // Starts as an inside-out box, so the first matching pixel sets all four sides and right stays
  // -1 when there is none.
  int left = image.Width, top = image.Height, right = -1, bottom = -1;
  for (int y = 0; y < image.Height; ++y) {
    for (int x = 0; x < image.Width; ++x) {
      const Rgb c = image.At(x, y);
      if (Near(c, a, tolerance) || Near(c, b, tolerance)) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

bool Near(Rgb a, Rgb b, int tolerance) {
  for (int i = 0; i < 3; ++i) {
    // The tolerance is inclusive and applies to the channels separately, not to their sum.
    if (std::abs(int(a[i]) - int(b[i])) > tolerance) return false;
  }
  return true;
}

std::string Text(Rgb c) {
  char s[8];
  std::snprintf(s, sizeof s, "%02x%02x%02x", c[0], c[1], c[2]);
  return s;
}

}  // namespace terminaltest
