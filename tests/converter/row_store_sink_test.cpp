// The row store's pixel sink as the decoder drives it (strings written into
// its row, short ones as whole values, the rest a stretch at a time) against
// the same store taking one pixel at a time straight into the screen rows:
// for the same raster both leave the same screen, cursor, count and decoder
// state, over giflib pictures, every truncation of one and seeded mutants,
// in rectangles that the pixels fill, overrun and fall short of.
#include <gtest/gtest.h>

#include <random>

#include "converter/wevlin.h"
#include "gif/decoder_internal.h"
#include "gif/lzw_decode.h"
#include "tests/support/giflib_io.h"

namespace wevlintest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The store as pixels placed one by one into the screen rows.
struct OnePixelAtATime {
  void Put(std::uint16_t pixel) {
    using namespace wevlin;
    if (CurRow != nullptr) CurRow[CurX] = static_cast<std::uint8_t>(pixel);
    PixelCount = static_cast<std::int32_t>(static_cast<std::uint32_t>(PixelCount) + 1);
    if (++CurX > LastCol) {
      CurX = FirstCol;
      AdvancePass();
      if (CurRow != nullptr) CurRow = ScreenRows[static_cast<std::size_t>(CurY)];
    }
  }
};

struct Rectangle {
  std::int32_t Left, Top, Width, Height;
  bool Interlaced;
};

struct Outcome {
  std::int16_t Result;
  std::size_t Consumed;
  std::vector<Bytes> Screen;
  std::int32_t PixelCount, CurX, CurY;
  std::uint8_t CurPass;
  std::uint16_t OldCode, InCode, FirstChar, FreeCode, BlockLeft;
  std::uint32_t BitBuffer;
  bool operator==(const Outcome&) const = default;
};

// Decodes `raster` into a 40 x 30 screen of 0xAB, the image at `r`.
template <class Sink>
Outcome DecodeInto(const Bytes& raster, const Rectangle& r) {
  using namespace wevlin;
  std::vector<Bytes> screen(30, Bytes(40, 0xAB));
  ScreenRows.clear();
  for (Bytes& row : screen) ScreenRows.push_back(row.data());
  RowWidth = 40;
  QuietRows = true;
  FirstCol = r.Left;
  LastCol = r.Left + r.Width - 1;
  FirstRow = r.Top;
  LastRow = r.Top + r.Height - 1;
  CurX = FirstCol;
  CurY = FirstRow;
  CurPass = r.Interlaced ? 1 : 5;
  const bool area = r.Width > 0 && r.Height > 0;
  CurRow = area ? ScreenRows[static_cast<std::size_t>(CurY)] : nullptr;
  RowPixels.assign(static_cast<std::size_t>(r.Width) + mirpa::RoomSlack, 0x5C);
  PixelCount = 0;
  mirpa::MemorySource source{raster};
  Sink sink;
  if constexpr (std::same_as<Sink, RowStoreSink>) sink = RowStoreSink::AtCursor();
  const std::int16_t result = mirpa::DecodeRaster(source, sink);
  // The row store's own sink keeps the cursor, and its last row in
  // RowPixels, until it is finished.
  if constexpr (std::same_as<Sink, RowStoreSink>) {
    sink.Finish();
    FlushRow();
  }
  return {result,
          source.Pos,
          screen,
          PixelCount,
          CurX,
          CurY,
          CurPass,
          mirpa::OldCode,
          mirpa::InCode,
          mirpa::FirstChar,
          static_cast<std::uint16_t>(mirpa::FreeCode),
          mirpa::BlockLeft,
          mirpa::BitBuffer};
}

void ExpectSameStore(const Bytes& raster, const std::string& what) {
  SCOPED_TRACE(what);
  // Filled exactly, overrun (the pixels start over at the first row), short
  // of the pixels, one column, and an image of no columns.
  const Rectangle rectangles[] = {{3, 2, 24, 20, false},
                                  {0, 0, 17, 5, true},
                                  {5, 1, 35, 29, false},
                                  {9, 4, 1, 25, true},
                                  {2, 2, 0, 6, false}};
  for (const Rectangle& r : rectangles) {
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
