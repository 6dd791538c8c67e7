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
  LastRefresh = detail::CurrentMachine().Now();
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

void SetCgaPoint(std::uint8_t* row, int x, std::uint8_t colour) {
  std::uint8_t& cell = row[x >> 2];
  const int shift = CgaShift(x);
  cell = static_cast<std::uint8_t>((cell & ~(3 << shift)) | ((colour & 3) << shift));
}

// Columns x .. x + n - 1 of a row in mode 4 memory, all on the screen: four
// points that fill a byte are written as one.
void SetCgaPoints(std::uint8_t* row, int x, const std::uint8_t* colours, std::size_t n) {
  for (; n > 0 && (x & 3) != 0; --n) SetCgaPoint(row, x++, *colours++);
  for (; n >= 4; n -= 4, x += 4, colours += 4)
    row[x >> 2] = static_cast<std::uint8_t>((colours[0] & 3) << 6 | (colours[1] & 3) << 4 |
                                            (colours[2] & 3) << 2 | (colours[3] & 3));
  for (; n > 0; --n) SetCgaPoint(row, x++, *colours++);
}

// The points of a row run, without counting them. Point i is at the 16-bit
// coordinate x + i; only those from 0 to Limit - 1 (the screen's width, or
// twice it when halved) land on the screen. A run long enough to wrap past
// 32767 can come round to the screen again.
template <bool Halved>
void PlotRowPoints(std::uint16_t x, std::int16_t y, const std::uint8_t* colours, std::size_t n) {
  if (static_cast<std::uint16_t>(y) >= ScreenHeight) return;
  constexpr std::size_t Limit = Halved ? 2 * ScreenWidth : ScreenWidth;
  constexpr std::size_t Wrap = 0x10000;
  std::uint8_t* const row = TheVideo.CgaMemory.data() + CgaOffset(0, y);
  std::size_t i = 0;
  while (i < n) {
    const std::size_t u = static_cast<std::uint16_t>(x + i);
    if (u >= Limit) {
      i += Wrap - u;  // to where the coordinate comes round to 0
      continue;
    }
    const std::size_t m = std::min(n - i, Limit - u);
    if constexpr (Halved) {
      for (std::size_t k = 0; k < m; ++k)
        SetCgaPoint(row, static_cast<int>((u + k) >> 1), colours[i + k]);
    } else {
      SetCgaPoints(row, static_cast<int>(u), colours + i, m);
    }
    i += m;
  }
}

// A row run counted as CgaPlot counts its points: the point whose count is a
// multiple of PlotsPerClockCheck looks at the clock (and for a stop) before
// it is plotted, so the run is plotted in pieces between those points.
template <bool Halved>
void PlotRow(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours) {
  const auto start = static_cast<std::uint16_t>(x);
  const std::size_t n = colours.size();
  std::size_t done = 0;
  for (;;) {
    const std::size_t free = PlotsPerClockCheck - 1 - PlotCount % PlotsPerClockCheck;
    const std::size_t take = std::min(n - done, free);
    PlotRowPoints<Halved>(static_cast<std::uint16_t>(start + done), y, colours.data() + done, take);
    PlotCount += static_cast<std::uint32_t>(take);
    done += take;
    if (done == n) return;
    ++PlotCount;
    detail::RefreshIfDue();
    PlotRowPoints<Halved>(static_cast<std::uint16_t>(start + done), y, colours.data() + done, 1);
    ++done;
  }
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

std::array<std::uint8_t, ScreenWidth> VideoState::RowAt(int y) const {
  std::array<std::uint8_t, ScreenWidth> row{};
  if (y < 0 || y >= ScreenHeight) return row;
  switch (Mode) {
    case VideoMode::Cga4: {
      const std::uint8_t* cells = CgaMemory.data() + CgaOffset(0, y);
      for (int x = 0; x < ScreenWidth; x += 4) {
        const std::uint8_t cell = cells[x >> 2];
        for (int i = 0; i < 4; ++i) row[x + i] = (cell >> CgaShift(i)) & 3;
      }
      break;
    }
    case VideoMode::Vga13:
      std::copy_n(VgaMemory.begin() + y * ScreenWidth, ScreenWidth, row.begin());
      break;
    case VideoMode::Text:
      break;
  }
  return row;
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

// A capture that cannot be written fails the run as a failed write does,
// once the screen is back in text mode.
void SetTextMode() {
  if (!InGraphics()) return;
  Machine& machine = detail::CurrentMachine();
  const bool captured = machine.Capture(TheVideo);
  TheVideo.Mode = VideoMode::Text;
  machine.ModeChanged(TheVideo);
  if (!captured) RuntimeError(ErrorWriteFailed, "Capture");
}

void EnterCgaMode() {
  TheVideo.Mode = VideoMode::Cga4;
  TheVideo.CgaMemory.fill(0);
  detail::CurrentMachine().ModeChanged(TheVideo);
  LastRefresh = detail::CurrentMachine().Now();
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

void CgaPlotRow(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours) {
  PlotRow<false>(x, y, colours);
}

void CgaPlotRowHalved(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours) {
  PlotRow<true>(x, y, colours);
}

void EnterVgaMode() {
  TheVideo.Mode = VideoMode::Vga13;
  TheVideo.VgaMemory.fill(0);
  TheVideo.Dac = VgaDefaultPalette();
  detail::CurrentMachine().ModeChanged(TheVideo);
  LastRefresh = detail::CurrentMachine().Now();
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
  if (InGraphics() && !CurrentMachine().Capture(TheVideo))
    RuntimeError(ErrorWriteFailed, "Capture");
}

void RefreshIfDue() {
  CheckStop();
  if (!InGraphics()) return;
  if (CurrentMachine().Now() - LastRefresh >= RefreshInterval) RefreshNow();
}

}  // namespace detail
}  // namespace pc
