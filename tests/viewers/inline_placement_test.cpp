// Each viewer's inline raster form (strings handed on whole, pixels placed a
// row at a time) against its plain form (the decoder's callbacks, one pixel
// placed per call): the same screens at every capture and pause, the same
// console, the same end, on pictures that exercise placement, halving,
// offsets, transparency, truncation, stops and a read that fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cgaview/vindra.h"
#include "platform/scripted/scripted_machine.h"
#include "tests/support/gif_builder.h"
#include "vgaview/panorel.h"

namespace {

using giftest::Bytes;
using giftest::Image;

// The input file gives its first 40000 bytes, and then every read fails:
// a runtime error while the viewer's byte source loads its second block, in
// the middle of a raster.
class FailingLaterFile final : public pc::FileImpl {
 public:
  static constexpr std::size_t Readable = 40000;
  explicit FailingLaterFile(const Bytes& bytes) : bytes_(bytes) {}
  long Read(std::uint8_t* buffer, std::size_t count) override {
    if (pos_ >= Readable) return -1;
    const std::size_t n = std::min({count, bytes_.size() - pos_, Readable - pos_});
    std::memcpy(buffer, bytes_.data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }
  bool Write(const std::uint8_t*, std::size_t) override { return false; }
  bool AtEnd() override { return false; }
  bool Close() override { return true; }

 private:
  const Bytes& bytes_;
  std::size_t pos_ = 0;
};

class Machine : public pc::ScriptedMachine {
 public:
  Machine(std::string keys, bool failLater)
      : ScriptedMachine({"pic.gif"}, std::move(keys)), failLater_(failLater) {}
  std::unique_ptr<pc::FileImpl> OpenFile(std::string_view name, bool create) override {
    if (failLater_ && !create && Files.count(std::string(name)) > 0)
      return std::make_unique<FailingLaterFile>(Files["pic.gif"]);
    return ScriptedMachine::OpenFile(name, create);
  }

 private:
  bool failLater_;
};

struct Case {
  Case(std::string name, Bytes file, std::string keys, int exitCode = 0, long stopAfter = 200000)
      : Name(std::move(name)),
        File(std::move(file)),
        Keys(std::move(keys)),
        ExitCode(exitCode),
        StopAfterInputCalls(stopAfter) {}
  std::string Name;
  Bytes File;
  std::string Keys;  // typed ahead: the answers and the display prompt's Enter
  int ExitCode;      // of both runs; 0 also for a key that ends the drawing
  long StopAfterInputCalls;
  bool FailLater = false;
  bool Gif89 = false;
  std::string Later;  // keys typed at the closing tone (Panorel's scrolling)
};

struct Outcome {
  int ExitCode;
  std::unique_ptr<Machine> Run;
};

// Deterministic pixels with both flat stretches and noise, so that the
// encoder makes strings of every length.
std::vector<int> Picture(int width, int height, int colours, unsigned seed, bool allNoise) {
  std::vector<int> pixels;
  pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      seed = seed * 1103515245u + 12345u;
      const bool noisy = allNoise || ((x / 37 + y / 23) % 3) == 0;
      const int smooth = (x / 9 + y / 7) % colours;
      pixels.push_back(noisy ? static_cast<int>((seed >> 16) % colours) : smooth);
    }
  return pixels;
}

Image Lzw(int left, int top, int width, int height, int bits, unsigned seed,
          bool interlaced = false, bool allNoise = false) {
  Image image{left, top, width, height, interlaced};
  image.RasterBytes =
      giftest::LzwRaster(bits < 2 ? 2 : bits, Picture(width, height, 1 << bits, seed, allNoise));
  return image;
}

Bytes FileOf(int width, int height, int bits, const std::vector<Image>& images,
             const std::vector<Bytes>& controls = {}, const char* signature = "GIF87a") {
  Bytes out = giftest::Header(static_cast<unsigned>(width), static_cast<unsigned>(height), bits,
                              true, 1, signature);
  for (std::size_t i = 0; i < images.size(); ++i) {
    if (i < controls.size()) giftest::Append(out, controls[i]);
    giftest::Append(out, giftest::ImageBlock(images[i]));
  }
  out.push_back(';');
  return out;
}

Outcome RunOnce(const Case& c, void (*main)()) {
  auto machine = std::make_unique<Machine>(c.Keys, c.FailLater);
  machine->Files["pic.gif"] = c.File;
  machine->StopAfterInputCalls = c.StopAfterInputCalls;
  machine->RecordPauseScreens = true;
  machine->KeysWhenWaited = c.Later;
  if (c.Gif89) machine->Settings["GIF_VERSIONS"] = "87a,89a";
  const int code = pc::Run(*machine, main);
  return {code, std::move(machine)};
}

bool SameVideo(const pc::VideoState& a, const pc::VideoState& b) {
  return a.Mode == b.Mode && a.CgaMemory == b.CgaMemory && a.VgaMemory == b.VgaMemory &&
         a.Dac == b.Dac;
}

void ExpectSameRuns(const Case& c, const Outcome& inline_, const Outcome& plain) {
  SCOPED_TRACE(c.Name);
  EXPECT_EQ(inline_.ExitCode, plain.ExitCode);
  EXPECT_EQ(inline_.Run->Output, plain.Run->Output);
  EXPECT_EQ(inline_.Run->Modes, plain.Run->Modes);
  EXPECT_EQ(inline_.Run->UnreadKeys(), plain.Run->UnreadKeys());
  ASSERT_EQ(inline_.Run->Captures.size(), plain.Run->Captures.size());
  for (std::size_t i = 0; i < plain.Run->Captures.size(); ++i)
    EXPECT_TRUE(SameVideo(inline_.Run->Captures[i], plain.Run->Captures[i])) << "capture " << i;
  ASSERT_EQ(inline_.Run->PauseScreens.size(), plain.Run->PauseScreens.size());
  for (std::size_t i = 0; i < plain.Run->PauseScreens.size(); ++i)
    EXPECT_TRUE(SameVideo(inline_.Run->PauseScreens[i], plain.Run->PauseScreens[i]))
        << "pause " << i;
}

// Pictures and answers both viewers are run on. Vindra's keys answer the
// fitting dialogue (a key for each halving question, a line for each start)
// and the display prompt; Panorel's are the display prompt, and the scroll
// keys come at the closing tone, over what it stored.
std::vector<Case> Cases(bool vindra) {
  const auto ask = [vindra](const char* answers) {
    return std::string(vindra ? answers : "") + "\r";
  };
  std::vector<Case> cases;
  cases.push_back({"one screen", FileOf(320, 200, 8, {Lzw(0, 0, 320, 200, 8, 1)}), ask("")});
  cases.push_back({"interlaced, halved both ways",
                   FileOf(640, 400, 4, {Lzw(0, 0, 640, 400, 4, 2, true)}), ask("yy")});
  cases.push_back({"started at a line and a column",
                   FileOf(700, 450, 8, {Lzw(0, 0, 700, 450, 8, 3)}), ask("n37\rn-15\r")});
  cases.push_back({"squeezed from an odd column", FileOf(900, 180, 3, {Lzw(0, 0, 900, 180, 3, 4)}),
                   ask("y101\r")});
  cases.push_back({"images off every edge",
                   FileOf(320, 200, 5,
                          {Lzw(300, 5, 100, 30, 5, 5), Lzw(10, 190, 40, 30, 5, 6),
                           Lzw(65500, 50, 60, 20, 5, 7, true), Lzw(40, 65530, 50, 20, 5, 8),
                           Lzw(0, 0, 1, 1, 5, 9)}),
                   ask("")});
  {
    // A local map, an image of width 0 (its pixels lie nowhere), a raster cut
    // in the middle of a row.
    Image local = Lzw(20, 20, 90, 60, 6, 10);
    local.LocalBits = 6;
    Image empty{5, 5, 0, 4};
    empty.RasterBytes = giftest::LzwRaster(2, {1, 2, 3, 1, 2, 3, 3});
    Bytes file = FileOf(320, 200, 2,
                        {Lzw(0, 0, 320, 100, 2, 11), local, empty, Lzw(0, 100, 300, 100, 2, 12)});
    file.resize(file.size() - 700);
    cases.push_back({"local map, width 0, cut short", file, ask("")});
  }
  {
    Case animation{"transparent pixels and disposals",
                   FileOf(640, 200, 3,
                          {Lzw(0, 0, 640, 200, 3, 13), Lzw(33, 17, 301, 120, 3, 14),
                           Lzw(7, 40, 250, 90, 3, 15), Lzw(0, 0, 640, 200, 3, 16)},
                          {giftest::GraphicControl(3, 2, 5), giftest::GraphicControl(2, 1, 2),
                           giftest::GraphicControl(3, 3, 0), giftest::GraphicControl(0, 0, 7)},
                          "GIF89a"),
                   ask("y")};
    animation.Gif89 = true;
    cases.push_back(animation);
  }
  {
    // A raster of more than one 32768-byte block: the read of the second
    // block fails in the middle of a row on the screen.
    Case failing{"read fails inside a row", FileOf(640, 400, 8, {Lzw(0, 0, 640, 400, 8, 17)}),
                 ask("n0\rn0\r"), pc::ErrorReadPastEnd};
    failing.FailLater = true;
    cases.push_back(failing);
  }
  // A key typed ahead ends the drawing at the first row's end.
  cases.push_back(
      {"key typed ahead", FileOf(320, 200, 8, {Lzw(0, 0, 320, 200, 8, 19)}), ask("") + "x"});
  // The user presses Ctrl-C while the picture is drawn (the key test at a
  // row end notices it).
  for (long calls : {40L, 157L})
    cases.push_back({"stopped at input call " + std::to_string(calls),
                     FileOf(640, 400, 8, {Lzw(0, 0, 640, 400, 8, 18, true)}), ask("yy"), 130,
                     calls});
  if (!vindra)
    for (Case& c : cases) c.Later = "\033[C\033[B\033[B\033[C\033[C\033[A\033[D";
  return cases;
}

// Both forms of one viewer on every case. The cases end as meant, with the
// closing tone when they draw the whole file, and leave something on the
// screen (a broken case would compare two blank screens).
template <class Memory>
void CompareForms(bool vindra, void (*main)(), std::int16_t (*&rasterStep)(),
                  std::int16_t (*plainForm)(), std::int16_t (*inlineForm)(), std::uint16_t tone,
                  Memory pc::VideoState::*memory) {
  for (const Case& c : Cases(vindra)) {
    rasterStep = plainForm;
    const Outcome plain = RunOnce(c, main);
    rasterStep = inlineForm;
    const Outcome inline_ = RunOnce(c, main);
    ExpectSameRuns(c, inline_, plain);
    EXPECT_EQ(plain.ExitCode, c.ExitCode) << c.Name;
    const auto& tones = plain.Run->Tones;
    EXPECT_EQ(std::find(tones.begin(), tones.end(), tone) != tones.end(),
              c.ExitCode == 0 && c.Keys.back() != 'x')
        << c.Name;
    ASSERT_FALSE(plain.Run->Captures.empty()) << c.Name;
    EXPECT_NE(plain.Run->Captures.back().*memory, pc::VideoState{}.*memory) << c.Name;
  }
}

TEST(InlinePlacement, VindraDrawsWhatThePlainFormDraws) {
  CompareForms(true, vindra::Main, vindra::RasterStep, vindra::DecodeCgaRasterByPixel,
               vindra::DecodeCgaRaster, 440, &pc::VideoState::CgaMemory);
}

TEST(InlinePlacement, PanorelDrawsAndStoresWhatThePlainFormDoes) {
  CompareForms(false, panorel::Main, panorel::RasterStep, panorel::DecodeStoredRasterByPixel,
               panorel::DecodeStoredRaster, 1000, &pc::VideoState::VgaMemory);
}

}  // namespace
