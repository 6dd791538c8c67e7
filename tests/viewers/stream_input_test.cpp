// A file that comes through a pipe: both viewers draw what has arrived
// before the rest of it comes, and end with the picture the whole file gives.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewers/viewer_run.h"

namespace {

using giftest::Bytes;
using viewertest::Panorel;
using viewertest::Viewer;
using viewertest::Vindra;

// 64 x 16 pixels of colours 1 to 3 at the screen's top left: about 72 bytes
// of raster a row.
giftest::Image Picture() {
  giftest::Image image{0, 0, 64, 16};
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 64; ++x) image.Pixels.push_back((x + y) % 3 + 1);
  return image;
}

TEST(ViewerStreamInput, RowsThatHaveArrivedAreDrawnBeforeTheRest) {
  const giftest::Image image = Picture();
  const Bytes file = giftest::File(320, 200, 2, {image});
  for (const Viewer* viewer : {&Vindra, &Panorel}) {
    SCOPED_TRACE(viewer->Name);
    pc::ScriptedMachine machine({"pic.gif"}, "\r");
    machine.Name = viewer->ProgramName;
    machine.Files["pic.gif"] = file;
    machine.StopAfterInputCalls = viewertest::InputCallLimit;
    // The first half, then the rest in small pieces.
    machine.Pieces["pic.gif"] = {file.size() / 2, 7, 100};
    std::vector<std::vector<std::uint8_t>> rowsAtSecondPiece;
    machine.BeforePiece = [&](std::size_t piece) {
      if (piece != 2) return;
      for (int y = 0; y < 4; ++y) {
        const auto row = pc::Video().RowAt(y);
        rowsAtSecondPiece.emplace_back(row.begin(), row.begin() + 64);
      }
    };
    ASSERT_EQ(pc::Run(machine, viewer->Main), 0);
    ASSERT_EQ(rowsAtSecondPiece.size(), 4u) << "the second piece was never asked for";
    for (int y = 0; y < 4; ++y) {
      const std::vector<std::uint8_t> wanted(image.Pixels.begin() + y * 64,
                                             image.Pixels.begin() + (y + 1) * 64);
      EXPECT_EQ(rowsAtSecondPiece[static_cast<std::size_t>(y)], wanted)
          << "row " << y << " was not drawn before the rest of the file came";
    }
    ASSERT_FALSE(machine.Captures.empty());
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x)
        ASSERT_EQ(machine.Captures.back().PixelAt(x, y), image.Pixels[y * 64 + x]) << x << "," << y;
    EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{viewer->Tone, 0}));
  }
}

}  // namespace
