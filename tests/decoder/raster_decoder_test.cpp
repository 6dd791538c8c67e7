// RasterDecoder, the raster decoder with tables of its own, against the
// callback form on the global tables: the same result, pixels and bytes
// consumed for every raster, one raster after another on the same object;
// the global state left as it was; objects on several threads at once
// giving what one at a time gives.
#include <gtest/gtest.h>

#include <random>
#include <span>
#include <thread>

#include "gif/decoder.h"
#include "gif/gif_file.h"
#include "gif/lzw_decode.h"
#include "gif/raster_decoder.h"
#include "gif/stream/gathered_source.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct Outcome {
  std::int16_t Result = 0;
  Bytes Pixels;
  std::size_t Consumed = 0;
  bool operator==(const Outcome&) const = default;
};

// The callback form, with pixels kept as bytes, as the memory sinks keep them.
std::span<const std::uint8_t> Input;
std::size_t InputPos = 0;
Bytes* Output = nullptr;

Outcome DecodeGlobal(std::span<const std::uint8_t> raster) {
  Outcome run;
  Input = raster;
  InputPos = 0;
  Output = &run.Pixels;
  mirpa::GifReadByte = [] { return InputPos < Input.size() ? Input[InputPos++] : std::uint8_t{0}; };
  mirpa::GifPutPixel = [](std::uint16_t pixel) {
    Output->push_back(static_cast<std::uint8_t>(pixel));
  };
  run.Result = mirpa::DecodeRaster();
  run.Consumed = InputPos;
  return run;
}

// A RasterDecoder into an image with room for every pixel (so that its
// strings are copied from its output), and one pixel at a time.
Outcome DecodeOwn(mirpa::RasterDecoder& decoder, std::span<const std::uint8_t> raster,
                  std::size_t room, std::uint64_t bound) {
  Outcome run;
  mirpa::MemorySource source{raster};
  Bytes image(room + mirpa::lzw::SmallOutput);
  mirpa::SpanSink sink{std::span<std::uint8_t>(image).first(room)};
  run.Result = decoder.Decode(source, sink, bound);
  run.Pixels.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(sink.Count));
  run.Consumed = source.Pos;
  return run;
}
struct PixelSink {
  Bytes* Out;
  void Put(std::uint16_t pixel) { Out->push_back(static_cast<std::uint8_t>(pixel)); }
};
Outcome DecodeOwnByPixel(mirpa::RasterDecoder& decoder, std::span<const std::uint8_t> raster,
                         std::uint64_t bound) {
  Outcome run;
  mirpa::MemorySource source{raster};
  PixelSink sink{&run.Pixels};
  run.Result = decoder.Decode(source, sink, bound);
  run.Consumed = source.Pos;
  return run;
}

// The global decoder's state that a RasterDecoder must not touch.
struct GlobalState {
  std::array<std::uint16_t, mirpa::TableSize> Prefix;
  std::array<std::uint8_t, mirpa::TableSize> Suffix;
  std::uint16_t CodeSize, OldCode, InCode, FirstChar;
  std::int16_t FreeCode, BitsLeft;
  std::uint32_t BitBuffer;
  bool operator==(const GlobalState&) const = default;
  static GlobalState Now() {
    return {mirpa::Prefix,    mirpa::Suffix,   mirpa::CodeSize, mirpa::OldCode,  mirpa::InCode,
            mirpa::FirstChar, mirpa::FreeCode, mirpa::BitsLeft, mirpa::BitBuffer};
  }
};

Bytes Picture(int width, int height, int bits, std::uint32_t seed, bool interlaced) {
  std::mt19937 rng(seed);
  Bytes pixels(static_cast<std::size_t>(width) * height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    const std::size_t x = i % width, y = i / width;
    const unsigned v = seed % 2 == 0 ? x / 7 + y / 3 : rng();
    pixels[i] = static_cast<std::uint8_t>(v & ((1u << bits) - 1));
  }
  const Bytes file = testsupport::EncodeWithGiflib(width, height, bits, pixels, interlaced);
  const std::size_t at = 13 + 3 * (std::size_t{1} << bits) + 10;
  return Bytes(file.begin() + static_cast<std::ptrdiff_t>(at), file.end() - 1);
}

// Rasters of every kind: pictures, every tenth truncation of one, mutants
// and random codes (beyond the table, cycles, chains too long).
std::vector<Bytes> Rasters() {
  std::vector<Bytes> rasters;
  for (int bits : {1, 4, 8})
    for (std::uint32_t seed : {2u, 3u}) rasters.push_back(Picture(97, 61, bits, seed, seed == 3));
  rasters.push_back(Picture(300, 200, 8, 4, false));
  const Bytes cut = Picture(31, 23, 5, 5, true);
  for (std::size_t n = 0; n <= cut.size(); n += 10)
    rasters.emplace_back(cut.begin(), cut.begin() + static_cast<std::ptrdiff_t>(n));
  std::mt19937 rng(77);
  for (int run = 0; run < 40; ++run) {
    Bytes mutant = rasters[static_cast<std::size_t>(run) % 6];
    for (int e = 0; e < 3; ++e) mutant[rng() % mutant.size()] = static_cast<std::uint8_t>(rng());
    rasters.push_back(mutant);
  }
  for (int minCodeSize = 1; minCodeSize <= 10; ++minCodeSize) {
    Bytes raster{static_cast<std::uint8_t>(minCodeSize)};
    for (int block = 0; block < 8; ++block) {
      raster.push_back(255);
      for (int i = 0; i < 255; ++i) raster.push_back(static_cast<std::uint8_t>(rng()));
    }
    rasters.push_back(raster);
  }
  return rasters;
}

constexpr std::uint16_t ImageWidth = 300, ImageHeight = 200;

TEST(RasterDecoder, GivesTheCallbackFormsRunAndLeavesTheGlobalsAlone) {
  const ImageSizeScope image(ImageWidth, ImageHeight);
  const std::uint64_t bound = mirpa::lzw::RunOnBound(mirpa::GifInfo);
  const std::vector<Bytes> rasters = Rasters();
  std::vector<Outcome> expected;
  for (const Bytes& raster : rasters) expected.push_back(DecodeGlobal(raster));
  const GlobalState globals = GlobalState::Now();

  // One object for all, so each raster starts from the tables the one
  // before left; and one for all a pixel at a time.
  mirpa::RasterDecoder spans, pixels;
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    SCOPED_TRACE("raster " + std::to_string(i));
    EXPECT_EQ(DecodeOwn(spans, rasters[i], expected[i].Pixels.size(), bound), expected[i]);
    EXPECT_EQ(DecodeOwnByPixel(pixels, rasters[i], bound), expected[i]);
  }
  EXPECT_TRUE(GlobalState::Now() == globals);
}

// A raster's data in sub-blocks of random lengths, cut after `keep` bytes.
Bytes Reblocked(const Bytes& raster, std::uint32_t seed, std::size_t keep) {
  Bytes data;
  for (std::size_t at = 1; at < raster.size() && raster[at] != 0; at += 1 + raster[at])
    data.insert(data.end(), raster.begin() + static_cast<std::ptrdiff_t>(at + 1),
                raster.begin() + static_cast<std::ptrdiff_t>(at + 1 + raster[at]));
  std::mt19937 rng(seed);
  Bytes blocks{raster[0]};
  for (std::size_t at = 0; at < data.size();) {
    const std::size_t length = std::min<std::size_t>(1 + rng() % 255, data.size() - at);
    blocks.push_back(static_cast<std::uint8_t>(length));
    blocks.insert(blocks.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                  data.begin() + static_cast<std::ptrdiff_t>(at + length));
    at += length;
  }
  blocks.push_back(0);
  if (keep < blocks.size()) blocks.resize(keep);
  return blocks;
}

// How far a read of sub-blocks got that stopped at `pos`: the data bytes
// read, and whether it read the zero-length block that ends the data.
struct DataRead {
  std::size_t Bytes = 0;
  bool Ran = false;
  bool operator==(const DataRead&) const = default;
};
DataRead DataReadBefore(const Bytes& raster, std::size_t pos) {
  std::size_t at = 1, data = 0;
  while (at < pos) {
    const std::size_t length = raster[at];
    if (length == 0) return {data, true};
    if (pos <= at + 1 + length) return {data + (pos - at - 1), false};
    data += length;
    at += 1 + length;
  }
  return {data, false};
}

TEST(RasterDecoder, AGatheredRasterGivesTheBlockWiseRun) {
  const ImageSizeScope image(ImageWidth, ImageHeight);
  const std::uint64_t bound = mirpa::lzw::RunOnBound(mirpa::GifInfo);
  std::vector<Bytes> rasters = Rasters();
  const Bytes picture = Picture(300, 200, 8, 4, false);
  for (std::uint32_t seed = 1; seed <= 6; ++seed)
    for (std::size_t keep : {std::size_t{3}, std::size_t{700}, picture.size() / 2, picture.size()})
      rasters.push_back(Reblocked(picture, seed, keep));

  mirpa::RasterDecoder blockWise, gathered;
  Bytes store;
  for (std::size_t i = 0; i < rasters.size(); ++i) {
    SCOPED_TRACE("raster " + std::to_string(i));
    // Zeros after the raster as real bytes, so that the block-wise read
    // counts those it reads past a cut as the gathered one does.
    Bytes padded = rasters[i];
    padded.resize(padded.size() + 300, 0);
    const Outcome expected = DecodeOwn(blockWise, padded, ImageWidth * ImageHeight, bound);

    mirpa::GatheredSource source = mirpa::Gather(rasters[i], store);
    Bytes out(ImageWidth * ImageHeight + mirpa::lzw::SmallOutput);
    mirpa::SpanSink sink{std::span<std::uint8_t>(out).first(ImageWidth * ImageHeight)};
    EXPECT_EQ(gathered.Decode(source, sink, bound), expected.Result);
    EXPECT_EQ(sink.Count, expected.Pixels.size());
    EXPECT_TRUE(std::equal(expected.Pixels.begin(), expected.Pixels.end(), out.begin()));
    EXPECT_EQ((DataRead{source.Pos - 1, source.Ran}), DataReadBefore(padded, expected.Consumed));
  }
}

TEST(RasterDecoder, ARasterEndedByTheSinkLeavesTheNextOneAsFresh) {
  const ImageSizeScope image(ImageWidth, ImageHeight);
  const std::uint64_t bound = mirpa::lzw::RunOnBound(mirpa::GifInfo);
  const Bytes noise = Picture(97, 61, 8, 3, false);
  const Bytes next = Picture(97, 61, 4, 2, false);
  struct Stop {};
  struct StoppingSink {
    std::size_t Left;
    void Put(std::uint16_t) {
      if (--Left == 0) throw Stop{};
    }
  };
  mirpa::RasterDecoder decoder;
  mirpa::MemorySource source{noise};
  StoppingSink sink{3000};
  EXPECT_THROW(decoder.Decode(source, sink, bound), Stop);
  EXPECT_EQ(DecodeOwnByPixel(decoder, next, bound), DecodeGlobal(next));
}

TEST(RasterDecoderThreads, DecodersOnThreadsGiveWhatOneAtATimeGives) {
  const std::vector<Bytes> rasters = Rasters();
  const std::uint64_t bound = 2u * ImageWidth * ImageHeight + 65536;
  mirpa::RasterDecoder alone;
  std::vector<Outcome> expected;
  for (const Bytes& raster : rasters) expected.push_back(DecodeOwnByPixel(alone, raster, bound));

  // Each thread its own decoder, over the rasters from its own start on.
  constexpr std::size_t ThreadCount = 4;
  std::vector<int> mismatches(ThreadCount, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < ThreadCount; ++t)
    threads.emplace_back([&, t] {
      mirpa::RasterDecoder decoder;
      for (std::size_t round = 0; round < 2; ++round)
        for (std::size_t k = 0; k < rasters.size(); ++k) {
          const std::size_t i = (k + t * 7) % rasters.size();
          const std::size_t room = expected[i].Pixels.size();
          if (DecodeOwn(decoder, rasters[i], room, bound) != expected[i]) ++mismatches[t];
        }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(ThreadCount, 0));
}

TEST(RasterDecoder, AWholeFileFrameOfManyPixelsIsDecodedWhole) {
  // A frame of 300 x 250 pixels, more than a run-on bound taken from any
  // other image (65,536 for none) would let through.
  Bytes pixels(300 * 250);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i % 251);
  const mirpa::GifFile file =
      mirpa::ReadGif(testsupport::EncodeWithGiflib(300, 250, 8, pixels, false));
  ASSERT_FALSE(file.Error) << file.Error.Message;
  ASSERT_EQ(file.Frames.size(), 1u);
  EXPECT_EQ(file.Frames[0].Decoded, pixels.size());
  EXPECT_EQ(file.Frames[0].Indices, pixels);
}

}  // namespace
}  // namespace decodertest
