// The raster decoder's callback form against its inline forms: for the same
// bytes, every form must hand on the same pixels in the same order, each at
// the same point of the input, give the same result, consume the same bytes
// and leave the same tables and bit reader behind. Over pictures written by
// giflib, every truncation of one, seeded mutants and random rasters.
#include <gtest/gtest.h>

#include <random>
#include <span>

#include "gif/decoder.h"
#include "gif/lzw_decode.h"
#include "gif/stream/decoder_internal.h"
#include "tests/decoder/decoder_forms.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using namespace forms;
using Bytes = std::vector<std::uint8_t>;

// Decodes `raster` after `before` (so that the tables start as another
// raster left them) in every form and compares each with the callback form.
void ExpectAllFormsAgree(const Bytes& before, const Bytes& raster, const std::string& what) {
  EXPECT_EQ(FormsDisagreement(before, raster), "") << what;
}

// The raster of a giflib file with a global map of 2^bits entries.
Bytes RasterOf(const Bytes& file, int bits) {
  const std::size_t at = 13 + 3 * (std::size_t{1} << bits) + 10;
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 1);
}

Bytes Picture(int width, int height, int bits, std::uint32_t seed, bool interlaced) {
  std::mt19937 rng(seed);
  Bytes pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    // Runs, gradients and noise, so that strings of every length appear.
    const std::size_t x = i % width, y = i / width;
    const unsigned v = (seed % 3 == 0)   ? (x / 9 + y / 5)
                       : (seed % 3 == 1) ? (x * y / 17 + rng() % 2)
                                         : rng();
    pixels[i] = static_cast<std::uint8_t>(v & ((1u << bits) - 1));
  }
  return RasterOf(testsupport::EncodeWithGiflib(width, height, bits, pixels, interlaced), bits);
}

TEST(DecoderForms, PicturesFromGiflib) {
  const ImageSizeScope image(512, 300);  // the largest: no raster reaches its run-on bound
  const Bytes first = Picture(40, 30, 8, 2, false);
  for (int bits = 1; bits <= 8; ++bits)
    for (std::uint32_t seed : {3u, 4u, 5u})
      ExpectAllFormsAgree(first, Picture(97, 61, bits, seed, seed == 4),
                          "bits " + std::to_string(bits) + " seed " + std::to_string(seed));
  // Large enough for the table to fill and clear many times.
  ExpectAllFormsAgree(first, Picture(512, 300, 8, 5, false), "noise");
  ExpectAllFormsAgree(first, Picture(512, 300, 4, 3, false), "flat");
}

TEST(DecoderForms, RunOnBoundCutsEveryFormAlike) {
  // Image sizes whose bound (2 x their pixels + 65,536) falls inside the
  // 153,600 pixels of these rasters, at different strings of every kind.
  const Bytes first = Picture(40, 30, 8, 2, false);
  const Bytes rasters[] = {Picture(512, 300, 8, 5, false), Picture(512, 300, 4, 3, false),
                           Picture(512, 300, 4, 5, false)};
  std::vector<std::pair<std::uint16_t, std::uint16_t>> sizes = {{11, 3}, {100, 100}, {150, 140}};
  for (std::uint16_t width = 0; width < 8; ++width) sizes.emplace_back(width, 1);
  for (const Bytes& raster : rasters) {
    for (const auto& [width, height] : sizes) {
      const ImageSizeScope image(width, height);
      const std::string what = "bound for " + std::to_string(width) + "x" + std::to_string(height);
      EXPECT_EQ(DecodePublic(raster).Pixels.size(), 2u * width * height + 65536) << what;
      ExpectAllFormsAgree(first, raster, what);
    }
  }
}

TEST(DecoderForms, EveryTruncation) {
  const Bytes before = Picture(20, 20, 3, 5, false);
  const Bytes raster = Picture(31, 23, 5, 4, true);
  for (std::size_t n = 0; n <= raster.size(); ++n)
    ExpectAllFormsAgree(before,
                        Bytes(raster.begin(), raster.begin() + static_cast<std::ptrdiff_t>(n)),
                        "cut at " + std::to_string(n));
}

TEST(DecoderForms, SeededMutantsAndRandomRasters) {
  std::mt19937 rng(4711);
  const Bytes before = Picture(50, 40, 8, 5, false);
  const Bytes originals[] = {Picture(64, 48, 8, 4, false), Picture(64, 48, 2, 3, true)};
  for (const Bytes& original : originals) {
    for (int run = 0; run < 150; ++run) {
      Bytes mutant = original;
      for (int e = 1 + static_cast<int>(rng() % 6); e > 0; --e) {
        const std::size_t at = rng() % mutant.size();
        if (rng() % 2)
          mutant[at] = static_cast<std::uint8_t>(rng());
        else
          mutant[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
      }
      ExpectAllFormsAgree(before, mutant, "mutant " + std::to_string(run));
    }
  }
  // Random codes reach every path: codes beyond the table, non-roots after
  // a clear, long and cyclic chains, a full table without a clear.
  for (int minCodeSize = 2; minCodeSize <= 9; ++minCodeSize) {
    for (int run = 0; run < 6; ++run) {
      Bytes raster{static_cast<std::uint8_t>(minCodeSize)};
      for (int block = 0; block < 12; ++block) {
        raster.push_back(255);
        for (int i = 0; i < 255; ++i) raster.push_back(static_cast<std::uint8_t>(rng()));
      }
      ExpectAllFormsAgree(before, raster, "random, size " + std::to_string(minCodeSize));
    }
  }
}

TEST(DecoderForms, RootsAbove255AreTheirLowBytesInEveryForm) {
  // A minimum code size of 9 has roots up to 511. The first code after a
  // clear is handed on whole; in the strings after it a root is its low
  // byte, and a string that starts with one must not carry the root's high
  // bit into its next pixel (the place way's values).
  const ImageSizeScope image(16, 4);
  const Bytes raster = PackRaster(9, {512, 384, 260, 514, 515, 517, 256, 513}, 10);
  const std::vector<std::uint16_t> expected = {384, 4, 128, 4, 4, 128, 4, 128, 4, 0};
  std::vector<std::uint16_t> pixels;
  for (const Seen& s : DecodePublic(raster).Pixels) pixels.push_back(s.Pixel);
  EXPECT_EQ(pixels, expected);
  ExpectAllFormsAgree(Picture(40, 30, 8, 2, false), raster, "roots above 255");
}

// --- every way and every fallback taken over the corpus ---
using mirpa::lzw::Step;
constexpr std::size_t StepCount = static_cast<std::size_t>(Step::ChainTooLong) + 1;
std::array<std::size_t, StepCount> Taken{};

// The core's hooks, counting each step.
struct CountSteps : mirpa::lzw::NoHooks {
  static void Took(Step step) { ++Taken[static_cast<std::size_t>(step)]; }
};
// A sink of single pixels, the callback form's kind.
struct SinglePixels {
  std::vector<std::uint8_t>* Out;
  void Put(std::uint16_t pixel) { Out->push_back(static_cast<std::uint8_t>(pixel)); }
};

// The raster through each kind of sink, counting the steps: the same pixels
// as the callback form's.
void DecodeCounting(const Bytes& raster, const std::string& what) {
  SCOPED_TRACE(what);
  const Run reference = DecodePublic(raster);
  Bytes expected;
  for (const Seen& s : reference.Pixels) expected.push_back(static_cast<std::uint8_t>(s.Pixel));
  const std::size_t total = expected.size();
  Bytes pixels;
  SinglePixels single{&pixels};
  mirpa::MemorySource source{raster};
  mirpa::DecodeRaster<CountSteps>(source, single);
  EXPECT_TRUE(pixels == expected) << "single pixels";
  auto span = [&]<class Sink>(std::size_t room, Sink sink) {
    Bytes image(room + mirpa::lzw::SmallOutput);
    sink.Pixels = std::span<std::uint8_t>(image).first(room);
    mirpa::MemorySource from{raster};
    mirpa::DecodeRaster<CountSteps>(from, sink);
    const std::size_t kept = std::min(room, total);
    EXPECT_EQ(sink.Count, total);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(kept),
                           expected.begin()))
        << "room " << room;
  };
  for (std::size_t room : {total, total / 2, total + mirpa::lzw::SmallOutput}) {
    span(room, mirpa::SpanSink{});
    span(room, PlacingSpan{});
    span(room, RefusingSpan{});
  }
}

TEST(DecoderForms, EveryWayAndFallbackIsTaken) {
  Taken = {};
  {
    const ImageSizeScope image(512, 300);
    for (int bits : {1, 4, 8})
      for (std::uint32_t seed : {3u, 4u, 5u})
        DecodeCounting(Picture(97, 61, bits, seed, false), "small " + std::to_string(bits));
    DecodeCounting(Picture(512, 300, 8, 5, false), "noise");
    DecodeCounting(Picture(512, 300, 4, 3, false), "flat");
  }
  for (std::uint16_t width : {0, 1, 2, 3}) {
    const ImageSizeScope image(width, 1);
    DecodeCounting(Picture(512, 300, 4, 5, false), "bound, noise " + std::to_string(width));
    DecodeCounting(Picture(512, 300, 4, 3, false), "bound, flat " + std::to_string(width));
  }
  std::mt19937 rng(99);
  const ImageSizeScope image(64, 48);
  for (int minCodeSize : {2, 5, 8}) {
    Bytes raster{static_cast<std::uint8_t>(minCodeSize)};
    for (int block = 0; block < 12; ++block) {
      raster.push_back(255);
      for (int i = 0; i < 255; ++i) raster.push_back(static_cast<std::uint8_t>(rng()));
    }
    DecodeCounting(raster, "random " + std::to_string(minCodeSize));
  }
  constexpr std::array<const char*, StepCount> names = {
      "Copied",        "CopyPastEnd", "CopyNearBound", "BeyondTable",  "PlacedValue",
      "ValueRefused",  "Placed",      "PlaceRefused",  "FollowedRoot", "FollowedPair",
      "FollowedChain", "CutAtBound",  "ChainTooLong"};
  for (std::size_t i = 0; i < StepCount; ++i) EXPECT_GT(Taken[i], 0u) << names[i];
}

TEST(DecoderForms, ASinkThatThrowsLeavesTheRastersStartState) {
  // The sink stops the raster after 700 pixels, in the callback form and in
  // the inline one: the tables keep the entries made so far, the rest of the
  // state is as the start of the raster set it, in both alike; the next
  // raster decodes as usual.
  const Bytes raster = Picture(97, 61, 8, 4, false);
  struct Stop {};
  const Bytes before = Picture(20, 20, 3, 5, false);
  std::vector<DecoderState> states;
  for (bool inlineForm : {false, true}) {
    DecodePublic(before);
    std::size_t delivered = 0;
    if (inlineForm) {
      struct StoppingSink {
        std::size_t* Count;
        void Put(std::uint16_t) {
          if (++*Count == 700) throw Stop{};
        }
      } sink{&delivered};
      mirpa::MemorySource source{raster};
      EXPECT_THROW(mirpa::DecodeRaster(source, sink), Stop);
    } else {
      static std::size_t* count = nullptr;
      count = &delivered;
      Input = raster;
      InputPos = 0;
      mirpa::GifReadByte = ReadInput;
      mirpa::GifPutPixel = [](std::uint16_t) {
        if (++*count == 700) throw Stop{};
      };
      EXPECT_THROW(mirpa::DecodeRaster(), Stop);
    }
    EXPECT_EQ(delivered, 700u);
    states.push_back(DecoderState::Now());
    EXPECT_EQ(mirpa::CodeSize, 9);
    EXPECT_EQ(mirpa::FreeCode, 258);
    EXPECT_EQ(mirpa::OldCode, 0);
    EXPECT_EQ(mirpa::BitsLeft, 0);
    EXPECT_EQ(mirpa::BlockLeft, 0);
    EXPECT_NE(mirpa::Prefix[300], 0) << "entries made before the stop are kept";
    const auto next = DecodePublic(raster);
    EXPECT_EQ(next.Result, 0);
    EXPECT_EQ(next.Pixels.size(), 97u * 61u);
  }
  EXPECT_TRUE(states[0] == states[1]);
}

}  // namespace
}  // namespace decodertest
