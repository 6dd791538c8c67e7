// GIF_VERSIONS in both viewers alike: which signatures they open, the hint
// for a refused GIF89a file, the end with code 2 for a value that is no
// version list, and transparent pixels keeping what was beneath.
#include <gtest/gtest.h>

#include <string>

#include "tests/viewers/viewer_run.h"

namespace {

using giftest::Bytes;
using giftest::Image;
using viewertest::Panorel;
using viewertest::Viewer;
using viewertest::ViewerRun;
using viewertest::Vindra;

constexpr const char* Hint = "The file is GIF89a; GIF_VERSIONS=87a,89a opens it.\n";

ViewerRun RunViewer(const Viewer& viewer, const Bytes& file, const std::string& versions) {
  if (versions.empty()) return viewertest::RunViewer(viewer, file);
  return viewertest::RunViewer(viewer, file, {{"GIF_VERSIONS", versions}});
}

bool Shown(const pc::ScriptedMachine& machine, pc::VideoMode graphics) {
  for (pc::VideoMode mode : machine.Modes)
    if (mode == graphics) return true;
  return false;
}

// A 4 x 2 picture of colours 1, 2, 3, 1 / 2, 3, 1, 2 behind the signature.
Bytes Picture(const std::string& signature) {
  Bytes file = giftest::Header(4, 2, 2, true, 0, signature);
  Image image{0, 0, 4, 2};
  image.Pixels = {1, 2, 3, 1, 2, 3, 1, 2};
  giftest::Append(file, giftest::ImageBlock(image));
  file.push_back(';');
  return file;
}

TEST(ViewerVersions, SettingChoosesTheSignaturesOpened) {
  Bytes prefixed89a(128, 'x');
  giftest::Append(prefixed89a, Picture("GIF89a"));
  struct Case {
    const char* versions;
    Bytes file;
    bool shown;
    bool hinted;
  };
  const Case cases[] = {
      {"", Picture("GIF87a"), true, false},         {"", Picture("GIF89a"), false, true},
      {"87a", Picture("GIF89a"), false, true},      {"87a,89a", Picture("GIF89a"), true, false},
      {"87a,89a", Picture("GIF87a"), true, false},  {"89a", Picture("GIF87a"), false, false},
      {"87a,89a", Picture("GIF88a"), false, false},
  };
  for (const Viewer* viewer : {&Vindra, &Panorel}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(viewer->Name) + " with \"" + c.versions + "\" on " +
                   std::string(c.file.begin(), c.file.begin() + 6));
      ViewerRun run = RunViewer(*viewer, c.file, c.versions);
      EXPECT_EQ(run.ExitCode, c.shown ? 0 : 1);
      EXPECT_EQ(Shown(*run.Machine, viewer->Graphics), c.shown);
      EXPECT_EQ(run.Machine->Output.ends_with(viewer->Refusal), !c.shown) << run.Machine->Output;
      EXPECT_EQ(run.Machine->ErrorOutput, c.hinted ? Hint : "");
    }
  }
  // Panorel finds GIF89a after a 128-byte prefix as it finds GIF87a there.
  ViewerRun run = RunViewer(Panorel, prefixed89a, "87a,89a");
  EXPECT_TRUE(Shown(*run.Machine, Panorel.Graphics));
  EXPECT_EQ(run.Machine->Captures.back().PixelAt(2, 1), 1);
  run = RunViewer(Panorel, prefixed89a, "");
  EXPECT_FALSE(Shown(*run.Machine, Panorel.Graphics));
  EXPECT_EQ(run.Machine->ErrorOutput, Hint);
}

TEST(ViewerVersions, UnusableSettingEndsWithCode2BeforeAnythingElse) {
  for (const Viewer* viewer : {&Vindra, &Panorel}) {
    for (const char* versions : {"88a", "87a,", "87a;89a", "yes"}) {
      SCOPED_TRACE(std::string(viewer->Name) + " " + versions);
      ViewerRun run = RunViewer(*viewer, Picture("GIF87a"), versions);
      EXPECT_EQ(run.ExitCode, 2);
      EXPECT_EQ(run.Machine->Output, "");
      EXPECT_TRUE(run.Machine->Tones.empty());
      EXPECT_TRUE(run.Machine->Modes.empty());
      EXPECT_EQ(run.Machine->ErrorOutput,
                std::string(viewer->ProgramName) + ": GIF_VERSIONS=" + versions +
                    " is not accepted: GIF_VERSIONS takes a comma list of 87a and 89a, such as "
                    "87a,89a.\n");
    }
  }
}

// A ground of colour 3, then an image of colour 1 whose index-0 pixels are
// transparent: on the screen they keep the ground.
TEST(ViewerVersions, TransparentPixelsKeepWhatWasBeneath) {
  Bytes file = giftest::Header(320, 200, 2, true, 0, "GIF89a");
  Image ground{0, 0, 8, 2};
  ground.Pixels.assign(16, 3);
  giftest::Append(file, giftest::ImageBlock(ground));
  giftest::Append(file, giftest::GraphicControl(0, 0, 0));
  Image holed{0, 0, 8, 2};
  holed.Pixels = {1, 0, 1, 0, 0, 1, 1, 1, 0, 0, 0, 0, 1, 1, 1, 1};
  giftest::Append(file, giftest::ImageBlock(holed));
  // The control block held for that image only: this one's 0 is drawn
  // (over the first two pixels, which were transparent and opaque).
  Image after{0, 0, 2, 1};
  after.Pixels = {0, 1};
  giftest::Append(file, giftest::ImageBlock(after));
  file.push_back(';');

  for (const Viewer* viewer : {&Vindra, &Panorel}) {
    SCOPED_TRACE(viewer->Name);
    ViewerRun run = RunViewer(*viewer, file, "87a,89a");
    ASSERT_EQ(run.ExitCode, 0);
    ASSERT_FALSE(run.Machine->Captures.empty());
    const pc::VideoState& screen = run.Machine->Captures.back();
    for (int y = 0; y < 2; ++y)
      for (int x = y == 0 ? 2 : 0; x < 8; ++x) {
        const int pixel = holed.Pixels[static_cast<std::size_t>(y * 8 + x)];
        EXPECT_EQ(screen.PixelAt(x, y), pixel == 0 ? 3 : pixel) << x << "," << y;
      }
    EXPECT_EQ(screen.PixelAt(0, 0), 0);
    EXPECT_EQ(screen.PixelAt(1, 0), 1);
  }
}

}  // namespace
