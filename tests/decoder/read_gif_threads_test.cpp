// ReadGif on several threads against ReadGif on one: the same file, frame for
// frame and field for field, errors, comments and loop count included, over
// the regression corpus, every truncation of two animations, random
// animations written by our writer and damaged ones; frames large enough to
// be handed to other threads the same way, from bytes and from a file
// (ReadGifFile); callers at once, and callers on the shared pool's own
// workers.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <random>
#include <thread>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gif_file_compare.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

#include "gif/file/thread_pool.h"

namespace {

using giftest::Bytes;
using mirpa::ErrorKind;

mirpa::GifFile Read(std::span<const std::uint8_t> bytes, unsigned threads,
                    mirpa::Limits budget = {}) {
  mirpa::ReadOptions options;
  options.Budget = budget;
  options.Threads = threads;
  return mirpa::ReadGif(bytes, options);
}

// The one-thread read against reads on several threads, and a few budgets
// small enough for the limits to stop some files.
const mirpa::Limits SmallBudget{1u << 20, 2000, 5};

void ExpectSerialResult(std::span<const std::uint8_t> bytes, const std::string& what,
                        std::initializer_list<unsigned> threadCounts = {2, 3, 8},
                        std::initializer_list<mirpa::Limits> budgets = {{}, SmallBudget}) {
  SCOPED_TRACE(what);
  for (const mirpa::Limits& budget : budgets) {
    const mirpa::GifFile serial = Read(bytes, 1, budget);
    for (unsigned threads : threadCounts)
      EXPECT_EQ(testsupport::Differences(Read(bytes, threads, budget), serial), "")
          << threads << " threads, budget of " << budget.Frames << " frames";
  }
}

// An animation in our writer's hands: frames of random rectangles and
// pictures, some interlaced, some with local maps and graphic control,
// comments between them and a loop count. Large, the screen is 150 pixels
// or more a side and each frame at least half of it each way.
Bytes RandomAnimation(std::uint32_t seed, int frames, unsigned side = 40, bool large = false) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  tolve::GifWriter writer(out);
  mirpa::LogicalScreen screen;
  const unsigned least = large ? 150 : 4;
  screen.Width = static_cast<std::uint16_t>(least + rng() % side);
  screen.Height = static_cast<std::uint16_t>(least + rng() % side);
  screen.ColorBits = 8;
  const auto palette = [&](std::size_t colors) {
    mirpa::Palette map(colors);
    for (mirpa::Color& c : map)
      c = {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
           static_cast<std::uint8_t>(rng())};
    return map;
  };
  screen.GlobalMap = palette(std::size_t{2} << (rng() % 8));
  writer.Begin(screen, tolve::GifVersion::Gif89a, static_cast<std::uint16_t>(rng() % 3));
  for (int f = 0; f < frames; ++f) {
    if (rng() % 4 == 0) writer.Comment("frame " + std::to_string(f));
    mirpa::Frame frame;
    const auto frameSide = [&](std::uint16_t screenSide) {
      const unsigned from = large ? screenSide / 2u : 1u;
      return static_cast<std::uint16_t>(from + rng() % (screenSide - from + 1u));
    };
    frame.Width = frameSide(screen.Width);
    frame.Height = frameSide(screen.Height);
    frame.Left = static_cast<std::uint16_t>(rng() % (screen.Width - frame.Width + 1));
    frame.Top = static_cast<std::uint16_t>(rng() % (screen.Height - frame.Height + 1));
    frame.Interlaced = rng() % 3 == 0;
    if (rng() % 3 == 0) frame.LocalMap = palette(std::size_t{2} << (rng() % 8));
    const std::size_t colors = frame.MapIn(screen).size();
    if (rng() % 2 == 0)
      frame.Control = mirpa::FrameControl{static_cast<std::uint16_t>(rng() % 50),
                                          static_cast<std::uint8_t>(rng() % 4), false,
                                          std::optional<std::uint8_t>(rng() % colors)};
    frame.Indices.resize(std::size_t{frame.Width} * frame.Height);
    const unsigned kind = rng() % 3;
    for (std::size_t i = 0; i < frame.Indices.size(); ++i)
      frame.Indices[i] = static_cast<std::uint8_t>((kind == 0   ? rng()
                                                    : kind == 1 ? i / 5
                                                                : i % frame.Width / 3 + f) %
                                                   colors);
    EXPECT_TRUE(writer.Add(frame));
  }
  writer.Finish();
  return out;
}

TEST(ReadGifThreads, TheCorpusGivesTheOneThreadResult) {
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (entry.path().extension() == ".gif")
      ExpectSerialResult(testsupport::ReadFileBytes(entry.path().string()),
                         entry.path().filename().string());
}

TEST(ReadGifThreads, RandomAnimationsGiveTheOneThreadResult) {
  for (std::uint32_t seed = 1; seed <= 30; ++seed)
    ExpectSerialResult(RandomAnimation(seed, 1 + static_cast<int>(seed % 23)),
                       "seed " + std::to_string(seed));
}

TEST(ReadGifThreads, EveryTruncationGivesTheOneThreadResult) {
  for (std::uint32_t seed : {101u, 102u}) {
    const Bytes whole = RandomAnimation(seed, 9, 12);
    for (std::size_t cut = 0; cut < whole.size(); ++cut)
      ExpectSerialResult(std::span(whole.data(), cut),
                         "seed " + std::to_string(seed) + " cut at " + std::to_string(cut), {2, 8},
                         {{}});
  }
}

TEST(ReadGifThreads, DamagedAnimationsGiveTheOneThreadResult) {
  std::mt19937 rng(2024);
  for (std::uint32_t seed = 200; seed < 260; ++seed) {
    Bytes damaged = RandomAnimation(seed, 12);
    for (int e = 1 + static_cast<int>(rng() % 4); e > 0; --e)
      damaged[13 + rng() % (damaged.size() - 13)] = static_cast<std::uint8_t>(rng());
    ExpectSerialResult(damaged, "seed " + std::to_string(seed));
  }
}

// A raster of random codes that the decoder refuses: a chain longer than the
// table.
Bytes ChainPastTheTable() {
  std::mt19937 rng(5);
  for (;;) {
    Bytes raster = {2, 255};
    for (int i = 0; i < 255; ++i) raster.push_back(static_cast<std::uint8_t>(rng()));
    raster.push_back(0);
    giftest::Image probe(0, 0, 64, 64);
    probe.RasterBytes = raster;
    if (Read(giftest::File(64, 64, 2, {probe}), 1).Error.Kind == ErrorKind::BadRaster)
      return raster;
  }
}

TEST(ReadGifThreads, ARefusedRasterEndsTheFileAtItsFrame) {
  // Ten frames; the fifth's raster is refused (code size 10, or codes that
  // chain past the table) and comments and a loop count follow it: the frames
  // after it, its own comments after and that count are not given, however
  // far the reader has gone on.
  for (const Bytes& refused : {Bytes{10, 1, 0, 0}, ChainPastTheTable()}) {
    Bytes bytes = giftest::Header(16, 16, 2);
    std::size_t refusedAt = 0;
    for (int f = 0; f < 10; ++f) {
      const Bytes comment = {'!', 0xFE, 1, static_cast<std::uint8_t>('a' + f), 0};
      giftest::Append(bytes, comment);
      if (f == 6) {
        const Bytes loop = {'!', 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                            'E', '2',  '.', '0', 3,   1,   7,   0,   0};
        giftest::Append(bytes, loop);
      }
      giftest::Image image(0, 0, 16, 16);
      image.RasterBytes = f == 4 ? refused : giftest::LzwRaster(2, std::vector<int>(256, f % 4));
      if (f == 4) refusedAt = bytes.size() + 10;
      giftest::Append(bytes, giftest::ImageBlock(image));
    }
    bytes.push_back(';');
    for (unsigned threads : {1u, 2u, 8u}) {
      SCOPED_TRACE(threads);
      const mirpa::GifFile file = Read(bytes, threads);
      EXPECT_EQ(file.Error.Kind, ErrorKind::BadRaster);
      EXPECT_EQ(file.Error.Offset, refusedAt);
      EXPECT_EQ(file.Frames.size(), 5u);
      EXPECT_EQ(file.Comments, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
      EXPECT_FALSE(file.LoopCount);
    }
  }
}

// Each form of a read on several threads (ReadGif on the bytes, ReadGifFile
// on them written to a file) against ReadGif on one, at the full budget and
// at one that stops the file after a few frames; for frames larger than the
// walking thread decodes itself, too.
void ExpectSerialResultFromBytesAndFile(const Bytes& bytes, const std::string& what,
                                        std::initializer_list<unsigned> threadCounts = {2, 3, 8}) {
  SCOPED_TRACE(what);
  const testsupport::ScratchDir dir("read_gif_threads_test");
  const std::string path = dir.Path("large.gif");
  testsupport::WriteFileBytes(path, bytes);
  for (const mirpa::Limits& budget : {mirpa::Limits{}, mirpa::Limits{1u << 20, 90000, 6}}) {
    const mirpa::GifFile serial = Read(bytes, 1, budget);
    mirpa::ReadOptions options;
    options.Budget = budget;
    for (unsigned threads : threadCounts) {
      options.Threads = threads;
      EXPECT_EQ(testsupport::Differences(mirpa::ReadGif(bytes, options), serial), "")
          << "ReadGif on " << threads << " threads, budget of " << budget.Frames << " frames";
      EXPECT_EQ(testsupport::Differences(mirpa::ReadGifFile(path, options), serial), "")
          << "ReadGifFile on " << threads << " threads, budget of " << budget.Frames << " frames";
    }
  }
}

TEST(ReadGifThreads, TheCorpusFromAFileGivesTheOneThreadResult) {
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (entry.path().extension() == ".gif")
      ExpectSerialResultFromBytesAndFile(testsupport::ReadFileBytes(entry.path().string()),
                                         entry.path().filename().string(), {1, 2, 8});
}

TEST(ReadGifThreads, LargeFramesGiveTheOneThreadResult) {
  for (std::uint32_t seed = 1; seed <= 10; ++seed)
    ExpectSerialResultFromBytesAndFile(
        RandomAnimation(seed, 2 + static_cast<int>(seed % 9), 100, true),
        "seed " + std::to_string(seed), {1, 2, 3, 8});
}

TEST(ReadGifThreads, TruncatedAndDamagedLargeFramesGiveTheOneThreadResult) {
  const Bytes whole = RandomAnimation(103, 5, 20, true);
  const std::size_t step = whole.size() / 400 + 1;
  for (std::size_t cut = 0; cut < whole.size(); cut += step)
    ExpectSerialResultFromBytesAndFile(Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)),
                                       "cut at " + std::to_string(cut), {2, 8});
  std::mt19937 rng(77);
  for (std::uint32_t seed = 300; seed < 320; ++seed) {
    Bytes damaged = RandomAnimation(seed, 8, 100, true);
    for (int e = 1 + static_cast<int>(rng() % 4); e > 0; --e)
      damaged[13 + rng() % (damaged.size() - 13)] = static_cast<std::uint8_t>(rng());
    ExpectSerialResultFromBytesAndFile(damaged, "seed " + std::to_string(seed), {2, 8});
  }
}

TEST(ReadGifThreads, RastersTooLongToHoldGiveTheOneThreadResult) {
  // 200x200 frames whose rasters go on for 300,000 bytes past their pixels
  // (more than a reader's raster is held for a worker), between ordinary
  // ones; whole and cut inside the long part.
  Bytes bytes = giftest::Header(200, 200, 2);
  for (int f = 0; f < 6; ++f) {
    giftest::Image image(0, 0, 200, 200);
    image.RasterBytes = giftest::LzwRaster(2, std::vector<int>(40000, f % 4));
    if (f % 2 == 1) {
      image.RasterBytes.pop_back();  // the terminator, after the run-on part
      for (int b = 0; b < 1200; ++b) {
        image.RasterBytes.push_back(250);
        image.RasterBytes.insert(image.RasterBytes.end(), 250, static_cast<std::uint8_t>(b));
      }
      image.RasterBytes.push_back(0);
    }
    giftest::Append(bytes, giftest::ImageBlock(image));
  }
  bytes.push_back(';');
  ExpectSerialResultFromBytesAndFile(bytes, "whole");
  ExpectSerialResultFromBytesAndFile(Bytes(bytes.begin(), bytes.begin() + 500000), "cut", {2, 8});
}

// An animation of frames large enough for other threads to help with.
const Bytes& LargeAnimation() {
  static const Bytes bytes = RandomAnimation(9, 16, 200, true);
  return bytes;
}

TEST(ReadGifThreads, CallersAtOnceShareThePool) {
  // Eight callers at once, each on the threads it picks: the one-thread
  // result for each, on no more workers than the process has processors.
  const mirpa::GifFile serial = Read(LargeAnimation(), 1);
  std::vector<std::string> differences(8);
  std::vector<std::thread> callers;
  for (std::string& found : differences)
    callers.emplace_back([&found] {
      for (int i = 0; i < 3; ++i)
        found += testsupport::Differences(Read(LargeAnimation(), 0), Read(LargeAnimation(), 1));
    });
  for (std::thread& caller : callers) caller.join();
  for (const std::string& found : differences) EXPECT_EQ(found, "");
  EXPECT_EQ(testsupport::Differences(Read(LargeAnimation(), 0), serial), "");
  EXPECT_LE(mirpa::SharedPool().Workers(), mirpa::UsableProcessors());
}

TEST(ReadGifThreads, CallersOnThePoolsOwnWorkersEnd) {
  // More callers than the pool has workers, each running on one of them:
  // every worker is a caller, and none waits for a helper that cannot start.
  const mirpa::GifFile serial = Read(LargeAnimation(), 1);
  const unsigned count = 2 * mirpa::UsableProcessors() + 1;
  std::vector<mirpa::GifFile> read(count);
  std::vector<std::future<void>> done;
  for (mirpa::GifFile& into : read)
    done.push_back(mirpa::SharedPool().Submit(
        std::packaged_task<void()>([&into] { into = Read(LargeAnimation(), 0); })));
  for (auto& d : done) d.get();
  for (const mirpa::GifFile& file : read) EXPECT_EQ(testsupport::Differences(file, serial), "");
}

}  // namespace
