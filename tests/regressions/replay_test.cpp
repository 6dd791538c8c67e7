// Replays the regression corpus: every file in this directory that once
// found a fault or pins a stream rule, listed in `index` with what the
// decoder and each program must do with it and why it is here. Each file
// goes through the decoder, the three program flows on the scripted machine
// and the three real programs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cgaview/vindra.h"
#include "converter/wevlin.h"
#include "platform/scripted/scripted_machine.h"
#include "tests/support/child_process.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"
#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"
#include "vgaview/panorel.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr int ScreenWidth = 320, ScreenHeight = 200;
using Screen = std::vector<std::uint8_t>;  // colour numbers, row by row

// One line of the index: "file | expectations | reason".
struct Entry {
  std::string File;
  int Images = -1;      // images=N: the decoder keeps N images (result 0)
  bool Giflib = false;  // giflib: giflib reads the same images, pixel for pixel
  bool Screen = false;  // screen: both viewers show those images as decoded
  // viewers=, vindra=, panorel= tone|quiet: exit code 0 with the tone, or 1
  // without it.
  bool VindraTone = true, PanorelTone = true;
  int WevlinExit = 0;       // wevlin-exit=C
  int WevlinImages = -1;    // wevlin=N: images in the output
  bool WevlinSame = false;  // wevlin-same: the output's images are the input's
  std::string Reason;
};

std::string Trim(const std::string& s) {
  auto begin = s.find_first_not_of(" \t");
  auto end = s.find_last_not_of(" \t");
  return begin == std::string::npos ? "" : s.substr(begin, end - begin + 1);
}

// A viewer that ends with its tone has shown the file (0); a quiet one
// refused it (1).
int ViewerExit(bool toned) {
  return toned ? 0 : 1;
}

bool ToneWord(const std::string& value, const std::string& line) {
  if (value != "tone" && value != "quiet") ADD_FAILURE() << "tone or quiet: " << line;
  return value == "tone";
}

std::vector<Entry> ReadIndex() {
  std::ifstream in(std::string(REGRESSIONS_DIR) + "/index");
  EXPECT_TRUE(in.good()) << "no index";
  std::vector<Entry> entries;
  std::string line;
  while (std::getline(in, line)) {
    if (Trim(line).empty() || line[0] == '#') continue;
    auto bar1 = line.find('|');
    auto bar2 = line.find('|', bar1 + 1);
    if (bar1 == std::string::npos || bar2 == std::string::npos) {
      ADD_FAILURE() << "not file | expectations | reason: " << line;
      continue;
    }
    Entry e;
    e.File = Trim(line.substr(0, bar1));
    e.Reason = Trim(line.substr(bar2 + 1));
    std::istringstream words(line.substr(bar1 + 1, bar2 - bar1 - 1));
    std::string word;
    while (words >> word) {
      auto eq = word.find('=');
      std::string key = word.substr(0, eq);
      std::string value = eq == std::string::npos ? "" : word.substr(eq + 1);
      if (key == "images") {
        e.Images = std::stoi(value);
      } else if (key == "giflib") {
        e.Giflib = true;
      } else if (key == "screen") {
        e.Screen = true;
      } else if (key == "viewers") {
        e.VindraTone = e.PanorelTone = ToneWord(value, line);
      } else if (key == "vindra") {
        e.VindraTone = ToneWord(value, line);
      } else if (key == "panorel") {
        e.PanorelTone = ToneWord(value, line);
      } else if (key == "wevlin") {
        e.WevlinImages = std::stoi(value);
      } else if (key == "wevlin-exit") {
        e.WevlinExit = std::stoi(value);
      } else if (key == "wevlin-same") {
        e.WevlinSame = true;
      } else {
        ADD_FAILURE() << "unknown expectation " << word << " in: " << line;
      }
    }
    entries.push_back(e);
  }
  return entries;
}

Bytes Contents(const Entry& e) {
  return testsupport::ReadFileBytes(std::string(REGRESSIONS_DIR) + "/" + e.File);
}

// The decoder the way the programs use it, bounded so that a raster that
// did not end by itself shows as Stopped. The bound lies well above the
// decoder's own for the corpus' images (twice an image's pixels and 65,536).
decodertest::DecodedStream Decode(const Bytes& file) {
  return decodertest::DecodeStream(file, std::size_t{1} << 20);
}

std::vector<const decodertest::DecodedImage*> KeptImages(const decodertest::DecodedStream& s) {
  std::vector<const decodertest::DecodedImage*> kept;
  for (const auto& image : s.Images)
    if (image.Result == 0) kept.push_back(&image);
  return kept;
}

// The kept images drawn in file order over colour 0, each pixel's colour
// number given by `colour`, clipped to the 320 x 200 screen: at their
// places on the logical screen, or (as Panorel shows each image) at the top
// left.
Screen Composite(const decodertest::DecodedStream& s, std::uint8_t (*colour)(std::uint8_t),
                 bool atTheirPlaces) {
  Screen screen(ScreenWidth * ScreenHeight, 0);
  for (const auto* image : KeptImages(s))
    for (int y = 0; y < image->Height; ++y)
      for (int x = 0; x < image->Width; ++x) {
        int sx = atTheirPlaces ? image->Left + x : x, sy = atTheirPlaces ? image->Top + y : y;
        if (sx < ScreenWidth && sy < ScreenHeight)
          screen[sy * ScreenWidth + sx] = colour(image->Pixels[y * image->Width + x]);
      }
  return screen;
}

struct FlowRun {
  int ExitCode = -1;
  bool Toned = false;
  Screen Picture;  // the last capture, empty without one
  Bytes Output;    // Wevlin's output file
};

constexpr long InputCallLimit = 200000;

FlowRun RunFlow(void (*main)(), const Bytes& file, const std::string& keys, bool withOutput) {
  std::vector<std::string> args = {"in.gif"};
  if (withOutput) args.push_back("out.gif");
  pc::ScriptedMachine machine(args, keys);
  machine.Files["in.gif"] = file;
  machine.StopAfterInputCalls = InputCallLimit;
  FlowRun run;
  run.ExitCode = pc::Run(machine, main);
  run.Toned = std::any_of(machine.Tones.begin(), machine.Tones.end(),
                          [](std::uint16_t hz) { return hz != 0; });
  if (!machine.Captures.empty()) {
    const pc::VideoState& video = machine.Captures.back();
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) run.Picture.push_back(video.PixelAt(x, y));
  }
  if (withOutput && machine.Files.count("out.gif")) run.Output = machine.Files["out.gif"];
  return run;
}

// Vindra's answers: halve a screen taller or wider than its own, start at
// line and column 0, then Enter at the display prompt.
std::string VindraKeys(const Bytes& file) {
  std::string keys;
  if (file.size() >= 10) {
    unsigned width = file[6] | file[7] << 8, height = file[8] | file[9] << 8;
    if (height > 200) keys += height / 2 > 200 ? "y0\r" : "y";
    if (width > 320) keys += width / 2 > 320 ? "y0\r" : "y";
  }
  return keys + "\r";
}

FlowRun RunVindra(const Bytes& file) {
  return RunFlow(vindra::Main, file, VindraKeys(file), false);
}
FlowRun RunPanorel(const Bytes& file) {
  return RunFlow(panorel::Main, file, "\r", false);
}
FlowRun RunWevlin(const Bytes& file) {
  return RunFlow(wevlin::Main, file, "", true);
}

class Regressions : public ::testing::Test {
 protected:
  void SetUp() override { entries_ = ReadIndex(); }
  std::vector<Entry> entries_;
};

TEST_F(Regressions, EveryFileIsListedWithAReason) {
  std::vector<std::string> listed, present;
  for (const Entry& e : entries_) {
    listed.push_back(e.File);
    EXPECT_FALSE(e.Reason.empty()) << e.File;
    EXPECT_TRUE(std::filesystem::exists(std::string(REGRESSIONS_DIR) + "/" + e.File)) << e.File;
  }
  for (const auto& f : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (f.path().extension() == ".gif") present.push_back(f.path().filename().string());
  std::sort(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  EXPECT_EQ(listed, present);
}

TEST_F(Regressions, Decoder) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(e.File + ": " + e.Reason);
    Bytes file = Contents(e);
    decodertest::DecodedStream ours = Decode(file);
    EXPECT_FALSE(ours.Stopped) << "decoding did not end by itself";
    for (const auto& image : ours.Images)
      EXPECT_LE(image.Delivered, 2u * image.Width * image.Height + 65536)
          << "past the run-on bound";
    auto kept = KeptImages(ours);
    if (e.Images >= 0) {
      EXPECT_EQ(static_cast<int>(kept.size()), e.Images);
    }
    if (!e.Giflib) continue;
    std::string error;
    auto reference = testsupport::DecodeWithGiflib(file, &error);
    ASSERT_TRUE(reference.has_value()) << error;
    ASSERT_EQ(reference->Images.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(kept[i]->Pixels, reference->Images[i].Pixels) << "image " << i;
  }
}

TEST_F(Regressions, Viewers) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(e.File + ": " + e.Reason);
    Bytes file = Contents(e);
    FlowRun vindra = RunVindra(file);
    FlowRun panorel = RunPanorel(file);
    EXPECT_EQ(vindra.ExitCode, ViewerExit(e.VindraTone)) << "Vindra";
    EXPECT_EQ(panorel.ExitCode, ViewerExit(e.PanorelTone)) << "Panorel";
    EXPECT_EQ(vindra.Toned, e.VindraTone) << "Vindra";
    EXPECT_EQ(panorel.Toned, e.PanorelTone) << "Panorel";
    if (!e.Screen) continue;
    decodertest::DecodedStream ours = Decode(file);
    EXPECT_EQ(vindra.Picture, Composite(
                                  ours, [](std::uint8_t p) -> std::uint8_t { return p % 4; }, true))
        << "Vindra's screen";
    EXPECT_EQ(panorel.Picture, Composite(
                                   ours, [](std::uint8_t p) { return p; }, false))
        << "Panorel's screen";
  }
}

TEST_F(Regressions, Wevlin) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(e.File + ": " + e.Reason);
    Bytes file = Contents(e);
    FlowRun run = RunWevlin(file);
    EXPECT_EQ(run.ExitCode, e.WevlinExit);
    if (e.WevlinImages < 0) continue;
    std::string error;
    auto output = testsupport::DecodeWithGiflib(run.Output, &error);
    ASSERT_TRUE(output.has_value()) << "giflib refuses the output: " << error;
    EXPECT_EQ(static_cast<int>(output->Images.size()), e.WevlinImages);
    if (!e.WevlinSame) continue;
    decodertest::DecodedStream ours = Decode(file);
    auto kept = KeptImages(ours);
    ASSERT_EQ(output->Images.size(), kept.size());
    for (std::size_t i = 0; i < kept.size(); ++i)
      EXPECT_EQ(output->Images[i].Pixels, kept[i]->Pixels) << "image " << i;
  }
}

// The real programs: no display, the screen captured, standard input at
// its end (an empty line to a line read, Esc to a key read). Each ends as
// its flow does on the scripted machine, with the same screen or output.
struct BinaryRun {
  int ExitCode = -1;
  bool Belled = false;  // the tone without a sound device
  Screen Picture;
  Bytes Output;
};

BinaryRun RunBinary(const std::string& program, const Bytes& file) {
  testsupport::ScratchDir dir("regression");
  BinaryRun run;
  if (!dir.Made()) {
    ADD_FAILURE() << "mkdtemp failed";
    return run;
  }
  testsupport::WriteFileBytes(dir.Path("in.gif"), file);
  std::vector<std::string> args = {dir.Path("in.gif")};
  if (program == WEVLIN_BINARY) args.push_back(dir.Path("out.gif"));
  testsupport::ChildOptions options;
  options.Env = {"PC_CAPTURE=" + dir.Path("screen.png")};
  const testsupport::ChildResult child = testsupport::RunChild(program, args, "", options);
  EXPECT_FALSE(child.TimedOut) << program << " did not end";
  run.ExitCode = child.Code;
  run.Belled = child.Output.find('\a') != std::string::npos;
  if (auto png = testsupport::ReadIndexedPng(dir.Path("screen.png")))
    if (png->Width == ScreenWidth && png->Height == ScreenHeight) run.Picture = png->Pixels;
  if (std::filesystem::exists(dir.Path("out.gif")))
    run.Output = testsupport::ReadFileBytes(dir.Path("out.gif"));
  return run;
}

TEST_F(Regressions, RealPrograms) {
  for (const Entry& e : entries_) {
    SCOPED_TRACE(e.File + ": " + e.Reason);
    Bytes file = Contents(e);
    // Standard input at its end answers no to Vindra's halving questions;
    // only files whose screen asks none are compared with the flow.
    if (VindraKeys(file) == "\r") {
      BinaryRun vindra = RunBinary(VINDRA_BINARY, file);
      FlowRun flow = RunVindra(file);
      EXPECT_EQ(vindra.ExitCode, ViewerExit(e.VindraTone)) << "Vindra";
      EXPECT_EQ(vindra.Belled, e.VindraTone) << "Vindra";
      EXPECT_EQ(vindra.Picture, flow.Picture) << "Vindra's screen";
    }
    BinaryRun panorel = RunBinary(PANOREL_BINARY, file);
    EXPECT_EQ(panorel.ExitCode, ViewerExit(e.PanorelTone)) << "Panorel";
    EXPECT_EQ(panorel.Belled, e.PanorelTone) << "Panorel";
    EXPECT_EQ(panorel.Picture, RunPanorel(file).Picture) << "Panorel's screen";
    BinaryRun wevlin = RunBinary(WEVLIN_BINARY, file);
    EXPECT_EQ(wevlin.ExitCode, e.WevlinExit);
    EXPECT_EQ(wevlin.Output, RunWevlin(file).Output) << "Wevlin's output";
  }
}

}  // namespace
