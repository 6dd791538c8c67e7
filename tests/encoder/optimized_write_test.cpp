// Files written with WriteOptions::Optimize: every frame composes to the
// input's canvas, with its delay, the loop count and comments kept; never
// larger than the plain write, and much smaller where little changes;
// giflib reads them; the option off writes the plain bytes.
#include <gtest/gtest.h>

#include <random>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/giflib_io.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using mirpa::Frame;
using mirpa::FrameControl;
using mirpa::GifFile;

std::vector<std::uint16_t> Delays(const GifFile& file) {
  std::vector<std::uint16_t> delays;
  for (const Frame& frame : file.Frames) delays.push_back(frame.Control ? frame.Control->Delay : 0);
  return delays;
}

// A frame's blocks but its graphic controls, which the writer writes anew.
std::vector<mirpa::Extension> KeptBlocks(const Frame& frame) {
  std::vector<mirpa::Extension> kept;
  for (const mirpa::Extension& block : frame.Extensions)
    if (block.Label != mirpa::GraphicControlLabel) kept.push_back(block);
  return kept;
}

// The optimized write of `read` against the plain one: the same canvases,
// delays, loop count, comments and other blocks, no more bytes. Its bytes.
Bytes ExpectSameAnimation(const GifFile& read) {
  const tolve::WriteResult plain = tolve::WriteGif(read);
  const tolve::WriteResult optimized = tolve::WriteGif(read, tolve::WriteOptions{.Optimize = true});
  EXPECT_EQ(optimized.Error.Kind, plain.Error.Kind);
  EXPECT_LE(optimized.Bytes.size(), plain.Bytes.size());
  const GifFile again = mirpa::ReadGif(optimized.Bytes);
  EXPECT_FALSE(again.Error && !read.Error) << again.Error.Message;
  EXPECT_EQ(again.Frames.size(), read.Frames.size());
  EXPECT_EQ(Delays(again), Delays(read));
  EXPECT_EQ(again.LoopCount, read.LoopCount);
  EXPECT_EQ(again.Comments, read.Comments);
  // The blocks where the plain write has them (a file built by hand has
  // its looping block and comments put in front of the first frame).
  const GifFile plainAgain = mirpa::ReadGif(plain.Bytes);
  EXPECT_EQ(again.Trailing, plainAgain.Trailing);
  for (std::size_t f = 0; f < std::min(again.Frames.size(), plainAgain.Frames.size()); ++f)
    EXPECT_EQ(KeptBlocks(again.Frames[f]), KeptBlocks(plainAgain.Frames[f])) << "frame " << f;
  const auto want = mirpa::ComposeAll(read);
  const auto got = mirpa::ComposeAll(again);
  EXPECT_EQ(got.size(), want.size());
  for (std::size_t f = 0; f < std::min(got.size(), want.size()); ++f)
    EXPECT_TRUE(got[f] == want[f]) << "frame " << f << " composes differently";
  return optimized.Bytes;
}

// A file of frames on a screen with a global map of `colors` greys.
GifFile Animation(std::uint16_t width, std::uint16_t height, std::size_t colors) {
  GifFile file;
  file.Screen.Width = width;
  file.Screen.Height = height;
  for (std::size_t i = 0; i < colors; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / (colors - 1));
    file.Screen.GlobalMap.push_back({v, static_cast<std::uint8_t>(255 - v), v});
  }
  file.LoopCount = 0;
  file.Comments = {"made in the test"};
  return file;
}

Frame Full(const GifFile& file, std::vector<std::uint8_t> indices,
           FrameControl control = {10, 0, false, std::nullopt}) {
  Frame frame;
  frame.Width = file.Screen.Width;
  frame.Height = file.Screen.Height;
  frame.Indices = std::move(indices);
  frame.Control = control;
  return frame;
}

// A busy background of 16 colours and a 12x9 sprite moving over it, every
// frame the whole screen.
GifFile MovingSprite() {
  GifFile file = Animation(96, 64, 16);
  std::mt19937 random(7);
  std::vector<std::uint8_t> background(96 * 64);
  for (auto& pixel : background) pixel = static_cast<std::uint8_t>(random() % 12);
  for (int f = 0; f < 12; ++f) {
    std::vector<std::uint8_t> pixels = background;
    for (int y = 0; y < 9; ++y)
      for (int x = 0; x < 12; ++x) pixels[(20 + y + f) * 96 + 5 + x + 6 * f] = 13 + (x + y) % 3;
    file.Frames.push_back(Full(file, std::move(pixels)));
  }
  return file;
}

// Off, and for a file with a frame the writer refuses, the plain bytes.
TEST(OptimizedWrite, OffOrWithAFrameRefusedWritesThePlainBytes) {
  GifFile file = MovingSprite();
  EXPECT_EQ(tolve::WriteGif(file, tolve::WriteOptions{}).Bytes, tolve::WriteGif(file).Bytes);
  EXPECT_EQ(tolve::WriteGif(file, tolve::WriteOptions{tolve::GifVersion::Gif87a}).Bytes,
            tolve::WriteGif(file, tolve::GifVersion::Gif87a).Bytes);
  file.Frames[3].LocalMap.resize(300);
  const tolve::WriteResult optimized = tolve::WriteGif(file, tolve::WriteOptions{.Optimize = true});
  EXPECT_EQ(optimized.Error.Kind, mirpa::ErrorKind::BadFrame);
  EXPECT_EQ(optimized.Bytes, tolve::WriteGif(file).Bytes);
}

TEST(OptimizedWrite, CorpusAndToolAnimationsComposeAsRead) {
  for (const std::string& path : giftest::CorpusFiles()) {
    SCOPED_TRACE(path);
    ExpectSameAnimation(mirpa::ReadGif(testsupport::ReadFileBytes(path)));
  }
  for (const auto& [name, path] : giftest::ToolAnimations()) {
    SCOPED_TRACE(name);
    const GifFile read = mirpa::ReadGif(testsupport::ReadFileBytes(path));
    const Bytes optimized = ExpectSameAnimation(read);
    std::string error;
    EXPECT_TRUE(testsupport::DecodeWithGiflib(optimized, &error).has_value()) << error;
  }
}

// Animations made by ImageMagick as real ones are: full frames, and the
// same already optimized by it; a sprite with disposal 2 and 3 on a
// transparent screen; a crossfade of photos with a map each.
TEST(OptimizedWrite, MadeAnimationsComposeAsReadAndShrink) {
  struct Made {
    const char* name;
    const char* command;
    double mostOfPlain;  // the optimized file at most this share of the plain write
  };
  const Made made[] = {
      {"scrolling rose",
       "convert rose: -resize 60x40! \\( +clone -roll +6+0 \\) "
       "\\( +clone -roll +6+0 \\) \\( +clone -roll +6+0 \\) -delay 8 gif:\"$OUT\"",
       1.0},
      {"counter",
       "convert -size 60x24 xc:white -delay 50 -loop 0 "
       "\\( -clone 0 -draw \"text 4,18 '0001'\" \\) "
       "\\( -clone 0 -draw \"text 4,18 '0002'\" \\) "
       "\\( -clone 0 -draw \"text 4,18 '0003'\" \\) -delete 0 gif:\"$OUT\"",
       0.8},
      {"layers optimized",
       "convert rose: -resize 60x40! \\( +clone -fill red -draw "
       "'circle 10,10 10,14' \\) \\( +clone -fill blue -draw "
       "'rectangle 30,20 40,30' \\) -layers Optimize gif:\"$OUT\"",
       1.0},
      {"sprite dispose background",
       "convert -dispose background -size 40x30 xc:none -page 40x30+2+2 \\( -size 8x8 xc:red \\) "
       "-page 40x30+12+8 \\( -size 8x8 xc:red \\) -page 40x30+24+16 \\( -size 8x8 xc:red \\) "
       "-loop 0 gif:\"$OUT\"",
       1.0},
      {"sprite dispose previous",
       "convert -dispose none granite: -resize 40x30! -dispose previous "
       "-page 40x30+2+2 \\( -size 8x8 xc:red \\) -page 40x30+12+8 \\( -size 8x8 xc:red \\) "
       "-page 40x30+24+16 \\( -size 8x8 xc:red \\) gif:\"$OUT\"",
       1.0},
      {"crossfade", "convert rose: \\( granite: -resize 70x46! \\) -morph 3 -delay 5 gif:\"$OUT\"",
       1.0},
  };
  for (const Made& m : made) {
    SCOPED_TRACE(m.name);
    const GifFile read = mirpa::ReadGif(testsupport::MakeWithTool(m.command));
    ASSERT_FALSE(read.Error) << read.Error.Message;
    const Bytes optimized = ExpectSameAnimation(read);
    EXPECT_LE(optimized.size(), m.mostOfPlain * tolve::WriteGif(read).Bytes.size());
    std::string error;
    EXPECT_TRUE(testsupport::DecodeWithGiflib(optimized, &error).has_value()) << error;
  }
}

// Built here: the moving sprite, a still frame (a 1x1 frame keeps its
// delay), frames with local maps, one partly off the screen, one with a
// transparent index, and frames of 256 colours that leave no index free.
TEST(OptimizedWrite, BuiltAnimationsComposeAsRead) {
  GifFile sprite = MovingSprite();
  // An application block before a frame and one after the last stay.
  const mirpa::Extension application{
      0xFF, {11, 'A', 'P', 'P', 'L', 'I', 'C', 'A', 'T', 'I', 'O', 'N', 3, 'a', 'b', 'c', 0}};
  sprite.Frames[2].Extensions.push_back(application);
  sprite.Trailing.push_back(application);
  const Bytes small = ExpectSameAnimation(sprite);
  EXPECT_LT(small.size() * 3, tolve::WriteGif(sprite).Bytes.size());

  GifFile still = sprite;
  still.Frames.resize(3);
  still.Frames[1].Indices = still.Frames[0].Indices;
  still.Frames[1].Control->Delay = 77;
  const GifFile stillAgain = mirpa::ReadGif(ExpectSameAnimation(still));
  ASSERT_EQ(stillAgain.Frames.size(), 3u);
  EXPECT_EQ(stillAgain.Frames[1].Width * stillAgain.Frames[1].Height, 1);
  // Its one index takes the smallest code size, below the global map's.
  EXPECT_EQ(stillAgain.Frames[1].MinCodeSize, 2);

  GifFile mapped = sprite;
  mapped.Frames.resize(4);
  for (std::size_t f = 1; f < 4; ++f) {
    mirpa::Palette map = sprite.Screen.GlobalMap;
    std::reverse(map.begin() + static_cast<std::ptrdiff_t>(f), map.end());
    mapped.Frames[f].LocalMap = map;
  }
  mapped.Frames[2].Left = 50;
  mapped.Frames[2].Width = 60;
  mapped.Frames[2].Height = 30;
  mapped.Frames[2].Indices.resize(60 * 30);
  mapped.Frames[3].Control = FrameControl{4, 3, false, 2};
  // Their colours are the global map's: no frame needs a map of its own.
  for (const Frame& frame : mirpa::ReadGif(ExpectSameAnimation(mapped)).Frames)
    EXPECT_TRUE(frame.LocalMap.empty());

  GifFile full = Animation(32, 16, 256);
  for (int f = 0; f < 4; ++f) {
    std::vector<std::uint8_t> pixels(32 * 16);
    for (std::size_t i = 0; i < pixels.size(); ++i)
      pixels[i] = static_cast<std::uint8_t>(i / 2 + (i % 32 == 3 ? f : 0));
    full.Frames.push_back(Full(full, std::move(pixels)));
  }
  ExpectSameAnimation(full);
}

// Seeded random animations on small screens: frames anywhere (partly or
// wholly off the screen, empty ones), maps of their own with colours
// repeated and indices beyond them, transparent indices, every disposal,
// two or three colours a frame so that what it draws is often what was
// there, which is where the ways and disposals differ; interlaced frames,
// and now and then one its raster did not fill, which is written as given
// on the input's canvas (the frames before it held to leave that).
TEST(OptimizedWrite, RandomAnimationsComposeAsRead) {
  std::mt19937 random(29);
  const auto below = [&random](unsigned n) { return static_cast<unsigned>(random() % n); };
  const mirpa::Palette colors = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  const auto map = [&](std::size_t size) {
    mirpa::Palette m;
    for (std::size_t i = 0; i < size; ++i) m.push_back(colors[below(5)]);
    return m;
  };
  for (int n = 0; n < 300; ++n) {
    SCOPED_TRACE(n);
    GifFile file;
    file.Screen.Width = static_cast<std::uint16_t>(1 + below(9));
    file.Screen.Height = static_cast<std::uint16_t>(1 + below(7));
    if (below(4) != 0) file.Screen.GlobalMap = map(std::size_t{2} << below(3));
    const unsigned frames = 1 + below(7);
    for (unsigned f = 0; f < frames; ++f) {
      Frame frame;
      frame.Left = static_cast<std::uint16_t>(below(file.Screen.Width + 2));
      frame.Top = static_cast<std::uint16_t>(below(file.Screen.Height + 2));
      if (below(3) == 0) frame.Left = frame.Top = 0;
      frame.Width = static_cast<std::uint16_t>(below(file.Screen.Width + 2));
      frame.Height = static_cast<std::uint16_t>(below(file.Screen.Height + 2));
      if (file.Screen.GlobalMap.empty() || below(3) == 0)
        frame.LocalMap = map(std::size_t{2} << below(3));
      const unsigned palette = static_cast<unsigned>(frame.MapIn(file.Screen).size()) + 1;
      const unsigned a = below(palette), b = below(palette), c = below(palette);
      for (std::size_t i = 0; i < std::size_t{frame.Width} * frame.Height; ++i) {
        const unsigned pick = below(8);
        frame.Indices.push_back(static_cast<std::uint8_t>(pick < 4 ? a : pick < 7 ? b : c));
      }
      frame.Interlaced = below(4) == 0;
      // A raster that did not fill its frame, now and then.
      if (below(12) == 0) frame.Decoded = below(static_cast<unsigned>(frame.Indices.size()) + 1);
      if (below(4) != 0) {
        frame.Control = FrameControl{static_cast<std::uint16_t>(below(20)),
                                     static_cast<std::uint8_t>(below(4)), false, std::nullopt};
        if (below(2) == 0) frame.Control->Transparent = static_cast<std::uint8_t>(below(palette));
      }
      file.Frames.push_back(std::move(frame));
    }
    ExpectSameAnimation(file);
    if (HasFailure()) break;
  }
}

// A frame its raster did not fill is written as given, on the canvas the
// input has before it: here the frames before it put back what was under
// them (disposal 3), and the cheapest ways of writing them leave another
// canvas, so they are held to leave the input's.
TEST(OptimizedWrite, AFrameItsRasterDidNotFillIsWrittenOnTheInputsCanvas) {
  GifFile file = Animation(8, 1, 4);
  file.Frames.push_back(Full(file, std::vector<std::uint8_t>(8, 0)));
  for (const std::uint8_t first : {1, 2}) {
    std::vector<std::uint8_t> pixels(8, 0);
    pixels[0] = first;
    file.Frames.push_back(Full(file, pixels, FrameControl{10, 3, false, std::nullopt}));
  }
  file.Frames.push_back(Full(file, std::vector<std::uint8_t>(8, 3)));
  file.Frames.back().Decoded = 0;
  const Bytes optimized = ExpectSameAnimation(file);
  EXPECT_LT(optimized.size(), tolve::WriteGif(file).Bytes.size());
  const GifFile again = mirpa::ReadGif(optimized);
  ASSERT_EQ(again.Frames.size(), 4u);
  EXPECT_EQ(again.Frames[3].Decoded, 0u);
}

}  // namespace
