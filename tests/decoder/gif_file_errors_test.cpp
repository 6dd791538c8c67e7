// The whole-file reader on damaged and hostile streams: what it keeps, the
// error's kind and place, the limits, and many decoders at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gif_file_compare.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace {

using giftest::Bytes;
using giftest::Ramp;
using giftest::TwoFrames;
using mirpa::ErrorKind;

TEST(GifFileErrors, EveryTruncationKeepsTheFramesAndThePartBeforeTheCut) {
  const Bytes whole = TwoFrames();
  const mirpa::GifFile full = mirpa::ReadGif(whole);
  ASSERT_FALSE(full.Error) << full.Error.Message;
  ASSERT_EQ(full.Frames.size(), 2u);
  for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::span<const std::uint8_t> bytes(whole.data(), cut);
    const mirpa::GifFile file = mirpa::ReadGif(bytes);
    ASSERT_EQ(file.Error.Kind, ErrorKind::Truncated) << file.Error.Message;
    EXPECT_LE(file.Error.Offset, cut);
    ASSERT_LE(file.Frames.size(), 2u);
    for (std::size_t i = 0; i < file.Frames.size(); ++i) {
      const mirpa::Frame& frame = file.Frames[i];
      const mirpa::Frame& wholeFrame = full.Frames[i];
      // A frame is cut when the bytes end before its raster's terminator.
      const std::size_t rasterEnd = i == 0 ? full.Frames[1].Offset : whole.size() - 1;
      EXPECT_EQ(frame.Cut, cut < rasterEnd);
      if (!frame.Cut) {
        EXPECT_EQ(frame.Indices, wholeFrame.Indices);
        continue;
      }
      // The pixels given are the whole frame's; those not given are 0.
      EXPECT_LE(frame.Decoded, std::size_t{frame.Width} * frame.Height);
      for (std::uint32_t y = 0; y < frame.Height; ++y)
        for (std::uint32_t x = 0; x < frame.Width; ++x) {
          const std::size_t p = std::size_t{y} * frame.Width + x;
          EXPECT_EQ(frame.Indices[p], frame.IsDecoded(x, y) ? wholeFrame.Indices[p] : 0);
        }
    }
  }
  // Composed, a cut frame shows its decoded pixels over what was there.
  const auto fullCanvases = mirpa::ComposeAll(full);
  for (std::size_t cut = full.Frames[0].Offset + 11; cut + 1 < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    const mirpa::GifFile file = mirpa::ReadGif(std::span<const std::uint8_t>(whole.data(), cut));
    const auto canvases = mirpa::ComposeAll(file);
    ASSERT_EQ(canvases.size(), file.Frames.size());
    const mirpa::Frame& last = file.Frames.back();
    for (std::size_t i = 0; i + 1 < canvases.size(); ++i) EXPECT_EQ(canvases[i], fullCanvases[i]);
    const std::size_t n = canvases.size() - 1;
    for (std::uint32_t y = 0; y < full.Screen.Height; ++y)
      for (std::uint32_t x = 0; x < full.Screen.Width; ++x) {
        const std::size_t p = (std::size_t{y} * full.Screen.Width + x) * 4;
        const bool inside = x >= last.Left && x < last.Left + last.Width && y >= last.Top &&
                            y < last.Top + last.Height;
        const bool drawn = inside && last.IsDecoded(x - last.Left, y - last.Top);
        const std::uint8_t expected = drawn    ? fullCanvases[n][p + 3]
                                      : n == 0 ? 0
                                               : fullCanvases[n - 1][p + 3];
        ASSERT_EQ(canvases[n][p + 3], expected) << x << "," << y;
        if (drawn) {
          ASSERT_EQ(canvases[n][p], fullCanvases[n][p]);
        }
      }
  }

  // Cuts inside the second raster: its decoded part grows with the bytes.
  std::size_t last = 0;
  const std::size_t secondRaster = full.Frames[1].Offset + 10 + 24;  // after its local map
  for (std::size_t cut = secondRaster + 1; cut + 1 < whole.size(); ++cut) {
    const mirpa::GifFile file = mirpa::ReadGif(std::span<const std::uint8_t>(whole.data(), cut));
    ASSERT_EQ(file.Frames.size(), 2u);
    EXPECT_TRUE(file.Frames[1].Cut);
    EXPECT_GE(file.Frames[1].Decoded, last);
    last = file.Frames[1].Decoded;
  }
  EXPECT_GT(last, 0u);
}

// Short rasters (their end code before the image is full), plain and
// interlaced, after a larger frame: read into one reused Frame, each frame
// is ReadGif's, the pixels not given 0 and nothing left of the frame before.
TEST(GifFileErrors, ShortRastersInAReusedFrameGiveWhatReadGifGives) {
  giftest::Image large(0, 0, 12, 9);
  large.RasterBytes = giftest::LzwRaster(4, Ramp(12 * 9, 16));
  giftest::Image plain(1, 1, 9, 7);
  plain.RasterBytes = giftest::LzwRaster(4, std::vector<int>(20, 3));
  giftest::Image interlaced(0, 2, 10, 6, true);
  interlaced.RasterBytes = giftest::LzwRaster(4, std::vector<int>(25, 5));
  const Bytes bytes = giftest::File(16, 12, 4, {large, plain, large, interlaced});
  const mirpa::GifFile file = mirpa::ReadGif(bytes);
  ASSERT_FALSE(file.Error) << file.Error.Message;
  ASSERT_EQ(file.Frames.size(), 4u);
  EXPECT_EQ(file.Frames[1].Decoded, 20u);
  EXPECT_EQ(file.Frames[1].Indices, [] {
    std::vector<std::uint8_t> expected(9 * 7, 0);
    std::fill_n(expected.begin(), 20, 3);
    return expected;
  }());
  mirpa::Decoder decoder(bytes);
  ASSERT_TRUE(decoder.Open());
  mirpa::Frame reused;
  std::size_t n = 0;
  for (; decoder.NextFrame(reused); ++n) {
    ASSERT_LT(n, file.Frames.size());
    EXPECT_EQ(reused.Decoded, file.Frames[n].Decoded) << n;
    EXPECT_EQ(reused.Indices, file.Frames[n].Indices) << n;
  }
  EXPECT_EQ(n, file.Frames.size());
}

// Whatever a failing NextFrame leaves in the caller's frame (cut in its
// local map, before its raster, inside it), no pixel it calls decoded lies
// outside its indices.
TEST(GifFileErrors, AFrameLeftByAFailedReadCallsNoMissingPixelDecoded) {
  const Bytes whole = TwoFrames();
  for (std::size_t cut = 0; cut + 1 < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    mirpa::Decoder decoder(std::span<const std::uint8_t>(whole.data(), cut));
    if (!decoder.Open()) continue;
    mirpa::Frame frame;
    while (decoder.NextFrame(frame)) {
    }
    for (std::uint32_t y = 0; y < frame.Height; ++y) {
      if (frame.DecodedInRow(y) > 0) {
        ASSERT_LE(std::size_t{y} * frame.Width + frame.DecodedInRow(y), frame.Indices.size());
      }
    }
  }
}

TEST(GifFileErrors, KindAndOffsetOfEachDamage) {
  const Bytes good = TwoFrames();
  const std::size_t secondImage = mirpa::ReadGif(good).Frames[1].Offset;
  struct Case {
    const char* name;
    Bytes bytes;
    ErrorKind kind;
    std::size_t offset;
    std::size_t frames;
  };
  Bytes otherVersion = good;
  otherVersion[4] = '8';
  Bytes strayByte = good;
  strayByte.insert(strayByte.begin() + static_cast<std::ptrdiff_t>(secondImage), 0x00);
  Bytes badCodeSize = good;
  badCodeSize[secondImage + 10 + 24] = 12;  // after the descriptor and the 8-colour local map
  std::vector<Case> cases = {
      {"not a GIF", {'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, ErrorKind::NotAGif, 0, 0},
      {"another version", otherVersion, ErrorKind::NotAGif, 0, 0},
      {"a byte that starts no block", strayByte, ErrorKind::BadBlock, secondImage, 1},
      {"code size 12", badCodeSize, ErrorKind::BadRaster, secondImage + 34, 2},
      {"no trailer", Bytes(good.begin(), good.end() - 1), ErrorKind::Truncated, good.size() - 1, 2},
  };
  for (const char* name : {"code_size_1.gif", "code_size_10.gif", "prefix_cycle.gif"}) {
    const Bytes bytes = testsupport::ReadFileBytes(std::string(REGRESSIONS_DIR) + "/" + name);
    const mirpa::GifFile file = mirpa::ReadGif(bytes);
    EXPECT_EQ(file.Error.Kind, ErrorKind::BadRaster) << name;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mirpa::GifFile file = mirpa::ReadGif(c.bytes);
    EXPECT_EQ(file.Error.Kind, c.kind) << file.Error.Message;
    EXPECT_EQ(file.Error.Offset, c.offset);
    EXPECT_EQ(file.Frames.size(), c.frames);
    EXPECT_FALSE(file.Error.Message.empty());
  }
  // The names follow the kinds, first to last.
  EXPECT_EQ(mirpa::ErrorKindName(ErrorKind::None), "none");
  EXPECT_EQ(mirpa::ErrorKindName(ErrorKind::BadRaster), "bad raster");
  EXPECT_EQ(mirpa::ErrorKindName(ErrorKind::Unreadable), "unreadable");

  // Only GIF87a when the caller asks for it.
  mirpa::ReadOptions only87;
  only87.Versions = {true, false};
  Bytes gif89 = good;
  gif89[4] = '9';
  EXPECT_FALSE(mirpa::ReadGif(gif89).Error);
  EXPECT_EQ(mirpa::ReadGif(gif89, only87).Error.Kind, ErrorKind::NotAGif);
}

TEST(GifFileLimits, HostileSizesAreRefusedBeforeMemoryIsSpent) {
  // A screen of 65535 x 65535: 4 GiB of indices, 16 GiB composed.
  Bytes huge = giftest::Header(65535, 65535, 1);
  huge.push_back(';');
  const mirpa::GifFile hugeScreen = mirpa::ReadGif(huge);
  EXPECT_EQ(hugeScreen.Error.Kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(hugeScreen.Error.Offset, 6u);

  // A 65535 x 65535 frame on a small screen.
  Bytes hugeFrame = giftest::Header(4, 4, 1);
  giftest::Append(hugeFrame, giftest::ImageHead(0, 0, 65535, 65535, false));
  giftest::Append(hugeFrame, giftest::Raster(2, std::vector<int>{1}));
  hugeFrame.push_back(';');
  const mirpa::GifFile big = mirpa::ReadGif(hugeFrame);
  EXPECT_EQ(big.Error.Kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(big.Error.Offset, 13u + 6u);

  // 100,000 frames of one pixel.
  Bytes many = giftest::Header(4, 4, 1);
  Bytes tiny = giftest::ImageHead(1, 1, 1, 1, false);
  giftest::Append(tiny, giftest::Raster(2, std::vector<int>{1}));
  for (int i = 0; i < 100000; ++i) giftest::Append(many, tiny);
  many.push_back(';');
  const mirpa::GifFile manyFrames = mirpa::ReadGif(many);
  EXPECT_EQ(manyFrames.Error.Kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(manyFrames.Frames.size(), mirpa::Limits{}.Frames);

  // A caller's own budget: frames, pixels of a frame, pixels in all.
  const Bytes two = TwoFrames();
  struct Budget {
    mirpa::Limits limits;
    std::size_t frames;
  };
  for (const Budget& b : {Budget{{1u << 20, 1u << 20, 1}, 1}, Budget{{100, 1u << 20, 9}, 0},
                          Budget{{1u << 20, 108 + 98, 9}, 1}, Budget{{1u << 20, 108 + 99, 9}, 2}}) {
    mirpa::ReadOptions options;
    options.Budget = b.limits;
    const mirpa::GifFile file = mirpa::ReadGif(two, options);
    EXPECT_EQ(file.Frames.size(), b.frames);
    EXPECT_EQ(file.Error.Kind, b.frames == 2 ? ErrorKind::None : ErrorKind::LimitExceeded);
  }
  // Composing all frames counts a canvas per frame.
  mirpa::DecodeError error;
  const mirpa::GifFile file = mirpa::ReadGif(two);
  EXPECT_TRUE(mirpa::ComposeAll(file, {1u << 20, 16 * 12 * 2 - 1, 9}, &error).empty());
  EXPECT_EQ(error.Kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(mirpa::ComposeAll(file, {1u << 20, 16 * 12 * 2, 9}).size(), 2u);
}

// A comment of `size` bytes in sub-blocks of 255 and the rest; its text.
Bytes CommentBlock(std::size_t size) {
  Bytes out = {'!', 0xFE};
  for (std::size_t at = 0; at < size; at += 255) {
    const std::size_t n = std::min<std::size_t>(255, size - at);
    out.push_back(static_cast<std::uint8_t>(n));
    for (std::size_t i = at; i < at + n; ++i)
      out.push_back(static_cast<std::uint8_t>('a' + i % 26));
  }
  out.push_back(0);
  return out;
}

std::string CommentText(std::size_t size) {
  std::string text;
  for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
  return text;
}

// A reader that gives `bytes`, which the caller keeps, in pieces of `piece`.
mirpa::StreamReader InPieces(const Bytes& bytes, std::size_t piece) {
  return [&bytes, piece, given = std::size_t{0}](std::span<std::uint8_t> into) mutable {
    const std::size_t n = std::min({piece, into.size(), bytes.size() - given});
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(given), n, into.begin());
    given += n;
    return n;
  };
}

// Every form of a whole-file read, each by its name: ReadGif on one and on
// several threads, a Decoder on the bytes and on readers of several piece
// sizes, ReadGifFile and OpenGifFile on the bytes written to a file.
std::vector<std::pair<std::string, mirpa::GifFile>> ReadInEveryForm(const Bytes& bytes,
                                                                    mirpa::ReadOptions options) {
  std::vector<std::pair<std::string, mirpa::GifFile>> reads;
  for (unsigned threads : {1u, 2u, 8u}) {
    options.Threads = threads;
    reads.emplace_back("ReadGif on " + std::to_string(threads), mirpa::ReadGif(bytes, options));
  }
  mirpa::Decoder inMemory(bytes, options);
  reads.emplace_back("Decoder on the bytes", mirpa::ReadGif(inMemory));
  for (std::size_t piece : {1u, 7u, 300u, 20000u}) {
    mirpa::Decoder streamed(InPieces(bytes, piece), options);
    reads.emplace_back("Decoder on pieces of " + std::to_string(piece), mirpa::ReadGif(streamed));
  }
  const testsupport::ScratchDir dir("gif_file_errors_test");
  const std::string path = dir.Path("comments.gif");
  testsupport::WriteFileBytes(path, bytes);
  reads.emplace_back("ReadGifFile", mirpa::ReadGifFile(path, options));
  mirpa::Decoder opened = mirpa::OpenGifFile(path, options);
  reads.emplace_back("OpenGifFile", mirpa::ReadGif(opened));
  return reads;
}

constexpr int AFrame = -1;  // in a layout: a frame, else a comment of that many bytes

struct CommentCase {
  const char* name;
  std::vector<int> layout;
  std::uint64_t bound;
  ErrorKind kind;
  std::size_t errorAt;            // the layout's entry where the decode ends
  std::vector<std::size_t> kept;  // the comments' sizes
  std::size_t frames;
};

// Each case's layout read in every form and composed in one call, with the
// bound under test set by `bound`: the comments kept, the frames, and the
// error, `refused` at the entry where the decode ends.
template <class SetBound>
void ExpectCommentCases(const std::vector<CommentCase>& cases, SetBound bound,
                        const std::string& refused) {
  giftest::Image dot(1, 1, 2, 1);
  dot.RasterBytes = giftest::LzwRaster(2, {1, 0});
  for (const CommentCase& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = giftest::Header(4, 4, 1);
    std::vector<std::size_t> offsets;
    for (int entry : c.layout) {
      offsets.push_back(bytes.size());
      giftest::Append(bytes, entry == AFrame ? giftest::ImageBlock(dot)
                                             : CommentBlock(static_cast<std::size_t>(entry)));
    }
    bytes.push_back(';');
    mirpa::ReadOptions options;
    bound(options.Budget, c.bound);
    std::vector<std::string> kept;
    for (std::size_t size : c.kept) kept.push_back(CommentText(size));
    const auto reads = ReadInEveryForm(bytes, options);
    for (const auto& [form, file] : reads) {
      SCOPED_TRACE(form);
      EXPECT_EQ(file.Error.Kind, c.kind) << file.Error.Message;
      EXPECT_EQ(file.Comments, kept);
      EXPECT_EQ(file.Frames.size(), c.frames);
      EXPECT_EQ(testsupport::Differences(file, reads.front().second), "");
    }
    const mirpa::DecodeError& error = reads.front().second.Error;
    if (c.kind == ErrorKind::LimitExceeded) {
      EXPECT_EQ(error.Offset, offsets[c.errorAt]);
      EXPECT_EQ(error.Message, refused);
    }
    // Composed in one call, the same frames and the same end.
    for (bool streamed : {false, true}) {
      mirpa::Decoder decoder =
          streamed ? mirpa::Decoder(InPieces(bytes, 300), options) : mirpa::Decoder(bytes, options);
      const mirpa::ComposedGif composed = mirpa::ComposeGif(decoder);
      EXPECT_EQ(composed.Frames(), c.frames) << streamed;
      EXPECT_EQ(composed.Error.Kind, error.Kind) << streamed;
      EXPECT_EQ(composed.Error.Offset, error.Offset) << streamed;
      EXPECT_EQ(composed.Error.Message, error.Message) << streamed;
    }
  }
}

constexpr ErrorKind Kept = ErrorKind::None, Refused = ErrorKind::LimitExceeded;

TEST(GifFileLimits, CommentsAreKeptWithinTheirBoundAndRefusedPastIt) {
  const std::vector<CommentCase> cases = {
      {"the bound met exactly", {300, AFrame}, 300, Kept, 0, {300}, 1},
      {"one byte over", {301, AFrame}, 300, Refused, 0, {}, 0},
      {"two met exactly", {200, AFrame, 100}, 300, Kept, 0, {200, 100}, 1},
      {"over in the second", {200, AFrame, 101, AFrame}, 300, Refused, 2, {200}, 1},
      {"after some frames", {AFrame, AFrame, AFrame, 10, AFrame}, 9, Refused, 3, {}, 3},
      {"a zero bound and empty comments", {0, AFrame, 0}, 0, Kept, 0, {0, 0}, 1},
      {"a zero bound", {AFrame, 0, 1, AFrame}, 0, Refused, 2, {0}, 1},
  };
  ExpectCommentCases(
      cases, [](mirpa::Limits& budget, std::uint64_t bound) { budget.CommentBytes = bound; },
      "the comments have more bytes than the limit allows");
}

// Empty comments cost a string each: they are bounded by their number too.
TEST(GifFileLimits, CommentsAreCountedAndRefusedPastTheirNumber) {
  const std::vector<CommentCase> cases = {
      {"the number met exactly", {0, AFrame, 5}, 2, Kept, 0, {0, 5}, 1},
      {"one empty one over", {0, 0, AFrame}, 1, Refused, 1, {0}, 0},
      {"after some frames", {AFrame, 3, AFrame, 0, AFrame}, 1, Refused, 3, {3}, 2},
      {"none allowed", {AFrame, 600, AFrame}, 0, Refused, 1, {}, 1},
  };
  ExpectCommentCases(
      cases,
      [](mirpa::Limits& budget, std::uint64_t bound) {
        budget.Comments = static_cast<std::uint32_t>(bound);
      },
      "more comments than the limit allows");
  // At the defaults, a file of empty comments past their number.
  Bytes empties = giftest::Header(4, 4, 1);
  const std::size_t most = mirpa::Limits{}.Comments;
  for (std::size_t i = 0; i <= most; ++i) giftest::Append(empties, CommentBlock(0));
  empties.push_back(';');
  const mirpa::GifFile many = mirpa::ReadGif(empties);
  EXPECT_EQ(many.Error.Kind, ErrorKind::LimitExceeded);
  EXPECT_EQ(many.Error.Offset, empties.size() - 4);
  EXPECT_EQ(many.Comments.size(), most);
  // One past the number cut inside its first sub-block, or before its
  // terminator, ends as cut.
  Bytes bytes = giftest::Header(4, 4, 1);
  giftest::Append(bytes, CommentBlock(0));
  for (const std::size_t size : {std::size_t{0}, std::size_t{40}}) {
    Bytes cut = bytes;
    giftest::Append(cut, CommentBlock(size));
    cut.resize(bytes.size() + 2 + size / 2);
    mirpa::ReadOptions options;
    options.Budget.Comments = 1;
    for (const auto& [form, file] : ReadInEveryForm(cut, options)) {
      SCOPED_TRACE(form + ", " + std::to_string(size));
      EXPECT_EQ(file.Error.Kind, ErrorKind::Truncated) << file.Error.Message;
      EXPECT_EQ(file.Error.Offset, bytes.size());
      EXPECT_EQ(file.Comments, std::vector<std::string>{""});
    }
  }
}

// The other blocks are kept in their places, bounded by their bytes
// (comments' text apart, which CommentBytes bounds) and by the number of
// blocks, comments' places included. Layout: 'f' a frame, 'c' an empty
// comment, 'b' a block of 10 data bytes (12 kept), 'B' one of 300 (303).
TEST(GifFileLimits, KeptBlocksAreBoundedByTheirBytesAndTheirNumber) {
  struct Case {
    const char* name;
    std::string layout;
    std::uint64_t bytes;
    std::uint32_t blocks;
    ErrorKind kind;
    std::size_t errorAt;  // the layout's entry where the decode ends
    std::string message;
  };
  const std::string tooMany = "more extension blocks than the limit allows";
  const std::string tooLarge = "the extension blocks have more bytes than the limit allows";
  const std::vector<Case> cases = {
      {"the bytes met exactly", "bfb", 24, 9, Kept, 0, ""},
      {"one byte over", "bfb", 23, 9, Refused, 2, tooLarge},
      {"a large block over", "fBf", 302, 9, Refused, 1, tooLarge},
      {"comments' text not counted", "cbf", 12, 9, Kept, 0, ""},
      {"the number met exactly", "bcf", 99, 2, Kept, 0, ""},
      {"one past the number", "bcbf", 99, 2, Refused, 2, tooMany},
      {"comments' places counted", "fccf", 99, 1, Refused, 2, tooMany},
  };
  giftest::Image dot(1, 1, 2, 1);
  dot.RasterBytes = giftest::LzwRaster(2, {1, 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = giftest::Header(4, 4, 1);
    std::vector<std::size_t> offsets;
    for (char entry : c.layout) {
      offsets.push_back(bytes.size());
      Bytes block = entry == 'f'   ? giftest::ImageBlock(dot)
                    : entry == 'c' ? CommentBlock(0)
                                   : CommentBlock(entry == 'b' ? 10 : 300);
      if (entry == 'b' || entry == 'B') block[1] = 0x99;
      giftest::Append(bytes, block);
    }
    bytes.push_back(';');
    mirpa::ReadOptions options;
    options.Budget.ExtensionBytes = c.bytes;
    options.Budget.Extensions = c.blocks;
    const auto reads = ReadInEveryForm(bytes, options);
    for (const auto& [form, file] : reads) {
      SCOPED_TRACE(form);
      EXPECT_EQ(file.Error.Kind, c.kind) << file.Error.Message;
      EXPECT_EQ(testsupport::Differences(file, reads.front().second), "");
    }
    const mirpa::GifFile& file = reads.front().second;
    const std::size_t end = c.kind == Kept ? c.layout.size() : c.errorAt;
    std::size_t frames = 0, kept = 0;
    for (std::size_t i = 0; i < end; ++i) (c.layout[i] == 'f' ? frames : kept) += 1;
    std::size_t held = file.Trailing.size();
    for (const mirpa::Frame& frame : file.Frames) held += frame.Extensions.size();
    EXPECT_EQ(file.Frames.size(), frames);
    EXPECT_EQ(held, kept);
    if (c.kind == Refused) {
      EXPECT_EQ(file.Error.Offset, offsets[c.errorAt]);
      EXPECT_EQ(file.Error.Message, c.message);
    }
  }
}

// A comment cut inside the sub-block that would go past the bound ends as
// cut, keeping the whole sub-blocks before it, as it does within the bound.
TEST(GifFileLimits, ACommentCutPastItsBoundEndsAsCut) {
  Bytes bytes = giftest::Header(4, 4, 1);
  giftest::Append(bytes, CommentBlock(600));
  bytes.resize(19 + 2 + 256 + 1 + 100);  // 100 bytes into the second sub-block
  for (std::uint64_t bound : {std::uint64_t{300}, std::uint64_t{1} << 20}) {
    SCOPED_TRACE(bound);
    mirpa::ReadOptions options;
    options.Budget.CommentBytes = bound;
    for (const auto& [form, file] : ReadInEveryForm(bytes, options)) {
      SCOPED_TRACE(form);
      EXPECT_EQ(file.Error.Kind, ErrorKind::Truncated) << file.Error.Message;
      EXPECT_EQ(file.Error.Offset, 19u);
      EXPECT_EQ(file.Comments, std::vector{CommentText(255)});
    }
  }
}

// A reader that serves a comment without end: the decode ends at the bound,
// having asked the reader for little more than the bound's bytes.
TEST(GifFileLimits, AnEndlessCommentEndsAtItsBound) {
  for (const std::uint64_t bound : {std::uint64_t{100000}, mirpa::Limits{}.CommentBytes}) {
    SCOPED_TRACE(bound);
    Bytes head = giftest::Header(4, 4, 1);
    head.insert(head.end(), {'!', 0xFE});
    // Past 4 times the bound the reader fails, so that a decode without a
    // bound ends rather than running out of memory.
    const std::uint64_t patience = 4 * bound;
    auto given = std::make_shared<std::uint64_t>(0);
    auto endless = [head, given, patience](std::span<std::uint8_t> into) {
      if (*given > patience) return mirpa::ReadFailed;
      for (std::uint8_t& byte : into) {
        const std::uint64_t at = (*given)++;
        byte = at < head.size() ? head[at] : (at - head.size()) % 256 == 0 ? 255 : 'x';
      }
      return into.size();
    };
    mirpa::ReadOptions options;
    options.Budget.CommentBytes = bound;
    mirpa::Decoder decoder(endless, options);
    const mirpa::GifFile file = mirpa::ReadGif(decoder);
    EXPECT_EQ(file.Error.Kind, ErrorKind::LimitExceeded) << file.Error.Message;
    EXPECT_EQ(file.Error.Offset, 19u);
    EXPECT_TRUE(file.Comments.empty());
    // The bound's bytes, their sub-blocks' lengths, the one past it and a
    // window of the reader's.
    EXPECT_LE(*given, bound + bound / 255 + 256 + 16 * 1024 + head.size());
    *given = 0;
    mirpa::Decoder composing(endless, options);
    EXPECT_EQ(mirpa::ComposeGif(composing).Error.Kind, ErrorKind::LimitExceeded);
    EXPECT_LE(*given, bound + bound / 255 + 256 + 16 * 1024 + head.size());
  }
}

TEST(GifFileLimits, ARasterThatRunsOnEndsAtItsImageAndItsTailIsSkipped) {
  // A 2 x 2 image whose raster holds 200,000 pixels, then a second image.
  giftest::Image runOn(0, 0, 2, 2);
  runOn.RasterBytes = giftest::LzwRaster(2, Ramp(200000, 4));
  giftest::Image next(1, 1, 3, 1);
  next.RasterBytes = giftest::LzwRaster(2, {3, 2, 1});
  const mirpa::GifFile file = mirpa::ReadGif(giftest::File(4, 4, 2, {runOn, next}));
  ASSERT_FALSE(file.Error) << file.Error.Message;
  ASSERT_EQ(file.Frames.size(), 2u);
  EXPECT_EQ(file.Frames[0].Decoded, 4u);
  EXPECT_EQ(file.Frames[0].Indices, (std::vector<std::uint8_t>{0, 3, 2, 1}));
  EXPECT_EQ(file.Frames[1].Indices, (std::vector<std::uint8_t>{3, 2, 1}));
}

std::vector<Bytes> CorpusBytes() {
  std::vector<Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (entry.path().extension() == ".gif")
      files.push_back(testsupport::ReadFileBytes(entry.path().string()));
  files.push_back(TwoFrames());
  return files;
}

// Everything a decode gives, in one comparable value.
std::vector<std::vector<std::uint8_t>> Decoded(const Bytes& bytes) {
  const mirpa::GifFile file = mirpa::ReadGif(bytes);
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& frame : file.Frames) out.push_back(frame.Indices);
  for (const auto& canvas : mirpa::ComposeAll(file)) out.push_back(canvas);
  out.push_back({static_cast<std::uint8_t>(file.Error.Kind)});
  return out;
}

TEST(GifFileThreads, ManyDecodersAtOnceGiveWhatOneAtATimeGives) {
  const std::vector<Bytes> files = CorpusBytes();
  std::vector<std::vector<std::vector<std::uint8_t>>> serial;
  for (const Bytes& bytes : files) serial.push_back(Decoded(bytes));

  // Interleaved on one thread: a frame of each decoder in turn.
  std::vector<mirpa::Decoder> decoders;
  for (const Bytes& bytes : files) decoders.emplace_back(bytes);
  std::vector<std::vector<std::vector<std::uint8_t>>> interleaved(files.size());
  std::vector<bool> open(files.size());
  for (std::size_t i = 0; i < files.size(); ++i) open[i] = decoders[i].Open();
  for (bool any = true; any;) {
    any = false;
    for (std::size_t i = 0; i < files.size(); ++i) {
      mirpa::Frame frame;
      if (open[i] && decoders[i].NextFrame(frame)) {
        interleaved[i].push_back(frame.Indices);
        any = true;
      } else {
        open[i] = false;
      }
    }
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::size_t frames = interleaved[i].size();
    EXPECT_EQ(interleaved[i], std::vector(serial[i].begin(),
                                          serial[i].begin() + static_cast<std::ptrdiff_t>(frames)));
  }

  // On eight threads, each decoding every file several times.
  std::vector<int> mismatches(8, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      for (int round = 0; round < 4; ++round)
        for (std::size_t i = 0; i < files.size(); ++i)
          if (Decoded(files[(i + static_cast<std::size_t>(t)) % files.size()]) !=
              serial[(i + static_cast<std::size_t>(t)) % files.size()])
            ++mismatches[static_cast<std::size_t>(t)];
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(8, 0));
}

}  // namespace
