// How a raster ends, in both viewers alike: one the decoder refuses ends the
// program at once in the graphics mode, with exit code 1 and a line on
// standard error; one that runs out of input is kept as far as it was drawn
// and the run ends as usual, with the tone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/viewers/viewer_run.h"

namespace {

using giftest::Bytes;
using giftest::Image;
using viewertest::Panorel;
using viewertest::RunViewer;
using viewertest::Viewer;
using viewertest::ViewerRun;
using viewertest::Vindra;

// A screen area that must show one colour, in the viewers named (both when
// Only is null).
struct Area {
  int Left, Top, Right, Bottom;  // [Left, Right) x [Top, Bottom)
  std::uint8_t Colour;
  const Viewer* Only = nullptr;
};

struct Case {
  const char* Name;
  Bytes File;
  bool Refused;  // else ends as usual, with the tone
  std::vector<Area> Areas;
  // The line on standard error after "PROGRAM: " (a refusal's, or what the
  // file lacked), "" for none.
  std::string Notice = "";
};

// 320 x 200 under a four-colour map, a first image covering the top eight
// rows with colour 3 so that anything drawn later shows; no trailer.
Bytes Ground() {
  Image ground{0, 0, 320, 8};
  ground.Pixels.assign(320 * 8, 3);
  Bytes file = giftest::File(320, 200, 2, {ground});
  file.pop_back();
  return file;
}

// The ground, then `image` cut after `keep` bytes of its block.
Bytes GroundThenCut(const Image& image, std::size_t keep) {
  Bytes file = Ground();
  const std::size_t start = file.size();
  giftest::Append(file, giftest::ImageBlock(image));
  file.resize(start + keep);
  return file;
}

std::vector<Case> Cases() {
  std::vector<Case> cases;
  const std::string CutRaster = "pic.gif: the file ends inside image 2's raster";

  // A minimum code size outside 2..9, or a file that ends inside a
  // descriptor (its missing bytes read as 0): the first image stays.
  Image first{0, 0, 4, 1};
  first.Pixels = {1, 2, 3, 1};
  Image bad{0, 1, 4, 1};
  bad.Pixels = {1, 1, 1, 1};
  bad.MinCodeSize = 1;
  Bytes inDescriptor = giftest::Header(320, 200, 2);
  giftest::Append(inDescriptor, giftest::ImageBlock(first));
  giftest::Append(inDescriptor, {',', 0, 0, 1});
  const std::vector<Area> firstOnly = {{0, 0, 1, 1, 1}, {1, 0, 2, 1, 2},   {2, 0, 3, 1, 3},
                                       {3, 0, 4, 1, 1}, {4, 0, 320, 1, 0}, {0, 1, 320, 200, 0}};
  cases.push_back({"minimum code size 1", giftest::File(320, 200, 2, {first, bad}), true, firstOnly,
                   "image 2: LZW minimum code size 1 is outside 2..9"});
  cases.push_back({"file ends in a descriptor", inDescriptor, true, firstOnly,
                   "pic.gif: the file ends before image 2's raster"});

  // Cut inside row 3 of a 16 x 8 image: 9-bit codes, clear plus 56 pixels
  // fill 64 data bytes. The drawing stops at the end of row 3.
  Image cutImage{0, 0, 16, 8};
  cutImage.Pixels.assign(128, 1);
  cases.push_back({"cut in row 3",
                   GroundThenCut(cutImage, 10 + 2 + 64),
                   false,
                   {{0, 0, 16, 3, 1}, {0, 4, 16, 8, 3}},
                   CutRaster});

  // A complete raster without an end code: it ends at its terminator, and
  // the image is whole.
  Bytes noEnd = Ground();
  giftest::Append(noEnd, {',', 0, 0, 0, 0, 16, 0, 8, 0, 0});
  Bytes raster{8};
  giftest::Append(raster,
                  giftest::PackCodes(giftest::RootCodes(std::vector<int>(128, 1), 8, false), 9));
  giftest::Append(noEnd, raster);
  giftest::Append(noEnd, {0, ';'});
  cases.push_back({"no end code", noEnd, false, {{0, 0, 16, 8, 1}}});

  // Every image whole, and no trailer after them.
  cases.push_back({"no trailer",
                   Ground(),
                   false,
                   {{0, 0, 320, 8, 3}, {0, 8, 320, 200, 0}},
                   "pic.gif: the file ends before its trailer"});

  // Width 0: no row ever completes, so the end is noticed pixel by pixel.
  // Vindra draws along row 1 (its column runs on), Panorel drops the pixels.
  // 20 pixels are whole before the cut: 9-bit codes, clear plus 20 in 24
  // bytes; at most a few more come from the code that met the end.
  Image zeroWidth{0, 1, 0, 8};
  zeroWidth.Pixels.assign(40, 1);
  cases.push_back({"width 0",
                   GroundThenCut(zeroWidth, 10 + 2 + 24),
                   false,
                   {{0, 2, 16, 8, 3},
                    {0, 1, 20, 2, 1, &Vindra},
                    {24, 1, 320, 2, 3, &Vindra},
                    {0, 1, 320, 2, 3, &Panorel}},
                   CutRaster});

  // Width 0, and the file ends after two codes of the raster.
  Bytes empty = Ground();
  giftest::Append(empty, {',', 0, 0, 0, 0, 0, 0, 5, 0, 0, 2, 1, 0x00});
  cases.push_back({"width 0, two codes", empty, false, {{0, 1, 320, 8, 3, &Panorel}}, CutRaster});

  // 400 pixels a row, cut right after the first data sub-block (255 bytes:
  // the clear and 225 pixels): the raster is cut off inside row 0. Past the
  // end of the file the decoder meets a zero-length block and the raster
  // ends there. It ran out of input; it was not refused.
  Image wide{0, 0, 400, 4};
  wide.Pixels.assign(1600, 1);
  cases.push_back({"cut inside row 0",
                   GroundThenCut(wide, 10 + 1 + 1 + 255),
                   false,
                   {{0, 0, 225, 1, 1}, {0, 1, 320, 8, 3}},
                   CutRaster});
  return cases;
}

TEST(ViewerRasterEnd, RefusedEndsAtOnceRunOutIsKept) {
  for (const Case& c : Cases()) {
    for (const Viewer* viewer : {&Vindra, &Panorel}) {
      SCOPED_TRACE(std::string(viewer->Name) + ": " + c.Name);
      ViewerRun run = RunViewer(*viewer, c.File);
      ASSERT_EQ(run.ExitCode, c.Refused ? 1 : 0) << "the drawing did not stop";
      const pc::ScriptedMachine& machine = *run.Machine;
      EXPECT_EQ(machine.ErrorOutput,
                c.Notice.empty() ? "" : std::string(viewer->ProgramName) + ": " + c.Notice + "\n");
      if (c.Refused) {
        EXPECT_TRUE(machine.Tones.empty());
        ASSERT_FALSE(machine.Modes.empty());
        EXPECT_EQ(machine.Modes.back(), viewer->Graphics);
        // One capture, written at the program's end, still in graphics.
        ASSERT_EQ(machine.Captures.size(), 1u);
      } else {
        EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{viewer->Tone, 0}))
            << "ended as if the raster had been refused";
      }
      ASSERT_FALSE(machine.Captures.empty());
      const pc::VideoState& screen = machine.Captures.back();
      if (c.Refused) {
        EXPECT_EQ(screen.Mode, viewer->Graphics);
      }
      for (const Area& area : c.Areas) {
        if (area.Only != nullptr && area.Only != viewer) continue;
        int wrong = 0;
        for (int y = area.Top; y < area.Bottom; ++y)
          for (int x = area.Left; x < area.Right; ++x)
            if (screen.PixelAt(x, y) != area.Colour && wrong++ == 0)
              ADD_FAILURE() << "(" << x << "," << y << ") is " << int{screen.PixelAt(x, y)}
                            << ", not " << int{area.Colour};
        EXPECT_EQ(wrong, 0);
      }
    }
  }
}

}  // namespace
