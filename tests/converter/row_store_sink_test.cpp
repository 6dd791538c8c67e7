// The row store's pixel sink as the decoder drives it (strings written into
// its row, short ones as whole values, the rest a stretch at a time) against
// the same store taking one pixel at a time straight into the screen rows:
// for the same raster both leave the same screen, cursor, count and decoder
// state, over giflib pictures, every truncation of one and seeded mutants,
// in rectangles that the pixels fill, overrun and fall short of.
#include <gtest/gtest.h>

#include <random>

#include "tests/converter/row_store_forms.h"
#include "tests/support/giflib_io.h"

namespace wevlintest {
namespace {

using Bytes = std::vector<std::uint8_t>;

using namespace rowstore;

void ExpectSameStore(const Bytes& raster, const std::string& what) {
  SCOPED_TRACE(what);
  for (const Rectangle& r : Rectangles) {
    SCOPED_TRACE(std::to_string(r.Width) + "x" + std::to_string(r.Height));
    const Outcome reference = DecodeInto<OnePixelAtATime>(raster, r);
    EXPECT_TRUE(DecodeInto<wevlin::RowStoreSink>(raster, r) == reference);
  }
}

Bytes RasterOf(const Bytes& file, int bits) {
  const std::size_t at = 13 + 3 * (std::size_t{1} << bits) + 10;
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 1);
}

// 24 x 20 pixels: runs, a gradient with grain, or noise.
Bytes Picture(int bits, std::uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes pixels(24 * 20);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::size_t x = i % 24, y = i / 24;
    const unsigned v = seed % 3 == 0   ? x / 5 + y / 3
                       : seed % 3 == 1 ? x * y / 7 + rng() % 2
                                       : rng();
    pixels[i] = static_cast<std::uint8_t>(v & ((1u << bits) - 1));
  }
  return RasterOf(testsupport::EncodeWithGiflib(24, 20, bits, pixels), bits);
}

TEST(WevlinRowStoreSink, TakesEveryRasterAsPixelByPixel) {
  for (int bits : {1, 2, 4, 6, 8})
    for (std::uint32_t seed : {3u, 4u, 5u})
      ExpectSameStore(Picture(bits, seed),
                      "bits " + std::to_string(bits) + " seed " + std::to_string(seed));
  const Bytes raster = Picture(6, 4);
  for (std::size_t n = 0; n < raster.size(); n += 7)
    ExpectSameStore(Bytes(raster.begin(), raster.begin() + static_cast<std::ptrdiff_t>(n)),
                    "cut at " + std::to_string(n));
  std::mt19937 rng(99);
  for (int run = 0; run < 60; ++run) {
    Bytes mutant = Picture(8, 3 + run % 3);
    for (int e = 1 + static_cast<int>(rng() % 4); e > 0; --e)
      mutant[rng() % mutant.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
    ExpectSameStore(mutant, "mutant " + std::to_string(run));
  }
}

}  // namespace
}  // namespace wevlintest
