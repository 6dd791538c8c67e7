// The video memory of the PC: the one picture every display shows.
#include <algorithm>
#include <chrono>

#include "platform/services/common.h"
#include "platform/services/vga_palette.h"

namespace pc {
namespace {

using Clock = std::chrono::steady_clock;

// Redraws while drawing are limited to about 30 per second.
constexpr auto RefreshInterval = std::chrono::milliseconds(33);
// Plots between two looks at the clock: keeps the per-pixel cost at one
// increment and one test.
constexpr std::uint32_t PlotsPerClockCheck = 4096;

// Mode 4, palette 0, background 0.
constexpr std::array<std::array<std::uint8_t, 3>, 4> CgaPalette0{{
    {0x00, 0x00, 0x00},  // black
    {0x00, 0xAA, 0x00},  // green
    {0xAA, 0x00, 0x00},  // red
    {0xAA, 0x55, 0x00},  // brown
}};

constexpr int CgaOddRowBank = 0x2000;
constexpr int CgaBytesPerRow = 80;

VideoState TheVideo;
std::uint32_t PlotCount = 0;
Clock::time_point LastRefresh{};
const detail::RunStart videoStart{[](Machine&) { detail::ResetVideo(); }};

bool InGraphics() {
  return TheVideo.Mode != VideoMode::Text;
}

void RefreshNow() {
  LastRefresh = Clock::now();
  detail::CurrentMachine().Refresh(TheVideo);
}

// Byte offset of pixel (x, y) in the mode 4 memory: even rows in the first
// bank, odd rows in the second, 80 bytes per row of each bank.
constexpr int CgaOffset(int x, int y) {
  return (y & 1) * CgaOddRowBank + (y >> 1) * CgaBytesPerRow + (x >> 2);
}

// Bit position of pixel x in its byte: the leftmost pixel in the top bits.
constexpr int CgaShift(int x) {
  return 6 - 2 * (x & 3);
}

}  // namespace

std::uint8_t VideoState::PixelAt(int x, int y) const {
  if (x < 0 || x >= ScreenWidth || y < 0 || y >= ScreenHeight) return 0;
  switch (Mode) {
    case VideoMode::Cga4:
      return (CgaMemory[CgaOffset(x, y)] >> CgaShift(x)) & 3;
    case VideoMode::Vga13:
      return VgaMemory[y * ScreenWidth + x];
    case VideoMode::Text:
      break;
  }
  return 0;
}

std::array<std::uint8_t, 3> VideoState::ColourOf(std::uint8_t number) const {
  switch (Mode) {
    case VideoMode::Cga4:
      return CgaPalette0[number & 3];
    case VideoMode::Vga13: {
      const auto& c = Dac[number];
      return {Expand6To8(c[0] & 63), Expand6To8(c[1] & 63), Expand6To8(c[2] & 63)};
    }
    case VideoMode::Text:
      break;
  }
  return {0, 0, 0};
}

void SetTextMode() {
  if (!InGraphics()) return;
  Machine& machine = detail::CurrentMachine();
  machine.Capture(TheVideo);
  TheVideo.Mode = VideoMode::Text;
  machine.ModeChanged(TheVideo);
}

void EnterCgaMode() {
  TheVideo.Mode = VideoMode::Cga4;
  TheVideo.CgaMemory.fill(0);
  detail::CurrentMachine().ModeChanged(TheVideo);
  LastRefresh = Clock::now();
}

void CgaPlot(std::int16_t x, std::int16_t y, std::uint8_t colour) {
  // Dropped points count too: a picture drawn mostly off the screen must
  // still be shown and stoppable.
  if (++PlotCount % PlotsPerClockCheck == 0) detail::RefreshIfDue();
  // One unsigned comparison per axis drops negatives and points past the edge.
  if (static_cast<std::uint16_t>(x) >= ScreenWidth || static_cast<std::uint16_t>(y) >= ScreenHeight)
    return;
  std::uint8_t& cell = TheVideo.CgaMemory[CgaOffset(x, y)];
  const int shift = CgaShift(x);
  cell = static_cast<std::uint8_t>((cell & ~(3 << shift)) | ((colour & 3) << shift));
}

void EnterVgaMode() {
  TheVideo.Mode = VideoMode::Vga13;
  TheVideo.VgaMemory.fill(0);
  TheVideo.Dac = VgaDefaultPalette();
  detail::CurrentMachine().ModeChanged(TheVideo);
  LastRefresh = Clock::now();
}

void SetColorRegister(std::uint8_t reg, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  TheVideo.Dac[reg] = {static_cast<std::uint8_t>(red & 63), static_cast<std::uint8_t>(green & 63),
                       static_cast<std::uint8_t>(blue & 63)};
}

std::uint8_t* VgaFrameBuffer() {
  return TheVideo.VgaMemory.data();
}

void ScreenChanged() {
  detail::RefreshIfDue();
}

void ShowScreen() {
  detail::CheckStop();
  if (InGraphics()) RefreshNow();
}

const VideoState& Video() {
  return TheVideo;
}

void NamePicture(std::string_view fileName) {
  detail::CurrentMachine().PictureNamed(fileName);
}

namespace detail {

void ResetVideo() {
  TheVideo = VideoState{};
  PlotCount = 0;
  LastRefresh = Clock::time_point{};
}

void LeaveGraphicsAtEnd() {
  // The screen stays as it is (Video() still shows the last picture); the
  // machine's Restore takes the display back to text.
  if (InGraphics()) CurrentMachine().Capture(TheVideo);
}

void RefreshIfDue() {
  CheckStop();
  if (!InGraphics()) return;
  if (Clock::now() - LastRefresh >= RefreshInterval) RefreshNow();
}

}  // namespace detail
}  // namespace pc
