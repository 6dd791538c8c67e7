// The whole-file writer: what it writes reads back the same through our
// reader, giflib and Pillow; its rasters are the global encoder's bytes; many
// writers at once write what one does.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "gif/lzw_encode.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Whole files to copy: the corpus's (those read without error) and an
// animation with every kind of block.
std::vector<Bytes> Sources() {
  std::vector<Bytes> files;
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR)) {
    if (entry.path().extension() != ".gif") continue;
    Bytes bytes = testsupport::ReadFileBytes(entry.path().string());
    if (!mirpa::ReadGif(bytes).Error) files.push_back(std::move(bytes));
  }
  files.push_back(testsupport::MakeWithTool(
      "convert -comment 'two words' -loop 4 -delay 9 -dispose previous -page 40x30+0+0 "
      "-size 40x30 plasma:fractal -seed 2 -page 40x30+30+20 -size 16x16 gradient:blue-white "
      "-dispose background -page 40x30+5+5 \\( -size 9x7 xc:none -fill red -draw 'point 4,3' \\) "
      "-interlace gif gif:\"$OUT\""));
  return files;
}

void ExpectSameFile(const mirpa::GifFile& a, const mirpa::GifFile& b) {
  EXPECT_EQ(a.Screen.Width, b.Screen.Width);
  EXPECT_EQ(a.Screen.Height, b.Screen.Height);
  EXPECT_EQ(a.Screen.Background, b.Screen.Background);
  EXPECT_EQ(a.Screen.GlobalMap, b.Screen.GlobalMap);
  EXPECT_EQ(a.Comments, b.Comments);
  EXPECT_EQ(a.LoopCount, b.LoopCount);
  ASSERT_EQ(a.Frames.size(), b.Frames.size());
  for (std::size_t i = 0; i < a.Frames.size(); ++i) {
    const mirpa::Frame &x = a.Frames[i], &y = b.Frames[i];
    EXPECT_EQ(std::tie(x.Left, x.Top, x.Width, x.Height, x.Interlaced),
              std::tie(y.Left, y.Top, y.Width, y.Height, y.Interlaced));
    EXPECT_EQ(x.LocalMap, y.LocalMap);
    EXPECT_EQ(x.Indices, y.Indices);
    EXPECT_EQ(x.Control.has_value(), y.Control.has_value());
    if (x.Control && y.Control) {
      EXPECT_EQ(x.Control->Delay, y.Control->Delay);
      EXPECT_EQ(x.Control->Disposal, y.Control->Disposal);
      EXPECT_EQ(x.Control->Transparent, y.Control->Transparent);
    }
  }
}

// Pillow's view of a file: each frame as shown, RGBA, and the loop count.
std::string PillowView(const Bytes& gif) {
  const testsupport::ScratchDir dir("gif_writer_test");
  testsupport::WriteFileBytes(dir.Path("in.gif"), gif);
  const Bytes text = testsupport::MakeWithTool(
      "/usr/bin/python3 -c \"import hashlib\nfrom PIL import Image, "
      "ImageSequence\nim=Image.open('" +
      dir.Path("in.gif") +
      "')\nout=[hashlib.sha256(f.convert('RGBA').tobytes()).hexdigest() for f in "
      "ImageSequence.Iterator(im)]\nopen('$OUT','w').write(' '.join(out)+' loop '+str(im.info.get("
      "'loop')))\"");
  return std::string(text.begin(), text.end());
}

TEST(GifWriter, RoundTripReadsBackThroughOurReaderGiflibAndPillow) {
  const std::vector<Bytes> sources = Sources();
  for (std::size_t n = 0; n < sources.size(); ++n) {
    const Bytes& source = sources[n];
    SCOPED_TRACE(n);
    const mirpa::GifFile read = mirpa::ReadGif(source);
    const tolve::WriteResult written = tolve::WriteGif(read);
    ASSERT_TRUE(written) << written.Error.Message;
    const mirpa::GifFile again = mirpa::ReadGif(written.Bytes);
    ASSERT_FALSE(again.Error) << again.Error.Message;
    ExpectSameFile(read, again);

    // giflib and Pillow read the copy wherever giflib reads the source
    // (it refuses images of no pixels).
    if (!testsupport::DecodeWithGiflib(source)) continue;
    std::string error;
    const auto giflib = testsupport::DecodeWithGiflib(written.Bytes, &error);
    ASSERT_TRUE(giflib.has_value()) << error;
    ASSERT_EQ(giflib->Images.size(), read.Frames.size());
    for (std::size_t i = 0; i < read.Frames.size(); ++i)
      EXPECT_EQ(giflib->Images[i].Pixels, read.Frames[i].Indices);
    // Pillow refuses frames far out at the end of the coordinates as too big.
    const bool farOut = std::any_of(read.Frames.begin(), read.Frames.end(), [](const auto& f) {
      return f.Left + f.Width > 16384 || f.Top + f.Height > 16384;
    });
    if (!farOut) {
      EXPECT_EQ(PillowView(written.Bytes), PillowView(source));
    }
  }
}

TEST(GifWriter, VersionAndRecords) {
  mirpa::GifFile file;
  file.Screen.Width = 3;
  file.Screen.Height = 1;
  file.Screen.GlobalMap = {{0, 0, 0}, {255, 255, 255}, {255, 0, 0}};
  mirpa::Frame frame;
  frame.Width = 3;
  frame.Height = 1;
  frame.Indices = {0, 1, 2};
  file.Frames.push_back(frame);
  const Bytes plain = tolve::WriteGif(file).Bytes;
  EXPECT_EQ(std::string(plain.begin(), plain.begin() + 6), "GIF87a");
  EXPECT_EQ(plain[10], 0x91);  // a global map of 4 colours (3 filled up with black)
  EXPECT_EQ(plain.back(), ';');
  EXPECT_EQ(plain[6 + 7 + 12], ',');
  file.Frames[0].Control = mirpa::FrameControl{25, 2, false, 1};
  const Bytes animated = tolve::WriteGif(file).Bytes;
  EXPECT_EQ(std::string(animated.begin(), animated.begin() + 6), "GIF89a");
  const Bytes asked87 = tolve::WriteGif(file, tolve::GifVersion::Gif87a).Bytes;
  EXPECT_EQ(std::string(asked87.begin(), asked87.begin() + 6), "GIF87a");
  const mirpa::GifFile back = mirpa::ReadGif(animated);
  ASSERT_TRUE(back.Frames.at(0).Control.has_value());
  EXPECT_EQ(back.Frames[0].Control->Delay, 25);
  EXPECT_EQ(back.Frames[0].Control->Transparent, 1);

  // An index beyond the map widens the raster's code size; it is kept.
  mirpa::GifFile beyond = file;
  beyond.Frames[0].Indices = {0, 200, 3};
  EXPECT_EQ(mirpa::ReadGif(tolve::WriteGif(beyond).Bytes).Frames.at(0).Indices,
            beyond.Frames[0].Indices);

  file.Frames[0].Indices.pop_back();
  const tolve::WriteResult wrong = tolve::WriteGif(file);
  EXPECT_FALSE(wrong);
  EXPECT_EQ(mirpa::ReadGif(wrong.Bytes).Frames.size(), 0u);
}

// Pixels of several kinds: runs, noise, few colours.
Bytes Picture(int seed, std::size_t count) {
  Bytes pixels(count);
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < count; ++i) {
    x = x * 1103515245u + 12345u;
    pixels[i] = static_cast<std::uint8_t>((i / 97) % 3 == 0 ? (i / 500) : (x >> 24));
  }
  return pixels;
}

// One picture as a file of one frame.
mirpa::GifFile OneFrame(const Bytes& pixels) {
  mirpa::GifFile file;
  file.Screen = {300, 200, 0, 8, mirpa::Palette(256)};
  mirpa::Frame frame;
  frame.Width = 300;
  frame.Height = 200;
  frame.Indices = pixels;
  file.Frames.push_back(frame);
  return file;
}

constexpr std::size_t RasterAt = 6 + 7 + 768 + 10;  // after the header, map and descriptor

TEST(GifWriter, RastersAreTheGlobalEncodersBytes) {
  // The raster of the global interface for one picture at 8 bits.
  const Bytes pixels = Picture(1, 300 * 200);
  Bytes global;
  tolve::VectorSink globalSink{global};
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {8, 8};
  tolve::InitEncoder();
  tolve::EncodePixels(pixels, globalSink);
  tolve::FinishRaster(globalSink);

  const Bytes written = tolve::WriteGif(OneFrame(pixels)).Bytes;
  ASSERT_EQ(written.size(), RasterAt + global.size() + 1);
  EXPECT_TRUE(std::equal(global.begin(), global.end(), written.begin() + RasterAt));
}

TEST(GifWriterThreads, ManyWritersAtOnceWriteWhatOneWrites) {
  // Two writers taking rows in turn, and eight on threads, write what one
  // writer alone does.
  std::vector<Bytes> alone;
  for (int seed = 0; seed < 8; ++seed)
    alone.push_back(tolve::WriteGif(OneFrame(Picture(seed, 300 * 200))).Bytes);
  Bytes a, b;
  tolve::lzw::EncoderState sa, sb;
  tolve::VectorSink toA{a}, toB{b};
  sa.MapBits = sb.MapBits = 8;
  const Bytes pa = Picture(0, 300 * 200), pb = Picture(1, 300 * 200);
  for (std::size_t y = 0; y < 200; ++y) {
    tolve::EncodePixels(sa, std::span(pa).subspan(y * 300, 300), toA);
    tolve::EncodePixels(sb, std::span(pb).subspan(y * 300, 300), toB);
  }
  tolve::FinishRaster(sa, toA);
  tolve::FinishRaster(sb, toB);
  EXPECT_TRUE(std::equal(a.begin(), a.end(), alone[0].begin() + RasterAt));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), alone[1].begin() + RasterAt));

  std::vector<Bytes> threaded(8);
  std::vector<std::thread> threads;
  for (int seed = 0; seed < 8; ++seed)
    threads.emplace_back([&, seed] {
      const mirpa::GifFile own = OneFrame(Picture(seed, 300 * 200));
      for (int round = 0; round < 3; ++round)
        threaded[static_cast<std::size_t>(seed)] = tolve::WriteGif(own).Bytes;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(threaded, alone);
}

}  // namespace
