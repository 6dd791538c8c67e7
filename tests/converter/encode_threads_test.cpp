// Wevlin with every answer given (-i, -s) decodes and encodes images on
// several threads: its output, console, standard error, tones and exit code are the
// one-thread run's, over the regression corpus, random animations written by
// our writer, an image whose short raster keeps pixels of the one before in
// the screen copy, and runs that fail part way; an output that cannot be
// written fails at the same byte, after the same console text; a long
// extension is not read ahead whole; the walk ahead paused after each raster
// or a few gives the same run.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string_view>

#include "converter/input_ahead.h"
#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/converter/wevlin_harness.h"
#include "tests/support/giflib_io.h"

namespace wevlintest {
namespace {

constexpr std::uint64_t PixelsWaiting = std::uint64_t{3} << 20;  // AheadPixelsWaiting's own

// Sets the batch answer, the encode threads, the images kept on the flow's
// thread and the pixels that may wait ahead for one run.
RunResult ConvertWith(const RunSetup& setup, wevlin::LaceAnswer answer, unsigned threads,
                      std::uint64_t small = 0, std::uint64_t waiting = PixelsWaiting) {
  wevlin::EveryImage = answer;
  wevlin::EncodeThreads = threads;
  wevlin::SmallImagePixels = small;
  wevlin::AheadPixelsWaiting = waiting;
  RunResult r = RunWevlin(setup);
  wevlin::EveryImage = wevlin::LaceAnswer::Ask;
  wevlin::EncodeThreads = 0;
  wevlin::SmallImagePixels = 16384;
  wevlin::AheadPixelsWaiting = PixelsWaiting;
  return r;
}

// A threaded run's settings: the threads, the images kept on the flow's
// thread, and the pixels that may wait ahead (1: the walk takes one raster
// and waits for the flow to take it before the next).
struct ThreadCount {
  unsigned Threads = 0;
  std::uint64_t Small = 0;
  std::uint64_t Waiting = PixelsWaiting;
};
using ThreadCounts = std::vector<ThreadCount>;

// The runs on threads of `counts` give the one-thread run of `answer`,
// which is returned.
RunResult ExpectOneThreadRun(const RunSetup& setup, wevlin::LaceAnswer answer,
                             const ThreadCounts& counts) {
  const RunResult serial = ConvertWith(setup, answer, 1);
  for (const auto& [threads, small, waiting] : counts) {
    SCOPED_TRACE(std::to_string(threads) + " threads, small " + std::to_string(small) +
                 ", waiting " + std::to_string(waiting));
    const RunResult r = ConvertWith(setup, answer, threads, small, waiting);
    EXPECT_EQ(r.Code, serial.Code);
    EXPECT_EQ(r.Output, serial.Output);
    EXPECT_EQ(r.ErrorOutput, serial.ErrorOutput);
    EXPECT_EQ(r.Tones, serial.Tones);
    EXPECT_TRUE(r.Files == serial.Files) << "the files differ";
  }
  return serial;
}

// Every image on the workers, those under 1000 pixels (most images of the
// random animations are larger) on the flow's thread among them, and the
// walk paused after each raster or after a few.
void ExpectOneThreadRun(const RunSetup& setup, const std::string& what) {
  SCOPED_TRACE(what);
  for (auto answer : {wevlin::LaceAnswer::Interlace, wevlin::LaceAnswer::Sequential})
    ExpectOneThreadRun(setup, answer, {{2, 0}, {5, 0}, {5, 1000}, {5, 0, 1}, {5, 0, 20000}});
}

RunSetup WithInput(const Bytes& input) {
  RunSetup setup;
  setup.Files["in.gif"] = input;
  return setup;
}

// Frames of random rectangles within the screen, some interlaced, some with
// local maps; the screen at most 1024 x 480, as Wevlin's copy takes it.
Bytes RandomAnimation(std::uint32_t seed) {
  std::mt19937 rng(seed);
  mirpa::GifFile gif;
  gif.Screen.Width = static_cast<std::uint16_t>(8 + rng() % 120);
  gif.Screen.Height = static_cast<std::uint16_t>(8 + rng() % 90);
  gif.Screen.ColorBits = 8;
  gif.Screen.GlobalMap.resize(std::size_t{2} << (rng() % 8));
  const int frames = 2 + static_cast<int>(rng() % 14);
  for (int f = 0; f < frames; ++f) {
    mirpa::Frame frame;
    frame.Width = static_cast<std::uint16_t>(1 + rng() % gif.Screen.Width);
    frame.Height = static_cast<std::uint16_t>(1 + rng() % gif.Screen.Height);
    frame.Left = static_cast<std::uint16_t>(rng() % (gif.Screen.Width - frame.Width + 1));
    frame.Top = static_cast<std::uint16_t>(rng() % (gif.Screen.Height - frame.Height + 1));
    frame.Interlaced = rng() % 2 == 0;
    if (rng() % 3 == 0) frame.LocalMap.resize(std::size_t{2} << (rng() % 8));
    const std::size_t colors = frame.MapIn(gif.Screen).size();
    frame.Indices.resize(std::size_t{frame.Width} * frame.Height);
    const bool noise = rng() % 2 == 0;
    for (std::size_t i = 0; i < frame.Indices.size(); ++i)
      frame.Indices[i] = static_cast<std::uint8_t>((noise ? rng() : i / 3 + f) % colors);
    gif.Frames.push_back(std::move(frame));
  }
  return tolve::WriteGif(gif, tolve::GifVersion::Gif87a).Bytes;
}

TEST(WevlinEncodeThreads, TheCorpusGivesTheOneThreadRun) {
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (entry.path().extension() == ".gif") {
      RunSetup setup = WithInput(testsupport::ReadFileBytes(entry.path().string()));
      setup.Settings["GIF_VERSIONS"] = "87a,89a";
      ExpectOneThreadRun(setup, entry.path().filename().string());
    }
}

TEST(WevlinEncodeThreads, RandomAnimationsGiveTheOneThreadRun) {
  for (std::uint32_t seed = 1; seed <= 12; ++seed)
    ExpectOneThreadRun(WithInput(RandomAnimation(seed)), "seed " + std::to_string(seed));
}

// Frames of noise on the largest screen, several MiB in all, so that rasters,
// descriptors and sub-block lengths fall across the pieces in which the input
// is read ahead.
Bytes LargeNoiseAnimation() {
  std::mt19937 rng(7);
  mirpa::GifFile gif;
  gif.Screen.Width = 1024;
  gif.Screen.Height = 480;
  gif.Screen.ColorBits = 8;
  gif.Screen.GlobalMap.resize(256);
  for (int f = 0; f < 6; ++f) {
    mirpa::Frame frame;
    frame.Width = static_cast<std::uint16_t>(600 + rng() % 424);
    frame.Height = static_cast<std::uint16_t>(300 + rng() % 180);
    frame.Left = static_cast<std::uint16_t>(rng() % (gif.Screen.Width - frame.Width + 1));
    frame.Top = static_cast<std::uint16_t>(rng() % (gif.Screen.Height - frame.Height + 1));
    frame.Interlaced = f % 2 == 1;
    frame.Indices.resize(std::size_t{frame.Width} * frame.Height);
    for (auto& index : frame.Indices) index = static_cast<std::uint8_t>(rng());
    gif.Frames.push_back(std::move(frame));
  }
  return tolve::WriteGif(gif, tolve::GifVersion::Gif87a).Bytes;
}

TEST(WevlinEncodeThreads, AnInputOfSeveralMegabytesGivesTheOneThreadRun) {
  const Bytes input = LargeNoiseAnimation();
  ASSERT_GT(input.size(), std::size_t{2} << 20);
  ExpectOneThreadRun(WithInput(input), "large noise");
  // Cut inside the later frames, so that the read ahead meets the end.
  for (const std::size_t cut : {input.size() / 2 + 77, input.size() - 300})
    ExpectOneThreadRun(
        WithInput(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(cut))),
        "cut at " + std::to_string(cut));
}

TEST(WevlinEncodeThreads, AShortRasterKeepsTheEarlierImagesPixels) {
  // Four images on one rectangle; the third's raster ends after 37 of its 96
  // pixels, so the rest of it in the screen copy is the second image's.
  std::vector<giftest::Image> images;
  for (int i = 0; i < 4; ++i) {
    giftest::Image image(2, 1, 12, 8, i == 1);
    std::vector<int> pixels;
    for (int p = 0; p < (i == 2 ? 37 : 96); ++p) pixels.push_back((p * (i + 3) + i) % 16);
    image.RasterBytes = giftest::LzwRaster(4, pixels);
    images.push_back(image);
  }
  const Bytes input = giftest::File(16, 10, 4, images);
  ExpectOneThreadRun(WithInput(input), "short raster");
  // The third image as written holds the second's pixels past the 37th.
  const RunResult r = ConvertWith(WithInput(input), wevlin::LaceAnswer::Sequential, 4);
  ASSERT_EQ(r.Code, 0) << r.Output;
  const mirpa::GifFile out = mirpa::ReadGif(r.Files.at("out.gif"));
  ASSERT_EQ(out.Frames.size(), 4u);
  const mirpa::GifFile in = mirpa::ReadGif(input);
  const auto& third = out.Frames[2].Indices;
  EXPECT_TRUE(std::equal(third.begin(), third.begin() + 37, in.Frames[2].Indices.begin()));
  EXPECT_TRUE(std::equal(third.begin() + 37, third.end(), in.Frames[1].Indices.begin() + 37));
}

TEST(WevlinEncodeThreads, RunsThatFailGiveTheOneThreadRun) {
  // A refused raster after images in flight, an input cut inside a raster,
  // and a heap too small for the screen copy: the same end each time, no
  // output kept.
  const Bytes whole = RandomAnimation(40);
  Bytes refused = whole;
  refused.insert(refused.end() - 1, {',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 11, 1, 0, 0});
  ExpectOneThreadRun(WithInput(refused), "refused raster");
  ExpectOneThreadRun(WithInput(Bytes(whole.begin(), whole.end() - 40)), "cut");
  RunSetup small = WithInput(whole);
  small.Heap = 4096;
  ExpectOneThreadRun(small, "small heap");
}

// Five images on one rectangle, the middle one's raster replaced.
Bytes AroundRaster(const Bytes& raster) {
  std::vector<giftest::Image> images;
  for (int i = 0; i < 5; ++i) {
    giftest::Image image(1, 1, 3, 2, i == 3);
    std::vector<int> pixels;
    for (int p = 0; p < 6; ++p) pixels.push_back((p * (i + 2) + i) % 8);
    image.RasterBytes = i == 2 ? raster : giftest::LzwRaster(3, pixels);
    images.push_back(image);
  }
  return giftest::File(6, 5, 3, images);
}

// Sub-blocks after a raster's end code, the first of length 44 (","),
// which holds a whole image of 2 x 2 pixels.
Bytes HiddenImage() {
  Bytes hidden = {44};
  giftest::Append(hidden, giftest::ImageDescriptor(0, 0, 2, 2, false));
  hidden.erase(hidden.begin() + 1);  // the length byte is the separator
  giftest::Append(hidden, giftest::LzwRaster(2, {1, 2, 3, 0}));
  hidden.resize(45, 0);
  hidden.push_back(0);
  return hidden;
}

TEST(WevlinEncodeThreads, RastersThatEndOddlyGiveTheOneThreadRun) {
  // Rasters decoded ahead must take exactly the bytes the one-thread run
  // takes, and place the same pixels. After the end code come more
  // sub-blocks, the first of length 44 (","), which holds a whole image:
  // when the end code ends on a byte that ends its sub-block, the block
  // loop reads that length byte as an image separator. The end code ends on
  // a byte boundary for 2 and 4 pixels, within a byte for 3 and 5.
  const Bytes hidden = HiddenImage();
  for (int count : {2, 3, 4, 5}) {
    std::vector<int> pixels;
    for (int p = 0; p < count; ++p) pixels.push_back(p + 1);
    Bytes raster = giftest::LzwRaster(3, pixels);
    raster.pop_back();
    giftest::Append(raster, hidden);
    ExpectOneThreadRun(WithInput(AroundRaster(raster)), std::to_string(count) + " pixels, more");
  }
  // Codes that run on past the image (36 pixels for its 6), no end code
  // before the terminator, a code size outside 2..9, and bytes of noise.
  std::vector<int> many;
  for (int p = 0; p < 36; ++p) many.push_back(p % 5);
  std::mt19937 rng(7);
  Bytes noise = {3, 40};
  for (int i = 0; i < 40; ++i) noise.push_back(static_cast<std::uint8_t>(rng()));
  noise.push_back(0);
  const std::vector<std::pair<std::string, Bytes>> cases = {
      {"run on", giftest::LzwRaster(3, many)},
      {"no end code", giftest::LzwRaster(3, {1, 2, 3}, true, false)},
      {"code size 12", giftest::LzwRaster(12, {1, 2, 3})},
      {"noise", noise},
  };
  for (const auto& [what, raster] : cases)
    ExpectOneThreadRun(WithInput(AroundRaster(raster)), what);
}

TEST(WevlinEncodeThreads, AnInputCutAnywhereGivesTheOneThreadRun) {
  // Cut inside each block of a file with extensions and stray bytes between
  // its images: inside a raster the one-thread run reads past the end
  // (run-time error 100); inside the bytes the tail skip passes, it ends as
  // between blocks.
  Bytes whole = RandomAnimation(42);
  const Bytes comment = {'!', 0xFE, 3, 'a', 'b', 'c', 0, 0x07, 0};
  whole.insert(whole.end() - 1, comment.begin(), comment.end());
  const Bytes images(
      whole.begin() + static_cast<std::ptrdiff_t>(mirpa::ReadGif(whole).Frames[0].Offset),
      whole.end() - 1);
  whole.insert(whole.end() - 1, images.begin(), images.end());  // the images again
  for (std::size_t cut = 20; cut < whole.size(); cut += 1 + whole.size() / 23)
    ExpectOneThreadRun(
        WithInput(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut))),
        "cut at " + std::to_string(cut));
}

// A comment extension of exactly `size` bytes (3, or 5 and more).
Bytes CommentOfSize(std::size_t size) {
  Bytes out = {'!', 0xFE};
  std::size_t left = size - 3;  // sub-blocks, each its length byte and text
  while (left > 0) {
    std::size_t block = std::min<std::size_t>(256, left);
    if (left - block == 1) --block;  // no sub-block of its length byte alone
    out.push_back(static_cast<std::uint8_t>(block - 1));
    out.insert(out.end(), block - 1, 'x');
    left -= block;
  }
  out.push_back(0);
  return out;
}

// Images of noise and of stripes, on and off the 1000 pixels that keep an
// image on the flow's thread, one interlaced, one with a local map, one whose
// short raster leaves the one before in its rectangle, and a comment between
// them: the file after its header.
Bytes FailingWriteImages() {
  std::mt19937 rng(5);
  const auto image = [&](int width, int height, bool laced, bool noise, int localBits = 0) {
    giftest::Image i(64 - width, 48 - height, width, height, laced);
    i.LocalBits = localBits;
    for (int p = 0; p < width * height; ++p)
      i.Pixels.push_back(noise ? static_cast<int>(rng() % 256) : p / 7 % 256);
    return giftest::ImageBlock(i);
  };
  Bytes body = image(48, 40, false, true);
  giftest::Append(body, image(30, 20, true, false));
  giftest::Append(body, image(64, 48, false, true, 8));
  giftest::Append(body, CommentOfSize(40));
  giftest::Image shortRaster(24, 8, 40, 40);
  std::vector<int> pixels;
  for (int p = 0; p < 500; ++p) pixels.push_back(p % 200);
  shortRaster.RasterBytes = giftest::LzwRaster(8, pixels);
  giftest::Append(body, giftest::ImageBlock(shortRaster));
  giftest::Append(body, image(48, 40, true, true));
  body.push_back(';');
  return body;
}

// Where a failing write is tried in a GIF87a stream: in every image its
// separator, its raster's code size byte, its first sub-block and a byte
// within it, and the end of its raster, in one image each of its
// sub-blocks; the comment between the images and the trailer.
std::vector<std::pair<std::string, std::size_t>> PlacesToFail(const Bytes& gif) {
  std::vector<std::pair<std::string, std::size_t>> places;
  std::size_t at = 13 + ((gif[10] & 0x80) != 0 ? std::size_t{3} << ((gif[10] & 7) + 1) : 0);
  int image = 0;
  while (at < gif.size()) {
    const std::string name = "image " + std::to_string(image);
    switch (gif[at]) {
      case ',': {
        places.emplace_back(name + " separator", at);
        const std::uint8_t flags = gif[at + 9];
        at += 10 + ((flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0);
        places.emplace_back(name + " code size", at++);
        for (int block = 0; gif[at] != 0; ++block, at += std::size_t{1} + gif[at]) {
          if (block > 0 && image != 2) continue;
          places.emplace_back(name + " sub-block " + std::to_string(block), at);
          if (block == 0 && gif[at] > 100) places.emplace_back(name + " within it", at + 100);
        }
        places.emplace_back(name + " raster end", at++);
        ++image;
        break;
      }
      case '!':
        places.emplace_back("comment", at);
        for (at += 2; gif[at] != 0; at += std::size_t{1} + gif[at]) {
        }
        ++at;
        break;
      default:
        places.emplace_back("trailer", at);
        at = gif.size();
    }
  }
  return places;
}

// The images' file with a comment of `padding` bytes after its header.
Bytes Padded(std::size_t padding, const Bytes& images) {
  Bytes input = giftest::Header(64, 48, 8);
  if (padding > 0) giftest::Append(input, CommentOfSize(padding));
  giftest::Append(input, images);
  return input;
}

// The output is written a buffer of 64 KiB at a time, so a write fails at
// the first byte after a full buffer, or as the file is closed.
constexpr std::size_t OutputBuffer = 65536;

// A run whose first buffer fails to be written, `at` (in the output of the
// images without padding) being the byte after it.
RunSetup FailingAt(std::size_t at, const Bytes& images) {
  RunSetup setup = WithInput(Padded(OutputBuffer - at, images));
  setup.WriteLimit = OutputBuffer - 1;
  return setup;
}

// The thread counts of the runs that fail: every image on the workers, the
// small ones on the flow's thread among them, all of them there, or the walk
// paused after each raster.
const ThreadCounts FailingRunThreads = {{2, 0}, {3, 1000}, {5, 0}, {5, 1 << 20}, {5, 0, 1}};

TEST(WevlinEncodeThreads, ARasterAcrossTheReadAheadsPiecesEndsAsByOneThread) {
  // The input is read ahead from the first image's raster on, in pieces of
  // 256 KiB: a comment puts the piece boundary at each byte of the second
  // image's raster, one that ends at a sub-block's length byte (2 pixels)
  // and one that ends within a byte (3), each followed by the sub-blocks
  // that hide an image.
  constexpr std::size_t Piece = std::size_t{1} << 18;
  const Bytes hidden = HiddenImage();
  giftest::Image first(1, 1, 3, 2, false);
  first.RasterBytes = giftest::LzwRaster(3, {1, 2, 3, 4, 5, 6});
  const std::size_t firstRaster = giftest::Header(6, 5, 3).size() + 10;
  for (int count : {2, 3}) {
    std::vector<int> pixels;
    for (int p = 0; p < count; ++p) pixels.push_back(p + 1);
    giftest::Image odd(1, 1, 3, 2, true);
    odd.RasterBytes = giftest::LzwRaster(3, pixels);
    odd.RasterBytes.pop_back();
    giftest::Append(odd.RasterBytes, hidden);
    // The comment that starts the odd raster right at the boundary.
    const std::size_t atBoundary = Piece - first.RasterBytes.size() - 10;
    for (std::size_t into = 1; into < odd.RasterBytes.size(); ++into) {
      Bytes input = giftest::Header(6, 5, 3);
      giftest::Append(input, giftest::ImageBlock(first));
      giftest::Append(input, CommentOfSize(atBoundary - into));
      ASSERT_EQ(input.size() + 10, firstRaster + Piece - into);
      giftest::Append(input, giftest::ImageBlock(odd));
      giftest::Append(input, giftest::ImageBlock(first));
      input.push_back(';');
      ExpectOneThreadRun(WithInput(input),
                         std::to_string(count) + " pixels, boundary at " + std::to_string(into));
    }
  }
}

TEST(WevlinEncodeThreads, AnOutputThatCannotBeWrittenFailsAlike) {
  // A comment in front of the images moves each place to fail to the byte
  // after the first buffer. The threaded run, with later rasters worked
  // ahead, fails at the same byte, after the same console text, with the
  // same code.
  const Bytes images = FailingWriteImages();
  for (auto answer : {wevlin::LaceAnswer::Interlace, wevlin::LaceAnswer::Sequential}) {
    SCOPED_TRACE(answer == wevlin::LaceAnswer::Interlace ? "interlaced" : "sequential");
    const Bytes out = ConvertWith(WithInput(Padded(0, images)), answer, 1).Files.at("out.gif");
    ASSERT_LT(out.size(), OutputBuffer / 2);
    for (const auto& [what, at] : PlacesToFail(out)) {
      SCOPED_TRACE(what);
      const RunResult serial = ExpectOneThreadRun(FailingAt(at, images), answer, FailingRunThreads);
      EXPECT_EQ(serial.Code, pc::ErrorWriteFailed);
    }
    // The file's end: no buffer written; the first written and the rest
    // failing as the file is closed; the last byte missing; all written.
    const std::size_t padding = OutputBuffer - 1000;
    const std::size_t size = out.size() + padding;
    for (const std::size_t limit : {std::size_t{0}, OutputBuffer, size - 1, size}) {
      SCOPED_TRACE("limit " + std::to_string(limit));
      RunSetup setup = WithInput(Padded(padding, images));
      setup.WriteLimit = static_cast<long>(limit);
      ExpectOneThreadRun(setup, answer, FailingRunThreads);
    }
    // In a comment before any image.
    RunSetup early = WithInput(Padded(OutputBuffer + 5000, images));
    early.WriteLimit = 100;
    ExpectOneThreadRun(early, answer, FailingRunThreads);
  }
}

TEST(WevlinEncodeThreads, AWriteThatFailsEndsTheRunBeforeALaterError) {
  // The write fails in the last image but one; the threaded run has read
  // ahead into an input cut inside the last raster (run-time error 100) or
  // a raster refused after it. The one-thread run never gets there.
  const Bytes images = FailingWriteImages();
  Bytes refused = images;
  refused.insert(refused.end() - 1, {',', 0, 0, 0, 0, 4, 0, 4, 0, 0, 11, 1, 0, 0});
  const std::vector<std::pair<std::string, Bytes>> ends = {
      {"cut", Bytes(images.begin(), images.end() - 20)}, {"refused", refused}};
  for (auto answer : {wevlin::LaceAnswer::Interlace, wevlin::LaceAnswer::Sequential}) {
    const Bytes out = ConvertWith(WithInput(Padded(0, images)), answer, 1).Files.at("out.gif");
    const auto places = PlacesToFail(out);
    const auto fourth = std::find_if(places.begin(), places.end(), [](const auto& place) {
      return place.first == "image 3 code size";
    });
    ASSERT_NE(fourth, places.end());
    for (const auto& [what, rest] : ends) {
      SCOPED_TRACE(what);
      ASSERT_NE(ConvertWith(WithInput(Padded(0, rest)), answer, 1).Code, 0);
      const RunSetup setup = FailingAt(fourth->second, rest);
      EXPECT_EQ(ConvertWith(setup, answer, 1).Code, pc::ErrorWriteFailed);
      ExpectOneThreadRun(setup, answer, FailingRunThreads);
    }
  }
}

// A machine whose input file records how far it has been read ahead of the
// bytes the flow has taken.
class ReadAheadMachine : public pc::ScriptedMachine {
 public:
  using ScriptedMachine::ScriptedMachine;
  std::uint64_t MostAhead = 0;

  std::unique_ptr<pc::FileImpl> OpenFile(std::string_view name, bool create) override {
    std::unique_ptr<pc::FileImpl> file = ScriptedMachine::OpenFile(name, create);
    if (create || file == nullptr) return file;
    return std::make_unique<Counted>(std::move(file), MostAhead);
  }

 private:
  class Counted : public pc::FileImpl {
   public:
    Counted(std::unique_ptr<pc::FileImpl> file, std::uint64_t& mostAhead)
        : file_(std::move(file)), mostAhead_(mostAhead) {}
    long Read(std::uint8_t* buffer, std::size_t count) override {
      const long got = file_->Read(buffer, count);
      if (got > 0) read_ += static_cast<std::uint64_t>(got);
      mostAhead_ = std::max(mostAhead_, read_ - wevlin::Input.Offset());
      return got;
    }
    bool Write(const std::uint8_t* data, std::size_t count) override {
      return file_->Write(data, count);
    }
    bool AtEnd() override { return file_->AtEnd(); }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<pc::FileImpl> file_;
    std::uint64_t& mostAhead_;
    std::uint64_t read_ = 0;
  };
};

TEST(WevlinEncodeThreads, ALongExtensionIsNotReadAheadWhole) {
  // Images around a comment 16 times as long as the walk ahead goes: the
  // walk stops inside it and starts again at the image after it.
  constexpr std::uint64_t Ahead = 65536;
  giftest::Image image(0, 0, 200, 100);
  for (int p = 0; p < 200 * 100; ++p) image.Pixels.push_back(p / 3 % 251);
  Bytes input = giftest::Header(200, 100, 8);
  giftest::Append(input, giftest::ImageBlock(image));
  giftest::Append(input, CommentOfSize(16 * Ahead));
  for (int i = 0; i < 2; ++i) giftest::Append(input, giftest::ImageBlock(image));
  input.push_back(';');

  wevlin::AheadWalkBytes = Ahead;
  wevlin::AheadRasterBytes = Ahead;
  wevlin::AheadImagePixels = Ahead;
  ExpectOneThreadRun(WithInput(input), "a comment of 1 MiB");
  ReadAheadMachine machine({"in.gif", "out.gif"}, "");
  machine.Name = "wevlin";
  machine.Files["in.gif"] = input;
  wevlin::EveryImage = wevlin::LaceAnswer::Interlace;
  wevlin::EncodeThreads = 4;
  const int code = pc::Run(machine, wevlin::Main);
  wevlin::EveryImage = wevlin::LaceAnswer::Ask;
  wevlin::EncodeThreads = 0;
  wevlin::AheadWalkBytes = wevlin::AheadRasterBytes = wevlin::AheadImagePixels = std::uint64_t{64}
                                                                                 << 20;
  EXPECT_EQ(code, 0);
  // The blocks before the bound, a raster begun before it, and the file's
  // buffer of 64 KiB.
  EXPECT_LT(machine.MostAhead, 4 * Ahead);
}

TEST(WevlinEncodeThreads, AnImageTooLargeForTheHeapIsNotWorkedAhead) {
  // A 16 x 16 screen, an image of 100 x 100, then one of 1000 x 1000 pixels
  // on a heap of 512 KiB: the screen copy cannot hold the second, and the run
  // ends as it is reached (run-time error 203). Its raster, of over 1 MiB, is
  // neither read ahead nor handed to a worker.
  giftest::Image small(0, 0, 100, 100);
  giftest::Image large(0, 0, 1000, 1000);
  for (int p = 0; p < 100 * 100; ++p) small.Pixels.push_back(p % 256);
  for (int p = 0; p < 1000 * 1000; ++p) large.Pixels.push_back(p * 7 % 256);
  const Bytes largeBlock = giftest::ImageBlock(large);
  ASSERT_GT(largeBlock.size(), std::size_t{1} << 20);
  const Bytes input = giftest::File(16, 16, 8, {small, large});
  const RunResult serial = ExpectOneThreadRun(WithInput(input), wevlin::LaceAnswer::Interlace,
                                              {{2, 0}, {8, 0}, {8, 1 << 20}});
  EXPECT_EQ(serial.Code, pc::ErrorHeapExhausted);

  ReadAheadMachine machine({"in.gif", "out.gif"}, "");
  machine.Name = "wevlin";
  machine.Files["in.gif"] = input;
  wevlin::EveryImage = wevlin::LaceAnswer::Interlace;
  wevlin::EncodeThreads = 8;
  wevlin::SmallImagePixels = 0;
  const int code = pc::Run(machine, wevlin::Main);
  wevlin::EveryImage = wevlin::LaceAnswer::Ask;
  wevlin::EncodeThreads = 0;
  wevlin::SmallImagePixels = 16384;
  EXPECT_EQ(code, pc::ErrorHeapExhausted);
  // The first image's raster, the second's descriptor and the file's buffer
  // of 64 KiB.
  EXPECT_LT(machine.MostAhead, largeBlock.size() / 2);
}

}  // namespace
}  // namespace wevlintest
