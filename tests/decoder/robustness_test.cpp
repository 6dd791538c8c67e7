// Damaged streams: every truncation of a small file and seeded random
// mutants. Each run is bounded by the host (pixels past the image, reads
// past the end); within those bounds the library must neither crash nor
// touch memory outside its tables (the sanitizer build checks that).
#include <gtest/gtest.h>

#include <random>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Decodes like a viewer, stopped by the host's bounds where need be.
DecodedStream DecodeBounded(const Bytes& bytes) {
  return DecodeStream(bytes, 1u << 14);
}

// What a run produced, for comparing two runs of the same stream.
std::vector<std::pair<std::int16_t, Bytes>> Outcome(const DecodedStream& s) {
  std::vector<std::pair<std::int16_t, Bytes>> out;
  for (const DecodedImage& image : s.Images) out.emplace_back(image.Result, image.Pixels);
  return out;
}

Bytes SmallPicture(bool interlaced) {
  Bytes pixels(23u * 17u);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::uint8_t>((i * 7 + i / 23) % 13);
  return testsupport::EncodeWithGiflib(23, 17, 4, pixels, interlaced);
}

// Every cut of the file: the pixels decoded from the bytes before the cut are
// giflib's pixels of the whole file, a prefix that grows with the cut and is
// the whole picture for the whole file. What the zeros past the cut decode to
// is not checked; that the run stays inside the tables is (sanitizer build).
TEST(DamagedStreams, EveryTruncationKeepsGiflibsPrefix) {
  for (bool interlaced : {false, true}) {
    SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
    const Bytes file = SmallPicture(interlaced);
    ASSERT_GT(file.size(), 100u);
    const auto reference = testsupport::DecodeWithGiflib(file);
    ASSERT_TRUE(reference.has_value());
    const Bytes& truth = reference->Images.at(0).Pixels;
    const std::vector<int> rows = giftest::RowsInStreamOrder(17, interlaced);
    std::size_t previous = 0;
    for (std::size_t n = 0; n <= file.size(); ++n) {
      const Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
      const DecodedStream s = DecodeBounded(cut);
      ASSERT_LE(s.Images.size(), 1u) << n;
      const std::size_t real = s.Images.empty() ? 0 : s.Images[0].DeliveredFromInput;
      ASSERT_GE(real, previous) << "cut at " << n << ": fewer pixels than a shorter cut gave";
      ASSERT_LE(real, truth.size()) << n;
      previous = real;
      if (s.Images.empty()) continue;
      const DecodedImage& image = s.Images[0];
      EXPECT_TRUE(image.Result == 0 || image.Result == -1) << n;
      for (std::size_t k = 0; k < real; ++k) {
        const std::size_t at = static_cast<std::size_t>(rows[k / 23]) * 23 + k % 23;
        ASSERT_EQ(image.Pixels[at], truth[at]) << "cut at " << n << ", pixel " << k;
      }
    }
    EXPECT_EQ(previous, truth.size()) << "the whole file gives the whole picture";
    EXPECT_FALSE(DecodeBounded(file).Stopped);
  }
}

TEST(DamagedStreams, TruncatedRasterKeepsTheDecodedPrefix) {
  Bytes file = SmallPicture(false);
  auto reference = testsupport::DecodeWithGiflib(file);
  ASSERT_TRUE(reference.has_value());
  // Cut the file in the middle of the raster: the rows decoded before the
  // cut are right; the zeros after it (the rest of the sub-block the cut fell
  // in) decode too, until the bound or the zero-length block they end with.
  Bytes cut(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(file.size() * 3 / 4));
  Feed feed{cut};
  feed.MaxPixels = 23u * 17u;
  Install(feed);
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  mirpa::ReadColorMap();
  ASSERT_EQ(FeedByte(), ',');
  mirpa::ReadImageDescriptor();
  try {
    mirpa::DecodeRaster();
  } catch (const RunBound&) {
  }
  ASSERT_GT(feed.Pixels.size(), 23u * 5u);
  for (std::size_t i = 0; i < 23u * 5u; ++i)
    ASSERT_EQ(feed.Pixels[i], reference->Images[0].Pixels[i]);
}

TEST(DamagedStreams, SeededRandomMutants) {
  const Bytes originals[] = {
      SmallPicture(false), SmallPicture(true),
      testsupport::MakeWithTool("convert -seed 9 -size 31x19 plasma: -colors 200 gif87:$OUT")};
  std::mt19937 rng(20240601);
  Bytes previous = originals[0];
  for (const Bytes& original : originals) {
    for (int run = 0; run < 150; ++run) {
      Bytes mutant = original;
      int edits = 1 + static_cast<int>(rng() % 8);
      for (int e = 0; e < edits; ++e) {
        std::size_t at = rng() % mutant.size();
        switch (rng() % 4) {
          case 0:
            mutant[at] = static_cast<std::uint8_t>(rng());
            break;
          case 1:
            mutant[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
            break;
          case 2:
            mutant.erase(mutant.begin() + static_cast<std::ptrdiff_t>(at));
            break;
          default:
            mutant.insert(mutant.begin() + static_cast<std::ptrdiff_t>(at),
                          static_cast<std::uint8_t>(rng()));
        }
        if (mutant.empty()) mutant.push_back(0);
      }
      // Nothing may carry over from one stream to the next: the same
      // mutant decodes alike after another damaged stream.
      auto first = Outcome(DecodeBounded(mutant));
      DecodeBounded(previous);
      EXPECT_EQ(Outcome(DecodeBounded(mutant)), first) << "run " << run;
      previous = mutant;
    }
  }
}

TEST(DamagedStreams, HostileRastersStayInsideTheTables) {
  // Every minimum code size, each followed by random sub-blocks: random
  // codes reach every path (codes beyond FreeCode, non-roots after a
  // clear, long and cyclic chains, a full table without clear).
  std::mt19937 rng(7);
  for (int minCodeSize = 2; minCodeSize <= 9; ++minCodeSize) {
    for (int run = 0; run < 20; ++run) {
      Bytes raster{static_cast<std::uint8_t>(minCodeSize)};
      for (int block = 0; block < 40; ++block) {
        raster.push_back(255);
        for (int i = 0; i < 255; ++i) raster.push_back(static_cast<std::uint8_t>(rng()));
      }
      Feed feed{raster};
      feed.MaxPixels = 1u << 17;
      feed.MaxReadsPastEnd = 1u << 12;
      Install(feed);
      std::int16_t result = 0;
      try {
        result = mirpa::DecodeRaster();
      } catch (const RunBound&) {
      }
      // The decoder has no other results; what this test is for, that no
      // table is left, the sanitizer build checks.
      EXPECT_TRUE(result == 0 || result == -1);
      // Pixels are low bytes of table entries, or the full value of the
      // code after a clear, which is at most minCodeSize + 1 bits wide.
      for (std::uint16_t p : feed.Pixels) ASSERT_LT(p, std::max(256u, 2u << minCodeSize));
    }
  }
}

}  // namespace
}  // namespace decodertest
