// The screen capture: the PNG itself, read back with libpng, and when a run
// takes it.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <span>

#include "platform/real/capture.h"
#include "platform/scripted/scripted_machine.h"
#include "platform/services/common.h"
#include "platform/services/vga_palette.h"
#include "tests/support/png_reader.h"

namespace {

testsupport::DecodedPng DecodeCapture(const pc::VideoState& v) {
  const std::vector<std::uint8_t> bytes = pc::EncodeCapturePng(v);
  std::string error;
  auto png = testsupport::DecodePng(bytes, &error);
  if (!png) ADD_FAILURE() << "libpng refused the capture: " << error;
  return png.value_or(testsupport::DecodedPng{});
}

void ExpectIndexedScreen(const testsupport::DecodedPng& png, const pc::VideoState& v,
                         int paletteEntries) {
  EXPECT_EQ(png.Width, 320);
  EXPECT_EQ(png.Height, 200);
  EXPECT_EQ(png.BitDepth, 8);
  EXPECT_EQ(png.ColorType, 3) << "indexed colour";
  ASSERT_EQ(png.Palette.size(), static_cast<std::size_t>(paletteEntries) * 3);
  for (int i = 0; i < paletteEntries; ++i) {
    const auto rgb = v.ColourOf(static_cast<std::uint8_t>(i));
    ASSERT_EQ(png.Palette[i * 3], rgb[0]) << "entry " << i;
    ASSERT_EQ(png.Palette[i * 3 + 1], rgb[1]) << "entry " << i;
    ASSERT_EQ(png.Palette[i * 3 + 2], rgb[2]) << "entry " << i;
  }
  ASSERT_EQ(png.Pixels.size(), 64000u);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      ASSERT_EQ(png.Pixels[y * 320 + x], v.PixelAt(x, y)) << x << "," << y;
    }
  }
}

TEST(CapturePng, CgaScreenWithItsFourColours) {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Cga4;
  for (std::size_t i = 0; i < v.CgaMemory.size(); ++i) {
    v.CgaMemory[i] = static_cast<std::uint8_t>(i * 37 + (i >> 7));
  }
  const auto png = DecodeCapture(v);
  ExpectIndexedScreen(png, v, 4);
  const std::vector<std::uint8_t> palette0{0, 0, 0, 0, 0xAA, 0, 0xAA, 0, 0, 0xAA, 0x55, 0};
  EXPECT_EQ(png.Palette, palette0);
}

TEST(CapturePng, VgaScreenWithAll256Registers) {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Vga13;
  v.Dac = pc::VgaDefaultPalette();
  v.Dac[255] = {63, 1, 32};
  for (int i = 0; i < 64000; ++i) v.VgaMemory[i] = static_cast<std::uint8_t>(i % 320 + i / 320);
  const auto png = DecodeCapture(v);
  ExpectIndexedScreen(png, v, 256);
  EXPECT_EQ(png.Palette[255 * 3], 255);
  EXPECT_EQ(png.Palette[255 * 3 + 1], 4);
  EXPECT_EQ(png.Palette[255 * 3 + 2], 130);
}

// ------------------------------------------------------------ during a run

void CgaThenVgaThenEnd() {
  pc::EnterCgaMode();
  pc::CgaPlot(10, 20, 2);
  pc::SetTextMode();
  pc::WriteText("between");
  pc::EnterVgaMode();
  pc::VgaFrameBuffer()[5] = 77;
  pc::SetColorRegister(77, 1, 2, 3);
}

TEST(CaptureInARun, TakenOnLeavingGraphicsAndAtTheEndInGraphics) {
  pc::ScriptedMachine m({}, "");
  EXPECT_EQ(pc::Run(m, CgaThenVgaThenEnd), 0);
  ASSERT_EQ(m.Captures.size(), 2u);
  EXPECT_EQ(m.Captures[0].Mode, pc::VideoMode::Cga4);
  EXPECT_EQ(m.Captures[0].PixelAt(10, 20), 2);
  EXPECT_EQ(m.Captures[1].Mode, pc::VideoMode::Vga13);
  EXPECT_EQ(m.Captures[1].PixelAt(5, 0), 77);
  EXPECT_EQ(m.Captures[1].Dac[77], (pc::Rgb6{1, 2, 3}));
  const std::vector<pc::VideoMode> modes{pc::VideoMode::Cga4, pc::VideoMode::Text,
                                         pc::VideoMode::Vga13};
  EXPECT_EQ(m.Modes, modes);
  EXPECT_TRUE(m.Restored);
}

void GraphicsThenRuntimeError() {
  pc::EnterCgaMode();
  pc::CgaPlot(0, 0, 1);
  pc::RuntimeError(pc::ErrorReadPastEnd, "ReadByte");
}

void TextOnly() {
  pc::WriteText("no pictures");
  pc::SetTextMode();
}

TEST(CaptureInARun, EveryEndInGraphicsCapturesAndTextRunsNever) {
  pc::ScriptedMachine failing({}, "");
  EXPECT_EQ(pc::Run(failing, GraphicsThenRuntimeError), pc::ErrorReadPastEnd);
  ASSERT_EQ(failing.Captures.size(), 1u);
  EXPECT_EQ(failing.Captures[0].PixelAt(0, 0), 1);

  pc::ScriptedMachine text({}, "");
  EXPECT_EQ(pc::Run(text, TextOnly), 0);
  EXPECT_TRUE(text.Captures.empty());
  EXPECT_TRUE(text.Modes.empty()) << "text mode while in text mode changes nothing";
}

int plotted = 0;
void PlotForever() {
  pc::EnterCgaMode();
  for (plotted = 0;; ++plotted) {
    pc::CgaPlot(static_cast<std::int16_t>(plotted % 400),
                static_cast<std::int16_t>(plotted / 400 % 250), 3);
  }
}

// The user presses Ctrl-C as soon as the drawing has begun.
struct StopWhileDrawing : pc::ScriptedMachine {
  StopWhileDrawing() : ScriptedMachine({}, "") {}
  int PendingStop() override { return plotted > 0 ? 130 : 0; }
};

TEST(CaptureInARun, CtrlCWhileDrawingEndsTheRunWithTheCapture) {
  // Plotting alone, with no key test, still looks for a stop now and then.
  StopWhileDrawing m;
  EXPECT_EQ(pc::Run(m, PlotForever), 130);
  EXPECT_GT(plotted, 0);
  EXPECT_LT(plotted, 100000) << "the stop was noticed late";
  ASSERT_EQ(m.Captures.size(), 1u);
  EXPECT_EQ(m.Captures[0].PixelAt(0, 0), 3);
}

// Rows of the screen, point by point or as row runs, halved or not, under a
// user whose Ctrl-C is pending from the start: plotting looks for it at the
// same point in every form, so the captures agree.
int plotForm = 0;
void PlotRowsUntilStopped() {
  pc::EnterCgaMode();
  std::array<std::uint8_t, 640> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<std::uint8_t>(1 + i % 3);
  const int width = plotForm == 2 ? 640 : 320;
  for (std::int16_t y = 0; y < 200; ++y) {
    if (plotForm == 0) {
      for (int x = 0; x < width; ++x)
        pc::CgaPlot(static_cast<std::int16_t>(x), y, colours[static_cast<std::size_t>(x)]);
    } else if (plotForm == 1) {
      pc::CgaPlotRow(0, y, std::span(colours).first(320));
    } else {
      pc::CgaPlotRowHalved(0, y, colours);
    }
  }
}

struct StoppedFromTheStart : pc::ScriptedMachine {
  StoppedFromTheStart() : ScriptedMachine({}, "") {}
  int PendingStop() override { return 130; }
};

TEST(CaptureInARun, RowRunsNoticeAStopWherePointsDo) {
  std::vector<pc::VideoState> captures;
  for (int form : {0, 1, 2}) {
    plotForm = form;
    StoppedFromTheStart m;
    EXPECT_EQ(pc::Run(m, PlotRowsUntilStopped), 130) << form;
    ASSERT_EQ(m.Captures.size(), 1u) << form;
    captures.push_back(m.Captures[0]);
  }
  // The 4096th point looks first: 4095 points are drawn, row 12 up to x 254.
  EXPECT_EQ(captures[0].PixelAt(254, 12), 1 + 254 % 3);
  EXPECT_EQ(captures[0].PixelAt(255, 12), 0);
  EXPECT_EQ(captures[1].CgaMemory, captures[0].CgaMemory);
  // Halved: 640 points a row; the last drawn is point 254 of row 6 (column 127).
  EXPECT_EQ(captures[2].PixelAt(127, 6), 1 + 254 % 3);
  EXPECT_EQ(captures[2].PixelAt(128, 6), 0);
}

// The machine whose scripted clock the drawing below runs by.
pc::ScriptedMachine* clockedMachine = nullptr;
std::chrono::milliseconds drawingTime{0};
void PlotFor150ms() {
  pc::EnterCgaMode();
  const auto start = clockedMachine->ScriptedTime;
  for (int i = 0; clockedMachine->ScriptedTime - start < std::chrono::milliseconds(150); ++i) {
    for (int k = 0; k < 1000; ++k)
      pc::CgaPlot(static_cast<std::int16_t>(k % 320), static_cast<std::int16_t>(i % 200), 1);
  }
  drawingTime =
      std::chrono::duration_cast<std::chrono::milliseconds>(clockedMachine->ScriptedTime - start);
}

TEST(RefreshWhileDrawing, ShownNowAndThenButNotOnEveryPlot) {
  pc::ScriptedMachine m({}, "");
  // A millisecond passes at each look at the clock, that is every 4096
  // points: a busy test machine cannot stretch the drawing.
  m.ClockStep = std::chrono::milliseconds(1);
  clockedMachine = &m;
  ASSERT_EQ(pc::Run(m, PlotFor150ms), 0);
  clockedMachine = nullptr;
  // About 30 redraws a second: a few in 150 ms, never more than one per
  // 33 ms.
  EXPECT_GE(m.Refreshes, drawingTime.count() / 33 - 1) << "over " << drawingTime.count() << " ms";
  EXPECT_LE(m.Refreshes, drawingTime.count() / 33 + 1) << "over " << drawingTime.count() << " ms";
}

void ShowAfterEachStep() {
  pc::EnterVgaMode();
  for (int i = 0; i < 5; ++i) {
    pc::VgaFrameBuffer()[i] = 1;
    pc::ShowScreen();
  }
  pc::SetTextMode();
  pc::ShowScreen();  // text: nothing to draw
}

TEST(RefreshWhileDrawing, ShowScreenDrawsAtOnce) {
  pc::ScriptedMachine m({}, "");
  ASSERT_EQ(pc::Run(m, ShowAfterEachStep), 0);
  EXPECT_EQ(m.Refreshes, 5);
}

}  // namespace
