// The Decoder on a stream: whatever pieces a reader gives the bytes in, the
// result is the span form's, for whole, cut, damaged and hostile files; a
// reader's failure ends the decode where it happened; a file is read
// through its path without being held whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gif_file_compare.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace {

using giftest::Bytes;
using mirpa::ErrorKind;

// How a reader fails once it has given its bytes up to a point.
enum class Failure { None, Returns, Throws };

// Gives `bytes` in pieces of the sizes in `chunks`, one after the other and
// round again; with a failure, fails every call after `failAt` bytes. It
// counts the calls made once it has ended or failed.
struct PieceReader {
  std::shared_ptr<const Bytes> Source;
  std::vector<std::size_t> Chunks;
  Failure Fails = Failure::None;
  std::size_t FailAt = 0;
  std::shared_ptr<std::size_t> Given = std::make_shared<std::size_t>(0);
  std::shared_ptr<std::size_t> CallsAtTheEnd = std::make_shared<std::size_t>(0);
  std::size_t Call = 0;

  std::size_t operator()(std::span<std::uint8_t> into) {
    std::size_t& given = *Given;
    const std::size_t end =
        Fails == Failure::None ? Source->size() : std::min(FailAt, Source->size());
    if (given >= end) ++*CallsAtTheEnd;
    if (given >= end && Fails == Failure::Returns) return mirpa::ReadFailed;
    if (given >= end && Fails == Failure::Throws) throw std::runtime_error("the disk went away");
    const std::size_t n = std::min({Chunks[Call++ % Chunks.size()], into.size(), end - given});
    std::copy_n(Source->begin() + static_cast<std::ptrdiff_t>(given), n, into.begin());
    given += n;
    return n;
  }
};

mirpa::GifFile ReadStreamed(const Bytes& bytes, std::vector<std::size_t> chunks,
                            const mirpa::ReadOptions& options = {}) {
  const PieceReader reader{std::make_shared<const Bytes>(bytes), std::move(chunks)};
  mirpa::Decoder decoder(reader, options);
  mirpa::GifFile file = mirpa::ReadGif(decoder);
  // A reader that has said the stream ended is not asked again.
  EXPECT_LE(*reader.CallsAtTheEnd, 1u);
  return file;
}

mirpa::GifFile ReadInMemory(std::span<const std::uint8_t> bytes, mirpa::ReadOptions options = {}) {
  options.Threads = 1;
  return mirpa::ReadGif(bytes, options);
}

const std::vector<std::vector<std::size_t>>& ChunkSizes() {
  static const std::vector<std::vector<std::size_t>> sizes = {{1}, {7}, {4096}, {3, 250, 1, 60000}};
  return sizes;
}

std::vector<Bytes> AllTestFiles() {
  std::vector<Bytes> files;
  for (const auto& path : giftest::CorpusFiles()) files.push_back(testsupport::ReadFileBytes(path));
  for (const auto& [name, path] : giftest::ToolAnimations())
    files.push_back(testsupport::ReadFileBytes(path));
  files.push_back(giftest::TwoFrames());
  for (Bytes& hostile : giftest::HostileFiles()) files.push_back(std::move(hostile));
  return files;
}

TEST(GifStream, GivesTheSpanFormsResultOnEveryTestFileInAnyPieces) {
  for (const Bytes& bytes : AllTestFiles()) {
    const mirpa::GifFile expected = ReadInMemory(bytes);
    for (const auto& chunks : ChunkSizes()) {
      SCOPED_TRACE(testing::Message() << bytes.size() << " bytes in pieces of " << chunks[0]);
      EXPECT_EQ(testsupport::Differences(ReadStreamed(bytes, chunks), expected), "");
    }
  }
  // A caller's budget and versions are kept alike.
  mirpa::ReadOptions tight;
  tight.Budget = {1u << 20, 108 + 98, 9};
  tight.Versions = {true, false};
  const Bytes two = giftest::TwoFrames();
  Bytes gif87 = two;
  gif87[4] = '7';
  for (const Bytes& bytes : {two, gif87}) {
    const mirpa::GifFile expected = ReadInMemory(bytes, tight);
    EXPECT_NE(expected.Error.Kind, ErrorKind::None);
    EXPECT_EQ(testsupport::Differences(ReadStreamed(bytes, {5}, tight), expected), "");
  }
}

TEST(GifStream, CutAndDamagedFilesGiveTheSpanFormsResult) {
  std::vector<Bytes> files = {giftest::TwoFrames()};
  for (const auto& [name, path] : giftest::ToolAnimations())
    files.push_back(testsupport::ReadFileBytes(path));
  for (const char* name : {"prefix_cycle.gif", "code_size_1.gif"})
    files.push_back(testsupport::ReadFileBytes(std::string(REGRESSIONS_DIR) + "/" + name));
  for (const Bytes& whole : files) {
    // Every cut of a small file; of a large one, about 150 spread over it.
    const std::size_t step = std::max<std::size_t>(1, whole.size() / 150);
    for (std::size_t cut = 0; cut < whole.size(); cut += step) {
      SCOPED_TRACE(testing::Message() << "cut at " << cut << " of " << whole.size());
      const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut));
      const mirpa::GifFile expected = ReadInMemory(bytes);
      for (const auto& chunks : ChunkSizes())
        ASSERT_EQ(testsupport::Differences(ReadStreamed(bytes, chunks), expected), "");
    }
  }
  // Damaged copies: a few bytes set at random, read in random pieces.
  std::mt19937 random(20);
  for (int round = 0; round < 400; ++round) {
    Bytes bytes = files[static_cast<std::size_t>(round) % files.size()];
    for (int i = 0; i < 1 + round % 4; ++i)
      bytes[random() % bytes.size()] = static_cast<std::uint8_t>(random());
    std::vector<std::size_t> chunks;
    for (int i = 0; i < 8; ++i) chunks.push_back(1 + random() % 300);
    SCOPED_TRACE(round);
    ASSERT_EQ(testsupport::Differences(ReadStreamed(bytes, chunks), ReadInMemory(bytes)), "");
  }
}

TEST(GifStream, AFailingReaderEndsTheDecodeThereAsUnreadable) {
  const Bytes two = giftest::TwoFrames();
  const Bytes animation = testsupport::ReadFileBytes(giftest::ToolAnimations()[2].second);
  for (const Bytes* whole : {&two, &animation}) {
    const std::size_t step = std::max<std::size_t>(1, whole->size() / 120);
    for (std::size_t failAt = 0; failAt < whole->size(); failAt += step)
      for (const Failure failure : {Failure::Returns, Failure::Throws}) {
        SCOPED_TRACE(testing::Message() << "fails after " << failAt << " of " << whole->size());
        PieceReader reader{std::make_shared<const Bytes>(*whole), {7}, failure, failAt};
        mirpa::Decoder decoder(reader);
        mirpa::GifFile streamed = mirpa::ReadGif(decoder);
        EXPECT_EQ(*reader.CallsAtTheEnd, 1u);  // a failed reader is not asked again
        // What a file cut there gives, but unreadable where the reading failed.
        const mirpa::GifFile cut = ReadInMemory(std::span(whole->data(), failAt));
        ASSERT_EQ(cut.Error.Kind, ErrorKind::Truncated);
        EXPECT_EQ(streamed.Error.Kind, ErrorKind::Unreadable);
        EXPECT_EQ(streamed.Error.Offset, failAt);
        EXPECT_EQ(streamed.Error.Message,
                  failure == Failure::Throws ? "the disk went away" : "the stream's reader failed");
        streamed.Error = cut.Error;
        EXPECT_EQ(testsupport::Differences(streamed, cut), "");
      }
  }
  // A reader that claims more bytes than it was asked for fails the same way.
  mirpa::Decoder greedy([](std::span<std::uint8_t> into) { return into.size() + 1; });
  EXPECT_FALSE(greedy.Open());
  EXPECT_EQ(greedy.Error().Kind, ErrorKind::Unreadable);
  EXPECT_EQ(greedy.Error().Offset, 0u);
}

TEST(GifStream, FramesComeAsTheStreamIsReadNotAfterItIsWhole) {
  // 120 frames of 64 x 64, over 200 KB.
  std::vector<giftest::Image> images;
  for (int i = 0; i < 120; ++i) {
    giftest::Image image(0, 0, 64, 64, i % 3 == 0);
    image.RasterBytes = giftest::LzwRaster(8, giftest::Ramp(64 * 64 + i, 256), true);
    images.push_back(image);
  }
  const Bytes bytes = giftest::File(64, 64, 8, images);
  ASSERT_GT(bytes.size(), 200000u);
  PieceReader reader{std::make_shared<const Bytes>(bytes), {100000}};
  const std::shared_ptr<std::size_t> given = reader.Given;
  mirpa::Decoder decoder(reader);
  ASSERT_TRUE(decoder.Open());
  mirpa::Frame frame;
  const mirpa::GifFile expected = ReadInMemory(bytes);
  for (std::size_t i = 0; decoder.NextFrame(frame); ++i) {
    ASSERT_LT(i, expected.Frames.size());
    EXPECT_EQ(frame.Indices, expected.Frames[i].Indices);
    // The stream has been read up to this frame and a window beyond.
    const std::size_t end =
        i + 1 < expected.Frames.size() ? expected.Frames[i + 1].Offset : bytes.size();
    EXPECT_LE(*given, end + 16 * 1024);
  }
  EXPECT_FALSE(decoder.Error()) << decoder.Error().Message;
  EXPECT_EQ(decoder.FramesRead(), 120u);
}

TEST(GifStream, AFileIsReadThroughItsPath) {
  for (const auto& [name, path] : giftest::ToolAnimations()) {
    SCOPED_TRACE(name);
    mirpa::Decoder decoder = mirpa::OpenGifFile(path);
    EXPECT_EQ(testsupport::Differences(mirpa::ReadGif(decoder), mirpa::ReadGifFile(path)), "");
  }
  // One that is not there, and one that cannot be read (a directory), which
  // ReadGifFile also reports as unreadable.
  const testsupport::ScratchDir dir("gif_stream_test");
  const std::string missing = dir.Path("missing.gif");
  for (const auto& [path, message] : {std::pair{missing, "cannot open " + missing},
                                      std::pair{dir.Path(), "cannot read " + dir.Path()}}) {
    mirpa::Decoder decoder = mirpa::OpenGifFile(path);
    EXPECT_FALSE(decoder.Open());
    EXPECT_EQ(decoder.Error().Kind, ErrorKind::Unreadable);
    EXPECT_EQ(decoder.Error().Message, message);
    EXPECT_EQ(decoder.Error().Offset, 0u);
    mirpa::Frame frame;
    EXPECT_FALSE(decoder.NextFrame(frame));
    const mirpa::GifFile whole = mirpa::ReadGifFile(path);
    EXPECT_EQ(whole.Error.Kind, ErrorKind::Unreadable);
    EXPECT_EQ(whole.Error.Message, "cannot read " + path);
  }
}

}  // namespace
