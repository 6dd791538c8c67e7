// ReadGif on several threads against ReadGif on one: the same file, frame for
// frame and field for field, errors, comments and loop count included, over
// the regression corpus, every truncation of two animations, random
// animations written by our writer and damaged ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gif_file_compare.h"
#include "tests/support/giflib_io.h"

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
// comments between them and a loop count.
Bytes RandomAnimation(std::uint32_t seed, int frames, unsigned side = 40) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> out;
  tolve::GifWriter writer(out);
  mirpa::LogicalScreen screen;
  screen.Width = static_cast<std::uint16_t>(4 + rng() % side);
  screen.Height = static_cast<std::uint16_t>(4 + rng() % side);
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
    frame.Width = static_cast<std::uint16_t>(1 + rng() % screen.Width);
    frame.Height = static_cast<std::uint16_t>(1 + rng() % screen.Height);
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

}  // namespace
