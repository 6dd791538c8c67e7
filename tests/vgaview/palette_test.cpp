// The colour registers: 6-bit components from the maps, only the map's
// registers changed, and a local map's colours kept for later images.
#include <gtest/gtest.h>

#include "tests/vgaview/panorel_test_support.h"
#include "vgaview/panorel.h"

namespace panoreltest {
namespace {

using Dac = std::array<std::array<std::uint8_t, 3>, 256>;

// The registers as the mode set leaves them.
Dac DefaultPalette() {
  pc::ScriptedMachine machine({}, "");
  pc::Run(machine, [] { pc::EnterVgaMode(); });
  EXPECT_EQ(machine.Captures.size(), 1u);
  return machine.Captures.empty() ? Dac{} : machine.Captures.back().Dac;
}

std::vector<std::uint8_t> ColourMap(int bits, int seed) {
  std::vector<std::uint8_t> map;
  for (int i = 0; i < (1 << bits); ++i) {
    map.push_back(static_cast<std::uint8_t>(i * 37 + seed));
    map.push_back(static_cast<std::uint8_t>(255 - i * 11 - seed));
    map.push_back(static_cast<std::uint8_t>(i * 5 + 3 * seed));
  }
  return map;
}

std::array<std::uint8_t, 3> SixBit(const std::vector<std::uint8_t>& map, int i) {
  return {static_cast<std::uint8_t>(map[3 * i] / 4), static_cast<std::uint8_t>(map[3 * i + 1] / 4),
          static_cast<std::uint8_t>(map[3 * i + 2] / 4)};
}

TestImage Picture(int bits, int seed) {
  TestImage image;
  image.Width = 16;
  image.Height = 4;
  image.Bits = bits;
  image.Pixels = Pattern(16, 4, seed);
  for (auto& p : image.Pixels) p = static_cast<std::uint8_t>(p % (1 << bits));
  return image;
}

TEST(Palette, GlobalMapSetsItsRegistersInSixBits) {
  TestGif gif;
  gif.GlobalBits = 4;
  gif.GlobalMap = ColourMap(4, 1);
  gif.GlobalMap[15] = 255;  // entry 5
  gif.GlobalMap[16] = 128;
  gif.GlobalMap[17] = 3;
  gif.Images.push_back(Picture(4, 0));
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  const Dac& dac = LastCapture(machine).Dac;
  EXPECT_EQ(dac[5], (std::array<std::uint8_t, 3>{63, 32, 0}));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(dac[i], SixBit(gif.GlobalMap, i)) << "register " << i;
  const Dac defaults = DefaultPalette();
  for (int i = 16; i < 256; ++i) EXPECT_EQ(dac[i], defaults[i]) << "register " << i;
}

TEST(Palette, ImageWithoutLocalMapKeepsTheEarlierLocalColours) {
  TestGif gif;
  gif.GlobalBits = 4;
  gif.GlobalMap = ColourMap(4, 2);
  TestImage first = Picture(2, 1);
  first.LocalBits = 2;
  first.LocalMap = ColourMap(2, 9);
  gif.Images = {first, Picture(4, 2)};
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  const Dac& dac = LastCapture(machine).Dac;
  // The local map replaced registers 0..3; the global map is not loaded again.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(dac[i], SixBit(first.LocalMap, i)) << "register " << i;
  for (int i = 4; i < 16; ++i) EXPECT_EQ(dac[i], SixBit(gif.GlobalMap, i)) << "register " << i;
}

TEST(Palette, FileWithoutGlobalMapLoadsTheMapArraysAsTheyStand) {
  // No map read yet: the arrays are zero, so registers 0 and 1 (two colours
  // by the descriptor's size field) become black; the others keep the defaults.
  TestGif gif;
  gif.GlobalBits = 1;
  gif.Images.push_back(Picture(1, 0));
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  const Dac& dac = LastCapture(machine).Dac;
  const Dac defaults = DefaultPalette();
  EXPECT_EQ(dac[0], (std::array<std::uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(dac[1], (std::array<std::uint8_t, 3>{0, 0, 0}));
  for (int i = 2; i < 256; ++i) EXPECT_EQ(dac[i], defaults[i]) << "register " << i;
}

}  // namespace
}  // namespace panoreltest
