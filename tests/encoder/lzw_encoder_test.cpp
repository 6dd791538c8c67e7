#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/encoder/encoder_harness.h"
#include "tests/encoder/reference_encoder.h"
#include "tests/support/giflib_io.h"

namespace {

using namespace encodertest;
using Bytes = std::vector<std::uint8_t>;

Bytes Noise(std::size_t count, std::uint32_t seed, int bits = 8) {
  std::mt19937 rng(seed);
  Bytes out(count);
  for (auto& p : out) p = static_cast<std::uint8_t>(rng() & ((1u << bits) - 1));
  return out;
}

struct ShortRaster {
  std::string Name;
  std::uint16_t PixelBits;
  Bytes Pixels;
  Bytes Expected;
};

void PrintTo(const ShortRaster& c, std::ostream* os) {
  *os << c.Name;
}

class ShortRasters : public testing::TestWithParam<ShortRaster> {};

TEST_P(ShortRasters, EncodeToExactBytes) {
  const ShortRaster& c = GetParam();
  for (const EncoderForm& form : EncoderForms)
    EXPECT_EQ(EncodeRasterAs(form, c.PixelBits, c.Pixels), c.Expected) << form.Name;
}

INSTANTIATE_TEST_SUITE_P(
    Rasters, ShortRasters,
    testing::Values(
        // Code size 2; clear 4, pixel 1, end 5, each 3 bits.
        ShortRaster{"OnePixelOneBit", 1, {1}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
        // Codes 4, 0, 6, 0, 5: the second and third pixel form string 6.
        ShortRaster{"FourZerosOneBit", 1, {0, 0, 0, 0}, {0x02, 0x02, 0x84, 0x51, 0x00}},
        // Two bits per pixel also gives code size 2.
        ShortRaster{"OnePixelTwoBits", 2, {1}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
        // Codes 256, 7, 257 at 9 bits.
        ShortRaster{"OnePixelEightBits", 8, {7}, {0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}},
        // No pixel at all: clear and end, a raster every reader accepts.
        ShortRaster{"EmptyOneBit", 1, {}, {0x02, 0x01, 0x2C, 0x00}},
        ShortRaster{"EmptyEightBits", 8, {}, {0x08, 0x03, 0x00, 0x03, 0x02, 0x00}},
        // Pixels at or above the clear code are coded by their low bits:
        // 5 becomes 1 (clear 4), FFh becomes 7 (clear 8: codes 8, 7, 9 at 4 bits).
        ShortRaster{"OutOfRangeOneBit", 1, {5}, {0x02, 0x02, 0x4C, 0x01, 0x00}},
        ShortRaster{"OutOfRangeThreeBits", 3, {0xFF}, {0x03, 0x02, 0x78, 0x09, 0x00}}),
    [](const testing::TestParamInfo<ShortRaster>& info) { return info.param.Name; });

TEST(LzwEncoder, MinimumCodeSizeComesFromTheActiveMap) {
  mirpa::PixelBits = {1, 8};
  StartOutput();
  mirpa::ActiveMap = 1;
  tolve::EncodePixel(7);
  tolve::FinishRaster();
  EXPECT_EQ(Written, (Bytes{0x08, 0x04, 0x00, 0x0F, 0x04, 0x04, 0x00}));

  // Only the raster's first pixel reads ActiveMap and PixelBits.
  StartOutput();
  mirpa::ActiveMap = 0;
  tolve::EncodePixel(1);
  mirpa::ActiveMap = 1;
  mirpa::PixelBits = {8, 8};
  tolve::FinishRaster();
  EXPECT_EQ(Written, (Bytes{0x02, 0x02, 0x4C, 0x01, 0x00}));
}

TEST(LzwEncoder, EndCodeHasTheWidthTheDecoderReadsItAt) {
  // The decoder's entry for the last code fills the width, so it reads the
  // end code one bit wider: after 1, 0 x 16 at two bits its entries reach 15
  // (end code at 5 bits, which at 4 would end a byte); after 0..254 at eight
  // bits they reach 511 (end code at 10 bits).
  Bytes alternating, eightBits;
  for (int i = 0; i < 32; ++i) alternating.push_back(static_cast<std::uint8_t>(i % 2 == 0));
  for (int i = 0; i < 255; ++i) eightBits.push_back(static_cast<std::uint8_t>(i));
  for (const auto& [bits, pixels] :
       {std::pair<std::uint16_t, Bytes>{2, alternating}, {8, eightBits}}) {
    const Bytes encoded = EncodeRaster(bits, pixels);
    const CodeList codes = ReadCodes(SplitRaster(encoded));
    ASSERT_TRUE(codes.SawEnd);
    EXPECT_EQ(codes.Codes.back().Width, codes.Codes[codes.Codes.size() - 2].Width + 1);
    const MirpaRaster decoded = DecodeRasterWithMirpa(encoded);
    EXPECT_EQ(decoded.Result, 0);
    EXPECT_EQ(decoded.Pixels, pixels);
  }
}

TEST(LzwEncoder, OutOfRangePixelsDecodeAsTheirLowBits) {
  const Bytes wild = {5, 4, 7, 6, 5, 5, 0xFC, 0xFD, 0xFE, 0xFF, 9};
  Bytes low;
  for (std::uint8_t p : wild) low.push_back(p & 3);
  const Bytes encoded = EncodeRaster(1, wild);
  EXPECT_EQ(encoded, EncodeRaster(1, low));
  const MirpaRaster decoded = DecodeRasterWithMirpa(encoded);
  EXPECT_EQ(decoded.Result, 0);
  EXPECT_EQ(decoded.Pixels, low);
}

TEST(LzwEncoder, AlternatingPixelsWidenAfterCodeEight) {
  Bytes pixels;
  for (int i = 0; i < 40; ++i) pixels.push_back(static_cast<std::uint8_t>(i & 1));
  const CodeList codes = ReadCodes(SplitRaster(EncodeRaster(1, pixels)));
  ASSERT_GE(codes.Codes.size(), 9u);
  const std::vector<Code> expected = {{4, 3}, {0, 3},  {1, 3}, {6, 3}, {8, 4},
                                      {7, 4}, {10, 4}, {9, 4}, {12, 4}};
  EXPECT_EQ(std::vector<Code>(codes.Codes.begin(), codes.Codes.begin() + 9), expected);
  EXPECT_TRUE(codes.SawEnd);
}

TEST(LzwEncoder, FullTableSendsClearAtTwelveBitsAndRestartsTheWidth) {
  const Bytes encoded = EncodeRaster(8, Noise(30000, 3));
  const CodeList list = ReadCodes(SplitRaster(encoded));
  ASSERT_TRUE(list.SawEnd);
  const auto& codes = list.Codes;
  ASSERT_EQ(codes[0], (Code{256, 9}));
  // After each clear, codes 258..4095 are handed out one per code written;
  // the 3839th code would receive 4096, so it is followed by a clear. The
  // widths: 255 codes at 9 bits, 512 at 10, 1024 at 11, 2048 at 12.
  std::vector<std::size_t> clears;
  for (std::size_t i = 0; i < codes.size(); ++i)
    if (codes[i].Value == 256) clears.push_back(i);
  ASSERT_GE(clears.size(), 3u);
  for (std::size_t c = 0; c + 1 < clears.size(); ++c) {
    const std::size_t from = clears[c], to = clears[c + 1];
    ASSERT_EQ(to - from, 3840u) << "clear " << c;
    int perWidth[13] = {};
    for (std::size_t i = from + 1; i < to; ++i) ++perWidth[codes[i].Width];
    EXPECT_EQ(perWidth[9], 255);
    EXPECT_EQ(perWidth[10], 512);
    EXPECT_EQ(perWidth[11], 1024);
    EXPECT_EQ(perWidth[12], 2048);
    EXPECT_EQ(codes[to].Width, 12) << "the clear code goes out at 12 bits";
    EXPECT_EQ(codes[to + 1].Width, 9) << "the code after a clear is back at 9 bits";
  }
  const MirpaRaster decoded = DecodeRasterWithMirpa(encoded);
  EXPECT_EQ(decoded.Result, 0);
  EXPECT_EQ(decoded.Pixels, Noise(30000, 3));
}

TEST(LzwEncoder, LongRasterSubBlocksHold254Or255Bytes) {
  for (int bits : {2, 8}) {
    const Bytes encoded = EncodeRaster(static_cast<std::uint16_t>(bits), Noise(60000, 5, bits));
    const RasterLayout raster = SplitRaster(encoded);
    ASSERT_TRUE(raster.Terminated);
    EXPECT_EQ(raster.End, encoded.size()) << "nothing after the terminator";
    ASSERT_GT(raster.BlockSizes.size(), 10u);
    bool saw254 = false, saw255 = false;
    for (std::size_t i = 0; i + 1 < raster.BlockSizes.size(); ++i) {
      const int n = raster.BlockSizes[i];
      EXPECT_TRUE(n == 254 || n == 255) << "block " << i << " holds " << n;
      saw254 |= n == 254;
      saw255 |= n == 255;
    }
    EXPECT_TRUE(saw254 && saw255);
    // The end code ends in the last data byte.
    const CodeList codes = ReadCodes(raster);
    ASSERT_TRUE(codes.SawEnd);
    EXPECT_EQ((codes.BitsUsed + 7) / 8, raster.Data.size());
  }
}

TEST(LzwEncoder, EndCodeInTheBuffersLastByteGetsASubBlockOfItsOwn) {
  // These 5682 noise pixels (found by search) leave 256 bytes pending when
  // the end code is written, at 11 bits a code. After a sub-block written
  // during the raster at least two codes follow, so a final 255 + 1 split can
  // only come from the full buffer.
  const Bytes pixels = Noise(5682, 1);
  const Bytes encoded = EncodeRaster(8, pixels);
  const RasterLayout raster = SplitRaster(encoded);
  ASSERT_TRUE(raster.Terminated);
  ASSERT_GE(raster.BlockSizes.size(), 2u);
  EXPECT_EQ(raster.BlockSizes[raster.BlockSizes.size() - 2], 255);
  EXPECT_EQ(raster.BlockSizes.back(), 1);
  const CodeList codes = ReadCodes(raster);
  ASSERT_TRUE(codes.SawEnd);
  EXPECT_EQ(codes.Codes.back().Width, 11);
  EXPECT_EQ((codes.BitsUsed + 7) / 8, raster.Data.size());

  const MirpaRaster decoded = DecodeRasterWithMirpa(encoded);
  EXPECT_EQ(decoded.Result, 0);
  EXPECT_EQ(decoded.Pixels, pixels);

  // giflib reads it too, as a 5682 x 1 image with a global map of 256 greys.
  Bytes file = {'G', 'I', 'F', '8', '7', 'a', 0x32, 0x16, 0x01, 0x00, 0xF7, 0x00, 0x00};
  for (int i = 0; i < 256; ++i) file.insert(file.end(), 3, static_cast<std::uint8_t>(i));
  file.insert(file.end(), {',', 0, 0, 0, 0, 0x32, 0x16, 0x01, 0x00, 0x07});
  file.insert(file.end(), encoded.begin(), encoded.end());
  file.push_back(';');
  std::string error;
  const auto pic = testsupport::DecodeWithGiflib(file, &error);
  ASSERT_TRUE(pic.has_value()) << error;
  ASSERT_EQ(pic->Images.size(), 1u);
  EXPECT_EQ(pic->Images[0].Pixels, pixels);
}

TEST(LzwEncoder, SecondRasterIsIndependentOfTheFirst) {
  Bytes second;
  for (int i = 0; i < 3000; ++i) second.push_back(static_cast<std::uint8_t>((i / 7) % 4));
  // Alone after a one-pixel raster ...
  EncodeRaster(8, {3});
  const Bytes alone = EncodeRaster(2, second);
  // ... and after a long raster that left a busy table and a partly full
  // buffer, with no gap between the two.
  StartOutput();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = 8;
  for (std::uint8_t p : Noise(5000, 9)) tolve::EncodePixel(p);
  tolve::FinishRaster();
  const std::size_t firstEnd = Written.size();
  mirpa::PixelBits[0] = 2;
  for (std::uint8_t p : second) tolve::EncodePixel(p);
  tolve::FinishRaster();
  const Bytes both = Written;
  ASSERT_EQ(SplitRaster(both).End, firstEnd);
  EXPECT_EQ(Bytes(both.begin() + static_cast<std::ptrdiff_t>(firstEnd), both.end()), alone);
  EXPECT_EQ(DecodeRasterWithMirpa(both).Pixels, Noise(5000, 9));
  EXPECT_EQ(DecodeRasterWithMirpa(both, firstEnd).Pixels, second);
}

TEST(LzwEncoder, EmptyRasterAfterARasterIsComplete) {
  EncodeRaster(8, Noise(1000, 4));
  StartOutput();
  tolve::FinishRaster();  // no pixel since the last raster
  EXPECT_EQ(Written, (Bytes{0x08, 0x03, 0x00, 0x03, 0x02, 0x00}));
  const MirpaRaster decoded = DecodeRasterWithMirpa(Written);
  EXPECT_EQ(decoded.Result, 0);
  EXPECT_TRUE(decoded.Pixels.empty());
  EXPECT_TRUE(tolve::NewRaster);
}

TEST(LzwEncoder, RasterGivenUpKeepsItsWrittenSubBlocksAndLeavesTheNextIntact) {
  // 5000 pixels fill several sub-blocks. Giving the raster up (InitEncoder)
  // keeps exactly what the plain algorithm has written by then and writes
  // nothing more of it; the rasters after it are whole and undisturbed.
  const Bytes abandoned = Noise(5000, 12);
  ReferenceEncoder reference;
  reference.Start(8);
  for (std::uint8_t p : abandoned) reference.Feed(p);
  const Bytes given = reference.Written();
  ASSERT_GT(given.size(), 1000u);
  const Bytes next = {3, 3, 3, 1, 2};
  for (const EncoderForm& form : EncoderForms) {
    for (bool emptyNext : {false, true}) {
      const Bytes nextAlone = EncodeRaster(2, emptyNext ? Bytes{} : next);
      const Bytes after = EncodeRaster(8, {7});
      StartOutput();
      mirpa::ActiveMap = 0;
      mirpa::PixelBits[0] = 8;
      FeedPixels(form, abandoned);
      tolve::InitEncoder();
      mirpa::PixelBits[0] = 2;
      FeedPixels(form, emptyNext ? Bytes{} : next);
      FinishRasterAs(form);
      mirpa::PixelBits[0] = 8;
      FeedPixels(form, {7});
      FinishRasterAs(form);
      Bytes expected = given;
      expected.insert(expected.end(), nextAlone.begin(), nextAlone.end());
      expected.insert(expected.end(), after.begin(), after.end());
      EXPECT_EQ(Written, expected)
          << (emptyNext ? "empty" : "short") << " raster after, " << form.Name;
    }
  }
}

TEST(LzwEncoder, PixelsGivenToBothFormsKeepTheirOrder) {
  // Pixels queued by EncodePixel are encoded before the inline form goes on,
  // through GifWriteByte; here both sinks collect into one output.
  const Bytes pixels = Noise(9000, 31, 5);
  const Bytes expected = ReferenceEncoder().Encode(5, pixels);
  StartOutput();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = 5;
  tolve::VectorSink sink{Written};
  const std::span<const std::uint8_t> all(pixels);
  for (std::uint8_t p : all.first(3000)) tolve::EncodePixel(p);
  tolve::EncodePixels(all.subspan(3000, 3000), sink);
  for (std::uint8_t p : all.subspan(6000)) tolve::EncodePixel(p);
  tolve::FinishRaster(sink);
  EXPECT_EQ(Written, expected);
}

// A state that searches the 5003 slots until it has encoded enough pixels,
// or (`direct`) has the direct table from its next raster on.
void UseDirectTable(tolve::lzw::EncoderState& state, bool direct) {
  state.StringCode.reset();
  tolve::lzw::DropCachedStringTables();
  state.PixelsEncoded = direct ? tolve::lzw::DirectTableAfter : 0;
}

TEST(LzwEncoder, SameBytesAsThePlainAlgorithm) {
  struct Input {
    const char* Name;
    std::uint16_t Bits;
    Bytes Pixels;
  };
  std::vector<Input> inputs;
  for (std::uint16_t bits = 1; bits <= 8; ++bits)
    inputs.push_back({"noise", bits, Noise(25000, 20 + bits, bits)});
  Bytes runs, smooth, wild;
  std::mt19937 rng(99);
  for (int i = 0; i < 200000; ++i) runs.push_back(static_cast<std::uint8_t>((i / 300) % 5));
  for (int i = 0; i < 120000; ++i) {
    const int x = i % 400, y = i / 400;
    smooth.push_back(static_cast<std::uint8_t>((x + y) / 3 % 256 + rng() % 3));
  }
  for (int i = 0; i < 30000; ++i) wild.push_back(static_cast<std::uint8_t>(rng()));
  // Runs in cells repeated row after row, and stretches of runs and of
  // noise taking turns, each longer or shorter than the encoder's queue.
  Bytes cells, mixed;
  for (int y = 0; y < 300; ++y)
    for (int x = 0; x < 640; ++x)
      cells.push_back(
          static_cast<std::uint8_t>((x / 100 + 3 * (y / 50) + (x == 333 ? 7 : 0)) % 16));
  for (int stretch = 0; stretch < 120; ++stretch) {
    const int length = 300 + static_cast<int>(rng() % 6000);
    const int run = 3 + static_cast<int>(rng() % 60);
    for (int i = 0; i < length; ++i)
      mixed.push_back(static_cast<std::uint8_t>(stretch % 2 ? rng() % 4 : (i / run) % 2 * 3));
  }
  // Pairs of pixels whose strings share their home slot, (b << 5) ^ a alike
  // (or 5003 apart), so that their probe sequences run long.
  Bytes colliding;
  for (int i = 0; i < 60000; ++i) {
    const std::uint32_t home = 1000 + 7 * (rng() % 5) + (rng() % 2) * 5003;
    const std::uint32_t high = rng() % 8;  // a's top bits, which pick b's low bits
    colliding.push_back(static_cast<std::uint8_t>((home & 31) | high << 5));
    colliding.push_back(static_cast<std::uint8_t>((home >> 5) ^ high));
  }
  // Runs of a few lengths, ragged by a pixel or two, so that the reach the
  // links last led to is sometimes the run's, sometimes longer or shorter,
  // with bursts of noise that fill and clear the table between them.
  Bytes ragged;
  for (int run = 0; run < 9000; ++run) {
    const int length = 40 * (1 + static_cast<int>(rng() % 3)) + static_cast<int>(rng() % 5) - 2;
    ragged.insert(ragged.end(), static_cast<std::size_t>(length),
                  static_cast<std::uint8_t>(run % 6));
    if (run % 700 == 699)
      for (int i = 0; i < 6000; ++i) ragged.push_back(static_cast<std::uint8_t>(rng() % 8));
  }
  inputs.push_back({"ragged", 3, ragged});
  inputs.push_back({"colliding", 8, colliding});
  inputs.push_back({"cells", 4, cells});
  inputs.push_back({"mixed", 8, mixed});
  inputs.push_back({"runs", 3, runs});
  inputs.push_back({"smooth", 8, smooth});
  inputs.push_back({"out-of-range", 4, wild});
  inputs.push_back({"empty", 8, {}});
  inputs.push_back({"one", 5, {17}});
  for (std::size_t length : {2u, 3u, 250u, 2000u, 5682u, 9999u})
    inputs.push_back({"prefix", 8, Noise(length, 1)});

  // Looked up in the slots (the direct table made once enough pixels have
  // gone, at some clear within these rasters), and in the direct table from
  // the first pixel.
  ReferenceEncoder reference;
  for (const bool direct : {false, true}) {
    UseDirectTable(tolve::lzw::GlobalEncoder, direct);
    for (const Input& in : inputs) {
      const Bytes expected = reference.Encode(in.Bits, in.Pixels);
      for (const EncoderForm& form : EncoderForms)
        EXPECT_EQ(EncodeRasterAs(form, in.Bits, in.Pixels), expected)
            << in.Name << ", " << in.Bits << " bits, " << in.Pixels.size() << " pixels, "
            << form.Name << (direct ? ", direct" : "");
    }
    EXPECT_TRUE(tolve::lzw::GlobalEncoder.StringCode);
  }
}

// The probes after the home slot: h + k^2 (mod 5003) for k = 1 .. 5002, the
// first that is empty or holds the key ends the search, and none of them
// doing so leaves no slot. The table is filled with other keys along the
// sequence and one slot is opened at probe k (or none).
TEST(LzwEncoder, FurtherProbesFollowTheSquaresToTheirEnd) {
  namespace lzw = tolve::lzw;
  constexpr std::uint32_t Slots = lzw::HashSlots, Key = 0x12345, Home = 4000;
  std::vector<std::uint32_t> sequence;  // the slot of each probe k = 1 .. 5002
  for (std::uint64_t k = 1; k < Slots; ++k) sequence.push_back((Home + k * k) % Slots);
  const auto fill = [&] {
    lzw::HashSlot.fill((7u << lzw::SlotCodeShift) | (Key + 1));  // every slot another key
  };
  for (std::uint32_t k : {1u, 2u, 3u, 4u, 5u, 17u, 2500u, 2501u, 2502u}) {
    fill();
    lzw::HashSlot[sequence[k - 1]] = 0;
    EXPECT_EQ(lzw::SearchFurther(Key, Home).Slot, sequence[k - 1]) << "empty at probe " << k;
    fill();
    const std::uint32_t entry = (9u << lzw::SlotCodeShift) | Key;
    lzw::HashSlot[sequence[k - 1]] = entry;
    const lzw::SearchResult found = lzw::SearchFurther(Key, Home);
    EXPECT_EQ(found.Slot, sequence[k - 1]) << "key at probe " << k;
    EXPECT_EQ(found.Word, entry) << "key at probe " << k;
  }
  // Probes 2503 .. 5002 meet the slots of probes 2501 .. 1 again; a slot the
  // squares never reach is never looked at.
  fill();
  std::vector<bool> reached(Slots, false);
  for (std::uint32_t slot : sequence) reached[slot] = true;
  reached[Home] = true;
  const auto unreached = static_cast<std::uint32_t>(
      std::find(reached.begin(), reached.end(), false) - reached.begin());
  ASSERT_LT(unreached, Slots);
  lzw::HashSlot[unreached] = 0;
  EXPECT_EQ(lzw::SearchFurther(Key, Home).Slot, Slots);
  lzw::HashSlot.fill(0);
}

// Tables whose probe sequences are full. After part of a raster, every
// empty slot but about `open` of them is taken by an entry no search matches,
// in the library's table and the plain one alike; from there on a new string
// finds no empty slot (it is not stored, its code spent) or one far along its
// sequence, until the table fills and clears.
TEST(LzwEncoder, FullProbeSequencesStoreTheStringsOfThePlainAlgorithm) {
  namespace lzw = tolve::lzw;
  // Pixel 255, which rasters of 7 bits or fewer never search for.
  constexpr std::uint32_t Junk = (1u << lzw::SlotCodeShift) | (0xFFFu << 8) | 0xFF;
  for (const bool direct : {false, true})
    for (const std::uint16_t bits : {2, 5, 7})
      for (const std::size_t open : {0u, 1u, 6u, 300u})
        for (const std::size_t before : {1500u, 3200u}) {
          SCOPED_TRACE(std::to_string(bits) + " bits, " + std::to_string(open) + " open, after " +
                       std::to_string(before) + (direct ? ", direct" : ""));
          const Bytes pixels = Noise(40000, 70 + bits, bits);
          const std::span<const std::uint8_t> all(pixels);
          ReferenceEncoder reference;
          reference.Start(bits);
          auto state = std::make_unique<lzw::EncoderState>();
          UseDirectTable(*state, direct);
          state->MapBits = bits;
          Bytes ours;
          tolve::VectorSink sink{ours};
          tolve::EncodePixels(*state, all.first(before), sink);
          for (std::uint8_t p : all.first(before)) reference.Feed(p);
          std::vector<std::uint32_t> empty;
          for (std::uint32_t slot = 0; slot < lzw::HashSlots; ++slot) {
            const bool isEmpty =
                direct ? !lzw::SlotTaken(*state, slot) : state->HashSlot[slot] == 0;
            ASSERT_EQ(isEmpty, reference.SlotEmpty(static_cast<int>(slot)));
            if (isEmpty) empty.push_back(slot);
          }
          const std::size_t every = open == 0 ? empty.size() + 1 : empty.size() / open;
          for (std::size_t i = 0; i < empty.size(); ++i) {
            if (i % every == every / 2) continue;
            if (direct)
              lzw::TakeSlot(*state, empty[i]);
            else
              state->HashSlot[empty[i]] = Junk;
            reference.TakeSlot(static_cast<int>(empty[i]));
          }
          tolve::EncodePixels(*state, all.subspan(before), sink);
          tolve::FinishRaster(*state, sink);
          for (std::uint8_t p : all.subspan(before)) reference.Feed(p);
          reference.Finish();
          EXPECT_EQ(ours, reference.Written());
          if (open <= 6) {
            EXPECT_GT(reference.Unstored(), 100);
          }
        }
}

// A sink that fails once it would hold more than Limit bytes.
struct FailingSink {
  Bytes& Out;
  std::size_t Limit;
  void Write(const std::uint8_t* bytes, std::size_t count) {
    if (Out.size() + count > Limit) throw std::runtime_error("full");
    Out.insert(Out.end(), bytes, bytes + count);
  }
};

// A raster stopped by its sink, after some tables or within the first, in
// noise or in runs: the next raster of the same state starts afresh.
TEST(LzwEncoder, RasterStoppedByItsSinkLeavesTheNextIntact) {
  Bytes runs;
  for (int i = 0; i < 30000; ++i) runs.push_back(static_cast<std::uint8_t>((i / 40) % 7));
  const Bytes noise = Noise(30000, 5);
  Bytes noiseThenRuns = noise, runsThenNoise = runs;
  noiseThenRuns.insert(noiseThenRuns.end(), runs.begin(), runs.end());
  runsThenNoise.insert(runsThenNoise.end(), noise.begin(), noise.end());
  const Bytes next = Noise(30000, 6, 6);
  const Bytes expected = ReferenceEncoder().Encode(6, next);
  for (const bool direct : {false, true})
    for (const Bytes* first : {&noiseThenRuns, &runsThenNoise})
      for (const std::size_t limit : {600u, 3000u, 20000u}) {
        auto state = std::make_unique<tolve::lzw::EncoderState>();
        UseDirectTable(*state, direct);
        state->MapBits = 8;
        Bytes lost;
        FailingSink failing{lost, limit};
        EXPECT_THROW(tolve::EncodePixels(*state, *first, failing), std::runtime_error);
        state->NewRaster = true;
        state->MapBits = 6;
        Bytes ours;
        tolve::VectorSink sink{ours};
        tolve::EncodePixels(*state, next, sink);
        tolve::FinishRaster(*state, sink);
        EXPECT_EQ(ours, expected) << "stopped at " << limit << " bytes"
                                  << (direct ? ", direct" : "");
      }
}

// One state through rasters of code sizes narrower and wider than the one
// before, one of them stopped by its sink halfway: the direct table kept from
// one raster to the next leaves nothing of an earlier raster behind.
TEST(LzwEncoder, RastersOfChangingWidthOnOneStateKeepApart) {
  auto state = std::make_unique<tolve::lzw::EncoderState>();
  UseDirectTable(*state, true);
  int seed = 40;
  for (const int bits : {4, 8, 3, 8, 2, 6, 5, 8}) {
    SCOPED_TRACE(std::to_string(bits) + " bits");
    const Bytes pixels = Noise(20000, static_cast<std::uint32_t>(++seed), bits);
    state->NewRaster = true;
    state->MapBits = static_cast<std::uint16_t>(bits);
    if (bits == 3) {
      Bytes lost;
      FailingSink failing{lost, 2000};
      EXPECT_THROW(tolve::EncodePixels(*state, pixels, failing), std::runtime_error);
      continue;
    }
    Bytes ours;
    tolve::VectorSink sink{ours};
    tolve::EncodePixels(*state, pixels, sink);
    tolve::FinishRaster(*state, sink);
    EXPECT_EQ(ours, ReferenceEncoder().Encode(bits, pixels));
  }
}

// A state moved, with its table, into a vector and on to a raster there;
// the state moved from, left without a table, encodes on too.
TEST(LzwEncoder, AStateMovedTakesItsTableAlong) {
  const Bytes first = Noise(30000, 81), second = Noise(30000, 82, 6);
  const auto encode = [](tolve::lzw::EncoderState& state, const Bytes& pixels, std::uint16_t bits) {
    state.NewRaster = true;
    state.MapBits = bits;
    Bytes out;
    tolve::VectorSink sink{out};
    tolve::EncodePixels(state, pixels, sink);
    tolve::FinishRaster(state, sink);
    return out;
  };
  tolve::lzw::EncoderState state;
  UseDirectTable(state, true);
  EXPECT_EQ(encode(state, first, 8), ReferenceEncoder().Encode(8, first));
  std::vector<tolve::lzw::EncoderState> states;
  states.push_back(std::move(state));
  EXPECT_TRUE(states[0].StringCode);
  EXPECT_FALSE(state.StringCode);
  EXPECT_EQ(encode(states[0], second, 6), ReferenceEncoder().Encode(6, second));
  EXPECT_EQ(encode(state, second, 6), ReferenceEncoder().Encode(6, second));
  states.clear();  // its table back to the cache, emptied
  tolve::lzw::EncoderState next;
  next.RasterPixels = tolve::lzw::DirectTableFor;
  EXPECT_EQ(encode(next, first, 8), ReferenceEncoder().Encode(8, first));
  EXPECT_TRUE(next.StringCode);
}

// Writers on many threads at once, each state taking a direct table and
// giving it back when it goes, more of them than the cache keeps: every
// raster is the plain algorithm's, so no table comes back with an entry
// left in it, nor goes to two states.
TEST(LzwEncoderThreads, StatesTakeAndGiveBackDirectTablesAtOnce) {
  tolve::lzw::DropCachedStringTables();
  std::vector<Bytes> inputs, expected;
  for (int k = 0; k < 4; ++k) {
    inputs.push_back(Noise(30000 + 5000 * k, static_cast<std::uint32_t>(90 + k), 8 - k));
    expected.push_back(ReferenceEncoder().Encode(static_cast<std::uint16_t>(8 - k), inputs.back()));
  }
  constexpr int Threads = 12, Rounds = 6;
  std::vector<int> wrong(Threads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < Threads; ++t)
    threads.emplace_back([&, t] {
      for (int r = 0; r < Rounds; ++r) {
        const int k = (t + r) % 4;
        auto state = std::make_unique<tolve::lzw::EncoderState>();
        state->RasterPixels = tolve::lzw::DirectTableFor;  // a table from the first raster
        state->MapBits = static_cast<std::uint16_t>(8 - k);
        Bytes ours;
        tolve::VectorSink sink{ours};
        tolve::EncodePixels(*state, inputs[k], sink);
        tolve::FinishRaster(*state, sink);
        wrong[t] += ours != expected[k] || !state->StringCode;
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < Threads; ++t) EXPECT_EQ(wrong[t], 0) << "thread " << t;
}

}  // namespace
