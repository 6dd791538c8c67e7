// The LZW raster decoder on hand-made code sequences.
#include <gtest/gtest.h>

#include <string>

#include "gif/decoder.h"
#include "gif/stream/decoder_internal.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Codes = std::vector<std::pair<int, int>>;  // code, width
using Pixels = std::vector<std::uint16_t>;

struct RasterRun {
  std::int16_t result;
  Pixels pixels;
  std::size_t consumed;
};

RasterRun Decode(const Bytes& raster, std::size_t maxPixels = 1 << 16) {
  Feed feed{raster};
  feed.MaxPixels = maxPixels;
  Install(feed);
  std::int16_t result = mirpa::DecodeRaster();
  return {result, feed.Pixels, feed.Reads};
}

// A GIF stream around one raster: 2^bits grey global map, one image.
Bytes WrapRaster(int width, int height, int bits, const Bytes& raster) {
  Bytes gif{'G', 'I', 'F', '8', '7', 'a'};
  auto word = [&](int v) {
    gif.push_back(static_cast<std::uint8_t>(v));
    gif.push_back(static_cast<std::uint8_t>(v >> 8));
  };
  word(width);
  word(height);
  gif.push_back(static_cast<std::uint8_t>(0x80 | ((bits - 1) << 4) | (bits - 1)));
  gif.push_back(0);
  gif.push_back(0);
  for (int i = 0; i < (1 << bits); ++i) gif.insert(gif.end(), 3, static_cast<std::uint8_t>(i));
  gif.push_back(',');
  word(0);
  word(0);
  word(width);
  word(height);
  gif.push_back(0);
  gif.insert(gif.end(), raster.begin(), raster.end());
  gif.push_back(';');
  return gif;
}

TEST(DecodeRaster, ShortCodeSequences) {
  struct Case {
    std::string name;
    std::uint8_t minCodeSize;
    Codes codes;
    Pixels pixels;
    std::int16_t result;
  };
  const Case cases[] = {
      {"code equal to FreeCode is the previous string plus its first pixel",
       8,
       {{256, 9}, {0, 9}, {258, 9}, {257, 9}},
       {0, 0, 0},
       0},
      {"entry 258 made by the second root",
       8,
       {{256, 9}, {0, 9}, {0, 9}, {258, 9}, {257, 9}},
       {0, 0, 0, 0},
       0},
      {"clear then end", 8, {{256, 9}, {257, 9}}, {}, 0},
      {"end at once", 8, {{257, 9}}, {}, 0},
      {"first code a root without a clear: no entry, as after a clear",
       8,
       {{5, 9}, {258, 9}, {257, 9}},
       {5, 5, 5},
       0},
      {"first code a root: the width grows when the entries after it reach 7",
       2,
       {{1, 3}, {2, 3}, {6, 3}, {5, 4}},
       {1, 2, 1, 2},
       0},
      {"clear codes before the first code are one clear",
       2,
       {{4, 3}, {4, 3}, {3, 3}, {6, 3}, {5, 3}},
       {3, 3, 3},
       0},
      {"four colours, width grows after entry 7",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {6, 3}, {5, 4}},
       {1, 2, 1, 2},
       0},
      {"clear in the middle restarts the width",
       2,
       {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {3, 3}, {7, 3}, {5, 3}},
       {1, 2, 3, 3, 3, 3},
       0},
      {"root above 255: full value after a clear, low 8 bits elsewhere",
       9,
       {{512, 10}, {300, 10}, {300, 10}, {513, 10}},
       {300, 300 & 0xFF},
       0},
      {"non-root after a clear is emitted as it is",
       8,
       {{256, 9}, {400, 9}, {258, 9}, {257, 9}},
       {400, 0, 0, 400 & 0xFF},
       0},
      {"a run of clear codes is one clear",
       2,
       {{4, 3}, {4, 3}, {4, 3}, {1, 3}, {1, 3}, {5, 3}},
       {1, 1},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RasterRun run = Decode(PackRaster(c.minCodeSize, c.codes));
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(run.pixels, c.pixels);
  }
}

TEST(DecodeRaster, AgreesWithGiflibOnRepeatedClearCodes) {
  // A legal stream: clear codes back to back, also in the middle.
  Bytes raster = PackRaster(2, {{4, 3}, {4, 3}, {1, 3}, {2, 3}, {4, 3}, {4, 3}, {3, 3}, {5, 3}});
  auto reference = testsupport::DecodeWithGiflib(WrapRaster(3, 1, 2, raster));
  ASSERT_TRUE(reference.has_value());
  ASSERT_EQ(reference->Images.size(), 1u);
  EXPECT_EQ(reference->Images[0].Pixels, Bytes({1, 2, 3}));
  EXPECT_EQ(Decode(raster).pixels, Pixels({1, 2, 3}));
}

TEST(DecodeRaster, MinimumCodeSizeOutsideTwoToNine) {
  for (std::uint8_t size : {0, 1, 10, 11, 12, 255}) {
    RasterRun run = Decode({size, 2, 0xFF, 0xFF, 0});
    EXPECT_EQ(run.result, -1) << int(size);
    EXPECT_TRUE(run.pixels.empty()) << int(size);
    EXPECT_EQ(run.consumed, 1u) << int(size);
  }
}

TEST(DecodeRaster, StartValuesPerMinimumCodeSize) {
  struct Case {
    std::uint8_t minCodeSize;
    std::uint16_t clear, end, firstFree, width;
  };
  for (const Case& c :
       {Case{2, 4, 5, 6, 3}, Case{8, 256, 257, 258, 9}, Case{9, 512, 513, 514, 10}}) {
    RasterRun run = Decode(PackRaster(c.minCodeSize, {{c.end, c.width}}));
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(mirpa::ClearCode, c.clear);
    EXPECT_EQ(mirpa::EndCode, c.end);
    EXPECT_EQ(mirpa::FirstFree, c.firstFree);
    EXPECT_EQ(mirpa::CodeSize, c.width);
  }
}

TEST(DecodeRaster, StopsRightAfterTheByteHoldingTheEndCode) {
  // clear, 1, end at 3 bits: 9 bits, two data bytes in a block of four.
  Bytes raster = PackRaster(2, {{4, 3}, {1, 3}, {5, 3}, {0, 8}, {0, 8}});
  ASSERT_EQ(raster[1], 4);
  RasterRun run = Decode(raster);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.pixels, Pixels({1}));
  EXPECT_EQ(run.consumed, 1u + 1u + 2u);
  // The two unread bytes of the block are still counted after the raster.
  EXPECT_EQ(mirpa::BlockLeft, 2);
}

// clear, then roots 0, 1, 2, ... (mod 256) at the width the table size
// asks for, then end: every code is one pixel, so the output is known.
Codes RootRun(int count, int minCodeSize, bool clearFirst, int* finalWidth = nullptr) {
  int clear = 1 << minCodeSize, width = minCodeSize + 1, freeCode = clear + 2;
  Codes codes;
  if (clearFirst) codes.emplace_back(clear, width);
  for (int i = 0; i < count; ++i) {
    codes.emplace_back(i % clear, width);
    // The first code of a table makes no entry, with or without a clear.
    if (i > 0 && freeCode < 4096) ++freeCode;
    if (freeCode >= (1 << width) && width < 12) ++width;
  }
  codes.emplace_back(clear + 1, width);
  if (finalWidth) *finalWidth = width;
  return codes;
}

TEST(DecodeRaster, WidthGrowsRightAfterEntry511) {
  // 255 roots after the clear make entries 258..511: the 256th is 10 bits.
  int width = 0;
  Codes codes = RootRun(255, 8, true, &width);
  EXPECT_EQ(width, 10);
  EXPECT_EQ(codes[255].second, 9);
  EXPECT_EQ(codes[256].second, 10);
  RasterRun run = Decode(PackRaster(8, codes));
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.pixels.size(), 255u);
  for (std::size_t i = 0; i < run.pixels.size(); ++i) EXPECT_EQ(run.pixels[i], i);
  EXPECT_EQ(mirpa::FreeCode, 512);
  EXPECT_EQ(mirpa::CodeSize, 10);

  // One root fewer: entry 511 not made, the end code is still 9 bits.
  codes = RootRun(254, 8, true, &width);
  EXPECT_EQ(width, 9);
  run = Decode(PackRaster(8, codes));
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.pixels.size(), 254u);
  EXPECT_EQ(mirpa::CodeSize, 9);
}

TEST(DecodeRaster, WidthTimingAgreesWithGiflib) {
  // With and without a clear code in front: the first code makes no entry
  // either way, so the widths grow at the same codes.
  for (bool clearFirst : {true, false}) {
    for (int minCodeSize : {2, 5, 8}) {
      for (int count : {1, 250, 700, 3000}) {
        Bytes raster = PackRaster(static_cast<std::uint8_t>(minCodeSize),
                                  RootRun(count, minCodeSize, clearFirst));
        auto reference = testsupport::DecodeWithGiflib(WrapRaster(count, 1, minCodeSize, raster));
        ASSERT_TRUE(reference.has_value());
        RasterRun run = Decode(raster);
        EXPECT_EQ(run.result, 0);
        EXPECT_EQ(Bytes(run.pixels.begin(), run.pixels.end()), reference->Images[0].Pixels)
            << clearFirst << " " << minCodeSize << " " << count;
      }
    }
  }
}

TEST(DecodeRaster, FullTableWithoutClearStaysAtTwelveBits) {
  // Minimum code size 2: entries 6..4095 are made by 4091 roots; then more
  // roots at 12 bits, code 4095 (the last entry) and an end code.
  Codes codes = RootRun(4091 + 20, 2, true);
  codes.pop_back();
  int roots = 4091 + 20;
  // Entry 4095 came from roots number 4089 and 4090 (counted from 0).
  codes.emplace_back(4095, 12);
  codes.emplace_back(5, 12);
  RasterRun run = Decode(PackRaster(2, codes));
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.pixels.size(), static_cast<std::size_t>(roots + 2));
  for (int i = 0; i < roots; ++i) ASSERT_EQ(run.pixels[i], i % 4) << i;
  EXPECT_EQ(run.pixels[roots], 4089 % 4);
  EXPECT_EQ(run.pixels[roots + 1], 4090 % 4);
  EXPECT_EQ(mirpa::FreeCode, 4096);
  EXPECT_EQ(mirpa::CodeSize, 12);
}

TEST(DecodeRaster, PrefixCycleEndsTheRasterWithMinusOne) {
  // clear, 0, then 7 (beyond FreeCode 6) makes entry 6 and OldCode 7; the
  // root 1 then makes entry 7 with Prefix 7: a chain that never ends.
  Bytes raster = PackRaster(2, {{4, 3}, {0, 3}, {7, 3}, {1, 3}, {7, 4}, {5, 4}});
  RasterRun run = Decode(raster);
  EXPECT_EQ(run.result, -1);
  EXPECT_EQ(run.pixels, Pixels({0, 0, 0, 1}));
  EXPECT_EQ(mirpa::Prefix[7], 7);
}

// Clear, root 0, then every entry of a one-colour table at minimum code size
// 2 in turn, each one pixel longer than the last (code 4095 is 4091 pixels),
// then code 4095 `repeats` times and the end code. Each code's bit end is
// noted in `ends`.
Codes LongestCodeRepeated(int repeats, std::vector<std::size_t>& ends) {
  Codes codes{{4, 3}, {0, 3}};
  int width = 3, freeCode = 6;
  for (int code = 6; code <= 4095; ++code) {
    codes.emplace_back(code, width);
    if (freeCode < 4096) ++freeCode;
    if (freeCode >= (1 << width) && width < 12) ++width;
  }
  codes.insert(codes.end(), repeats, {4095, 12});
  codes.emplace_back(5, 12);
  std::size_t bits = 0;
  for (const auto& [code, w] : codes) ends.push_back(bits += static_cast<std::size_t>(w));
  return codes;
}

TEST(DecodeRaster, LongestLegalChainFitsTheStack) {
  // Minimum code size 2, one colour: every code extends the last string by
  // one pixel (clear, 0, 6, 7, 8, ..., 4095), so code 4095 is the longest
  // string a full table can hold.
  std::vector<std::size_t> ends;
  const Codes codes = LongestCodeRepeated(1, ends);
  const ImageSizeScope image(2048, 2048);  // its run-on bound is above these pixels
  RasterRun run = Decode(PackRaster(2, codes), 0);
  EXPECT_EQ(run.result, 0);
  // 1 + 2 + ... + 4091, then the string of 4095 once more.
  std::size_t expected = 4091u * 4092u / 2u + 4091u;
  EXPECT_EQ(run.pixels.size(), expected);
  for (std::uint16_t p : run.pixels) ASSERT_EQ(p, 0);
}

TEST(DecodeRaster, ARasterThatRunsOnEndsAtItsBound) {
  // Twice the image's pixels and 65,536 more are delivered, the last string
  // cut there; the raster then ends as at an end code, and no byte after the
  // one that holds the last bit of that string's code is read.
  struct Case {
    std::uint16_t width, height;
    int repeats;
  };
  // 2048 x 2048: the bound falls among the repeats of code 4095; 1 x 1 and
  // 0 x 0: among the growing entries; 1 x 1 with nothing but roots after it.
  for (const Case c : {Case{2048, 2048, 40}, Case{1, 1, 0}, Case{0, 0, 3}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const ImageSizeScope image(c.width, c.height);
    const std::size_t bound = 2u * c.width * c.height + 65536;
    std::vector<std::size_t> ends;
    const Codes codes = LongestCodeRepeated(c.repeats, ends);
    RasterRun run = Decode(PackRaster(2, codes), 0);
    EXPECT_EQ(run.result, 0);
    ASSERT_EQ(run.pixels.size(), bound);
    for (std::uint16_t p : run.pixels) ASSERT_EQ(p, 0);
    // The code whose string reaches the bound: 1 pixel for code 0, then n
    // more for the n-th entry, 4091 for each repeat.
    std::size_t delivered = 1, last = 1;
    while (delivered < bound) {
      ++last;
      delivered += last < codes.size() - 1 - static_cast<std::size_t>(c.repeats) ? last : 4091;
    }
    const std::size_t dataBytes = (ends[last] + 7) / 8;
    EXPECT_EQ(run.consumed, 1 + (dataBytes + 254) / 255 + dataBytes);
  }
  // A bound of 65,538 and a raster of roots only: exactly that many pixels.
  const ImageSizeScope image(1, 1);
  std::vector<int> roots(70000, 1);
  for (std::size_t i = 0; i < roots.size(); i += 250) roots[i] = 256;
  roots.insert(roots.begin(), 256);
  roots.push_back(257);
  RasterRun run = Decode(PackRaster(8, roots, 9), 0);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(run.pixels.size(), 65538u);
}

TEST(DecodeRaster, SecondRasterStartsFromScratch) {
  // The first leaves entry 6, OldCode 2 and 4 bits in the buffer behind.
  Bytes first = PackRaster(2, {{4, 3}, {3, 3}, {2, 3}, {5, 3}});
  // A raster that starts with code 6, a pixel of its own as after a clear,
  // then 7: beyond FreeCode, so 6's string in the fresh tables (Prefix and
  // Suffix 0, where the first raster left (3, 2)) plus its first pixel 6.
  Bytes second = PackRaster(2, {{6, 3}, {7, 3}, {5, 3}});
  Bytes both = first;
  both.insert(both.end(), second.begin(), second.end());

  Feed feed{both};
  Install(feed);
  EXPECT_EQ(mirpa::DecodeRaster(), 0);
  EXPECT_EQ(feed.Pixels, Pixels({3, 2}));
  FeedByte();  // the terminator of the first raster, passed over by the host
  feed.Pixels.clear();
  EXPECT_EQ(mirpa::DecodeRaster(), 0);
  EXPECT_EQ(feed.Pixels, Pixels({6, 0, 0, 6}));
  EXPECT_EQ(feed.Reads, both.size() - 1);
}

TEST(ReadCode, ZeroLengthBlockEndsTheData) {
  Feed feed{{1, 0xAB, 0, 2, 0x5C, 0x01}};
  Install(feed);
  mirpa::InitCodeSize = 8;
  mirpa::ResetCodeSize();
  mirpa::BlockLeft = 0;
  mirpa::BitsLeft = 0;
  mirpa::BitBuffer = 0;
  mirpa::CodeSize = 12;
  // ABh, then the length byte 0: the code cut short is dropped.
  EXPECT_EQ(mirpa::ReadCode(), mirpa::EndCode);
  EXPECT_EQ(feed.Reads, 3u);
  EXPECT_EQ(mirpa::BitsLeft, 0);
  // A further call starts afresh with a length byte.
  EXPECT_EQ(mirpa::ReadCode(), 0x15C);
  EXPECT_EQ(feed.Reads, 6u);
  EXPECT_EQ(mirpa::BitsLeft, 4);
  mirpa::CodeSize = 3;
  EXPECT_EQ(mirpa::ReadCode(), 0);  // the rest of 01h: no byte read
  EXPECT_EQ(feed.Reads, 6u);
  EXPECT_EQ(mirpa::ReadCode(), mirpa::EndCode);  // a length byte 0 past the end
  EXPECT_EQ(feed.Reads, 7u);
}

TEST(DecodeRaster, EndsAtTheZeroLengthBlock) {
  // Rasters without an end code, each followed by a byte that must stay
  // unread: the zero-length block is consumed and the result is 0.
  struct Case {
    std::string name;
    Bytes raster;
    Pixels pixels;
  };
  const Case cases[] = {
      {"no data at all", {2, 0}, {}},
      // clear, 1 at 3 bits and two padding bits 11: too few for a code.
      {"padding before the terminator is no code", PackRaster(2, {{4, 3}, {1, 3}, {3, 2}}), {1}},
      // clear, 7 at 9 bits: the third byte's 6 bits are padding.
      {"a code cut short by the terminator", PackRaster(8, {{256, 9}, {7, 9}}), {7}},
      {"a terminator right after a clear", PackRaster(8, {{256, 9}}), {}},
      // 0..203 at 10 bits without a clear (minimum 9, entries up to 716):
      // 2040 bits, exactly 255 bytes, then the terminator.
      {"a full 255-byte block, then the terminator",
       PackRaster(9,
                  [] {
                    Codes codes;
                    for (int i = 0; i < 204; ++i) codes.emplace_back(i, 10);
                    return codes;
                  }()),
       [] {
         Pixels p;
         for (int i = 0; i < 204; ++i) p.push_back(static_cast<std::uint16_t>(i));
         return p;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes bytes = c.raster;
    bytes.push_back(',');
    RasterRun run = Decode(bytes);
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(run.pixels, c.pixels);
    EXPECT_EQ(run.consumed, c.raster.size());
    EXPECT_EQ(mirpa::BlockLeft, 0);
  }
  EXPECT_EQ(cases[4].raster[1], 255);
}

TEST(DecodeRaster, LeavesTheBitReaderAsReadCodeWould) {
  // The raster decoder keeps its own copy of the bit reader; what it leaves
  // behind must match ReadCode run over the same codes at the same widths.
  // Rasters that end with an end code and rasters that end at the
  // terminator, where ReadCode gives the end code in place of the code the
  // padding bits cut short.
  for (bool withEnd : {true, false}) {
    for (int count : {1, 2, 3, 40, 600}) {
      Codes codes = RootRun(count, 5, true);
      if (!withEnd) codes.pop_back();
      Bytes raster = PackRaster(5, codes);
      RasterRun run = Decode(raster);
      ASSERT_EQ(run.result, 0);
      std::uint32_t buffer = mirpa::BitBuffer;
      std::int16_t left = mirpa::BitsLeft;
      std::uint16_t block = mirpa::BlockLeft;
      std::uint16_t width = mirpa::CodeSize;

      Feed feed{raster};
      Install(feed);
      FeedByte();  // the minimum code size
      mirpa::InitCodeSize = 5;
      mirpa::ResetCodeSize();
      mirpa::BlockLeft = 0;
      mirpa::BitsLeft = 0;
      mirpa::BitBuffer = 0;
      for (auto [code, width] : codes) {
        mirpa::CodeSize = static_cast<std::uint16_t>(width);
        ASSERT_EQ(mirpa::ReadCode(), code);
      }
      if (!withEnd) {
        // Padding bits wide enough for a code are codes 0, as the decoder
        // took them; the rest is the cut code.
        mirpa::CodeSize = width;
        std::size_t padding = 0;
        while (mirpa::ReadCode() != mirpa::EndCode) ASSERT_LE(++padding, 1u);
        EXPECT_EQ(run.pixels.size(), count + padding);
      }
      EXPECT_EQ(mirpa::BitBuffer, buffer) << withEnd << " " << count;
      EXPECT_EQ(mirpa::BitsLeft, left) << withEnd << " " << count;
      EXPECT_EQ(mirpa::BlockLeft, block) << withEnd << " " << count;
      EXPECT_EQ(feed.Reads, run.consumed) << withEnd << " " << count;
    }
  }
}

TEST(ReadCode, BitBufferLayout) {
  // The code sits in the top bits of the low half; unused bits above.
  Feed feed{{1, 0b1011'0110}};
  Install(feed);
  mirpa::BlockLeft = 0;
  mirpa::BitsLeft = 0;
  mirpa::BitBuffer = 0;
  mirpa::CodeSize = 3;
  EXPECT_EQ(mirpa::ReadCode(), 0b110);
  EXPECT_EQ(mirpa::BitsLeft, 5);
  EXPECT_EQ(mirpa::BitBuffer >> 16, 0b10110u);
  EXPECT_EQ(mirpa::BitBuffer & 0xFFFFu, 0b110u << 13);
}

TEST(DecodeRaster, MissingEndCodeOnAFullTableEndsAtTheTerminator) {
  // A full table and no end code: the raster ends at its terminator with
  // every pixel it holds, and nothing after it is read.
  Codes codes = RootRun(4091, 2, true);
  codes.pop_back();
  std::size_t roots = codes.size() - 1;
  Bytes raster = PackRaster(2, codes);
  RasterRun run = Decode(raster);
  EXPECT_EQ(run.result, 0);
  ASSERT_EQ(run.pixels.size(), roots);
  for (std::size_t i = 0; i < roots; ++i) ASSERT_EQ(run.pixels[i], i % 4) << i;
  EXPECT_EQ(run.consumed, raster.size());
  EXPECT_EQ(mirpa::FreeCode, 4096);
}

}  // namespace
}  // namespace decodertest
