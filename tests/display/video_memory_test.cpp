// The mode 4 and mode 13h video memory: layout, clipping, colours, palette.
#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "platform/pc.h"
#include "platform/services/common.h"
#include "platform/services/vga_palette.h"

namespace {

using pc::Video;

// Checks the emulated CGA and VGA screens by drawing through the public calls and then looking at
// the raw bytes, the pixels read back and the colours shown. The screen state is shared and
// reached through Video(), so tests that draw first call ResetVideo and then enter a mode.
// Plotting single points is pinned down byte by byte, and the row calls are then held to what the
// single-point calls give. The palette tests need no screen.
struct Placement {
  std::int16_t X, Y;
  int Offset;
  int Shift;  // of the pixel's two bits in its byte
};

TEST(CgaMemory, PlotSetsTheTwoBitsOfItsPixel) {
  // Even rows start at 0 and odd rows at 0x2000, 80 bytes a row, with the leftmost pixel in the
  // top bits. For (5,2) the offset is (2 / 2) * 80 + 5 / 4 = 81 and the shift is 6 - 2 * (5 % 4) =
  // 4.
  const Placement cases[] = {
      {0, 0, 0x0000, 6},           {1, 0, 0x0000, 4},
      {2, 0, 0x0000, 2},           {3, 0, 0x0000, 0},
      {4, 0, 0x0001, 6},           {0, 1, 0x2000, 6},
      {5, 2, 80 + 1, 4},           {0, 3, 0x2000 + 80, 6},
      {319, 198, 99 * 80 + 79, 0}, {319, 199, 0x2000 + 99 * 80 + 79, 0},
  };
  for (const Placement& p : cases) {
    // The scan below expects one non-zero byte, so the previous case's pixel must be gone.
    pc::detail::ResetVideo();
    pc::EnterCgaMode();
    pc::CgaPlot(p.X, p.Y, 3);
    const auto& memory = Video().CgaMemory;
    for (int i = 0; i < static_cast<int>(memory.size()); ++i) {
      const int expected = i == p.Offset ? 3 << p.Shift : 0;
      ASSERT_EQ(memory[i], expected) << "plot (" << p.X << "," << p.Y << ") byte " << i;
    }
    EXPECT_EQ(Video().PixelAt(p.X, p.Y), 3);
  }
}

TEST(CgaMemory, PointsOffTheScreenAreDropped) {
  pc::detail::ResetVideo();
  pc::EnterCgaMode();
  // Some of these would land on real bytes if only the offset were computed: x = 320 on row 0
  // gives byte 80, the start of row 2.
  const std::int16_t outside[][2] = {{-1, 0},     {0, -1},    {320, 0},   {0, 200},
                                     {-32768, 5}, {5, 32767}, {320, 199}, {319, 200}};
  for (const auto& p : outside) pc::CgaPlot(p[0], p[1], 1);
  for (std::uint8_t b : Video().CgaMemory) ASSERT_EQ(b, 0);
}

TEST(CgaMemory, ColourIsTakenModFourAndNeighboursKeepTheirs) {
  pc::detail::ResetVideo();
  pc::EnterCgaMode();
  pc::CgaPlot(0, 0, 2);
  pc::CgaPlot(1, 0, 7);   // 3
  pc::CgaPlot(2, 0, 13);  // 1
  pc::CgaPlot(3, 0, 1);
  // Plotting must replace the two bits; merely ORing 0 in would leave the earlier 1.
  pc::CgaPlot(3, 0, 4);  // overwritten with 0
  EXPECT_EQ(Video().CgaMemory[0], 0b10'11'01'00);
  EXPECT_EQ(Video().PixelAt(0, 0), 2);
  EXPECT_EQ(Video().PixelAt(1, 0), 3);
  EXPECT_EQ(Video().PixelAt(2, 0), 1);
  EXPECT_EQ(Video().PixelAt(3, 0), 0);
}

// A row run is CgaPlot point after point: a screen already drawn on, then
// the run, against the same screen plotted point by point. Runs cross every
// edge, wrap past 32767, come round to the screen again, and are empty.
TEST(CgaMemory, RowRunsPlotWhatPointByPointPlots) {
  struct Run {
    std::int16_t X, Y;
    std::size_t N;
  };
  // The run from 637 matters when halved: it gives columns 318, 319, 319, then 320 and beyond. The
  // run of 65600 passes its start again after 65536 points, so columns 300 to 319 are written
  // twice and the later colour must win.
  const Run runs[] = {{0, 0, 320},   {-5, 3, 12},     {315, 199, 10},   {-400, 7, 1000},
                      {3, 9, 0},     {5, -1, 50},     {5, 200, 50},     {32760, 4, 20},
                      {1, 11, 3},    {300, 5, 65600}, {-32768, 8, 300}, {637, 2, 9},
                      {-3, 13, 700}, {2, 198, 5}};
  // Must hold at least the longest run, 65600, since each span below is cut from it.
  std::vector<std::uint8_t> colours(70000);
  // The i / 5 term keeps colours from simply repeating every four pixels. It also makes the second
  // lap differ: at column 300, i = 0 gives 0 and i = 65536 gives 3 (mod 4).
  for (std::size_t i = 0; i < colours.size(); ++i)
    colours[i] = static_cast<std::uint8_t>(i * 7 + i / 5);
  for (bool halved : {false, true}) {
    for (const Run& r : runs) {
      SCOPED_TRACE(::testing::Message()
                   << "run (" << r.X << "," << r.Y << ") of " << r.N << (halved ? " halved" : ""));
      const std::span<const std::uint8_t> run(colours.data(), r.N);
      // Both sides start from this same screen, with every third column drawn, so a run that
      // disturbs pixels outside its range shows up.
      auto paint = [] {
        pc::detail::ResetVideo();
        pc::EnterCgaMode();
        for (int y = 0; y < 200; ++y)
          for (int x = 0; x < 320; x += 3)
            pc::CgaPlot(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                        static_cast<std::uint8_t>(x + y));
      };
      paint();
      for (std::size_t i = 0; i < r.N; ++i) {
        // The sum is made in int and then wrapped to 16 bits: 32760 + 8 becomes -32768.
        const auto x = static_cast<std::int16_t>(r.X + static_cast<int>(i));
        // Wrapping comes before halving. The shift rounds down, so -1 stays -1 and is dropped,
        // where -1 / 2 would give 0 and draw in column 0.
        pc::CgaPlot(halved ? static_cast<std::int16_t>(x >> 1) : x, r.Y, run[i]);
      }
      // A copy, because the next paint wipes the shared screen.
      const auto expected = Video().CgaMemory;
      paint();
      if (halved)
        pc::CgaPlotRowHalved(r.X, r.Y, run);
      else
        pc::CgaPlotRow(r.X, r.Y, run);
      ASSERT_EQ(Video().CgaMemory, expected);
    }
  }
}

TEST(CgaMemory, ModeSetClearsTheScreenAndShowsPaletteZero) {
  pc::detail::ResetVideo();
  pc::EnterCgaMode();
  // Row 77 is odd, so this dirties the half of memory at 0x2000.
  for (int x = 0; x < 320; ++x) pc::CgaPlot(static_cast<std::int16_t>(x), 77, 3);
  pc::EnterCgaMode();
  for (std::uint8_t b : Video().CgaMemory) ASSERT_EQ(b, 0);
  EXPECT_EQ(Video().Mode, pc::VideoMode::Cga4);
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(Video().ColourOf(0), (Rgb{0x00, 0x00, 0x00}));
  EXPECT_EQ(Video().ColourOf(1), (Rgb{0x00, 0xAA, 0x00}));
  EXPECT_EQ(Video().ColourOf(2), (Rgb{0xAA, 0x00, 0x00}));
  EXPECT_EQ(Video().ColourOf(3), (Rgb{0xAA, 0x55, 0x00}));
}

TEST(VgaPalette, DefaultEntries) {
  using Rgb = pc::Rgb6;
  const auto& p = pc::VgaDefaultPalette();
  // From 32 on, the samples follow nine runs of 24 hues, starting at 32, 56, 80 and so on to 224.
  // Within the first, blue, magenta, red, yellow, green and cyan lie four entries apart. The last
  // run ends at 247.
  const std::pair<int, Rgb> cases[] = {
      {0, {0, 0, 0}},      {1, {0, 0, 42}},    {6, {42, 21, 0}},    {7, {42, 42, 42}},
      {8, {21, 21, 21}},   {14, {63, 63, 21}}, {15, {63, 63, 63}},  {16, {0, 0, 0}},
      {17, {5, 5, 5}},     {23, {24, 24, 24}}, {31, {63, 63, 63}},  {32, {0, 0, 63}},
      {36, {63, 0, 63}},   {40, {63, 0, 0}},   {44, {63, 63, 0}},   {48, {0, 63, 0}},
      {52, {0, 63, 63}},   {55, {0, 16, 63}},  {56, {31, 31, 63}},  {80, {45, 45, 63}},
      {81, {49, 45, 63}},  {104, {0, 0, 28}},  {128, {14, 14, 28}}, {152, {20, 20, 28}},
      {176, {0, 0, 16}},   {200, {8, 8, 16}},  {224, {11, 11, 16}}, {227, {15, 11, 16}},
      {247, {11, 12, 16}},
  };
  for (const auto& [index, rgb] : cases) EXPECT_EQ(p[index], rgb) << "entry " << index;
  for (int i = 248; i < 256; ++i) EXPECT_EQ(p[i], (Rgb{0, 0, 0})) << "entry " << i;
  for (int i = 16; i < 32; ++i) {
    EXPECT_TRUE(p[i][0] == p[i][1] && p[i][1] == p[i][2]) << "grey " << i;
    // Entry 16 is skipped because the one before it is white, not a darker grey.
    if (i > 16) {
      EXPECT_GT(p[i][0], p[i - 1][0]) << "greys rise at " << i;
    }
  }
  for (const Rgb& c : p) {
    for (std::uint8_t v : c) ASSERT_LE(v, 63);
  }
}

TEST(VgaPalette, SixBitComponentsShownInEightBits) {
  // The expected values are v * 4 + v / 16, the top two bits repeated at the bottom: 42 gives 168
  // + 2 = 170, and 63 reaches the full 255.
  const std::pair<int, int> cases[] = {{0, 0},   {1, 4},    {15, 60},  {16, 65}, {42, 170},
                                       {21, 85}, {32, 130}, {62, 251}, {63, 255}};
  for (const auto& [six, eight] : cases) {
    EXPECT_EQ(pc::Expand6To8(static_cast<std::uint8_t>(six)), eight) << six;
  }
}

TEST(VgaMemory, ModeSetClearsAndLoadsTheDefaultPalette) {
  pc::detail::ResetVideo();
  pc::EnterVgaMode();
  // Dirties a pixel and a colour register so that the second mode set has both to restore.
  pc::VgaFrameBuffer()[5] = 9;
  pc::SetColorRegister(1, 1, 2, 3);
  pc::EnterVgaMode();
  EXPECT_EQ(Video().Mode, pc::VideoMode::Vga13);
  for (std::uint8_t b : Video().VgaMemory) ASSERT_EQ(b, 0);
  EXPECT_EQ(Video().Dac, pc::VgaDefaultPalette());
}

TEST(VgaMemory, FrameBufferAndColourRegisters) {
  pc::detail::ResetVideo();
  pc::EnterVgaMode();
  std::uint8_t* frame = pc::VgaFrameBuffer();
  frame[0] = 200;
  frame[199 * 320 + 319] = 7;
  frame[1 * 320 + 2] = 255;
  EXPECT_EQ(Video().PixelAt(0, 0), 200);
  EXPECT_EQ(Video().PixelAt(319, 199), 7);
  EXPECT_EQ(Video().PixelAt(2, 1), 255);

  // Only the low six bits of each component are kept.
  pc::SetColorRegister(200, 63, 64 + 32, 255);
  // 64 + 32 loses its 64 and leaves 32; 255 becomes 63.
  EXPECT_EQ(Video().Dac[200], (pc::Rgb6{63, 32, 63}));
  using Rgb = std::array<std::uint8_t, 3>;
  EXPECT_EQ(Video().ColourOf(200), (Rgb{255, 130, 255}));
  // Register 1 still holds its default blue, 42, shown as 170.
  EXPECT_EQ(Video().ColourOf(1), (Rgb{0, 0, 170}));
}

TEST(VideoState, TextModeAfterReset) {
  pc::detail::ResetVideo();
  pc::EnterVgaMode();
  pc::VgaFrameBuffer()[0] = 1;
  pc::detail::ResetVideo();
  EXPECT_EQ(Video().Mode, pc::VideoMode::Text);
  EXPECT_EQ(Video().VgaMemory[0], 0);
  EXPECT_EQ(Video().PixelAt(0, 0), 0);
}

// A row read at once gives what reading its pixels one by one gives, in every
// mode, on a screen of varied colours, and rows off the screen read as 0.
TEST(VideoState, RowAtReadsWhatPixelAtReads) {
  pc::detail::ResetVideo();
  // Steps through -1, 66, 133 and 200, so both rows just off the screen are read as well.
  for (int y = -1; y <= pc::ScreenHeight; y += 67)
    for (std::uint8_t c : Video().RowAt(y)) ASSERT_EQ(c, 0) << "text mode, row " << y;
  for (const bool cga : {true, false}) {
    pc::detail::ResetVideo();
    if (cga) {
      pc::EnterCgaMode();
    } else {
      pc::EnterVgaMode();
    }
    // A fixed seed gives the same screen on each run, so a failure can be repeated.
    std::uint32_t seed = 12345;
    for (int y = 0; y < pc::ScreenHeight; ++y)
      for (int x = 0; x < pc::ScreenWidth; ++x) {
        seed = seed * 1103515245u + 12345u;
        // Taken from bit 16 up, as the lowest bits of such a generator repeat after a few steps
        // and CGA keeps just the low two bits of the colour.
        const auto colour = static_cast<std::uint8_t>(seed >> 16);
        if (cga) {
          pc::CgaPlot(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), colour);
        } else {
          pc::VgaFrameBuffer()[y * pc::ScreenWidth + x] = colour;
        }
      }
    for (int y = -1; y <= pc::ScreenHeight; ++y) {
      const auto row = Video().RowAt(y);
      for (int x = 0; x < pc::ScreenWidth; ++x)
        ASSERT_EQ(row[x], Video().PixelAt(x, y))
            << (cga ? "CGA" : "VGA") << " (" << x << "," << y << ")";
    }
  }
}

}  // namespace
