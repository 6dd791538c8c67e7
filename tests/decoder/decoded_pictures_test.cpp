// Whole files made by independent tools, decoded by the library and by
// giflib: every header value, map and pixel must agree.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using Bytes = std::vector<std::uint8_t>;

void ExpectSameAsGiflib(const Bytes& file) {
  // Stops before either decoder runs, so that a missing input is reported as such. A fatal failure
  // leaves only this helper; the tests that call it still go on to their own checks.
  ASSERT_FALSE(file.empty());
  std::string error;
  auto reference = testsupport::DecodeWithGiflib(file, &error);
  ASSERT_TRUE(reference.has_value()) << error;
  DecodedStream ours = DecodeStream(file);
  EXPECT_FALSE(ours.Stopped);
  EXPECT_EQ(ours.ScreenWidth, reference->ScreenWidth);
  EXPECT_EQ(ours.ScreenHeight, reference->ScreenHeight);
  EXPECT_EQ(ours.ColorBits, reference->ColorResolution);
  EXPECT_EQ(ours.Background, reference->Background);
  EXPECT_EQ(ours.HasGlobalMap, reference->HasGlobalMap);
  EXPECT_EQ(ours.GlobalMap, reference->GlobalMap);
  ASSERT_EQ(ours.Images.size(), reference->Images.size());
  for (std::size_t i = 0; i < ours.Images.size(); ++i) {
    SCOPED_TRACE("image " + std::to_string(i));
    const DecodedImage& a = ours.Images[i];
    const testsupport::GiflibImage& b = reference->Images[i];
    EXPECT_EQ(a.Result, 0);
    EXPECT_EQ(a.Left, b.Left);
    EXPECT_EQ(a.Top, b.Top);
    EXPECT_EQ(a.Width, b.Width);
    EXPECT_EQ(a.Height, b.Height);
    EXPECT_EQ(a.Interlaced, b.Interlaced);
    EXPECT_EQ(a.HasLocalMap, b.HasLocalMap);
    // Our Map is the map in force, the local one or else the global one, while giflib's result
    // keeps the two apart; hence the choice.
    EXPECT_EQ(a.Map, b.HasLocalMap ? b.LocalMap : reference->GlobalMap);
    // Pixels run from the top row down on both sides, also for an interlaced image, so no
    // reordering is needed here.
    EXPECT_EQ(a.Pixels, b.Pixels);
  }
}

TEST(DecodedPictures, ImageMagick) {
  const char* cases[] = {
      "convert -seed 3 -size 37x23 plasma: -colors 2 +dither gif87:$OUT",
      "convert -seed 4 -size 37x23 plasma: -colors 4 gif87:$OUT",
      "convert -seed 5 -size 37x23 plasma: -colors 16 -interlace GIF gif87:$OUT",
      "convert -seed 6 -size 37x23 plasma: -colors 256 gif87:$OUT",
      "convert -size 64x48 gradient:red-blue -colors 200 -interlace GIF gif87:$OUT",
      "convert -size 1x1 xc:white gif87:$OUT",
      "convert -seed 7 -size 300x2 plasma: -colors 64 gif87:$OUT",
  };
  for (const char* command : cases) {
    SCOPED_TRACE(command);
    ExpectSameAsGiflib(testsupport::MakeWithTool(command));
  }
}

TEST(DecodedPictures, PillowSeveralImagesWithLocalMaps) {
  // Four images of 1, 2, 4 and 8 bits, each with its own palette, then the
  // same interlaced.
  const std::string script = R"PY(
import os
from PIL import Image
frames = []
for i, (bits, w, h) in enumerate([(1, 40, 30), (2, 33, 17), (4, 40, 30), (8, 29, 31)]):
    n = 1 << bits
    im = Image.new('P', (w, h))
    pal = []
    for c in range(n):
        pal += [(c * 37 + i * 50) % 256, (c * 91 + i) % 256, (c * 13 + 7 * i) % 256]
    im.putpalette(pal)
    im.putdata([((x * 3 + y * 5 + x * y) // (1 + i)) % n for y in range(h) for x in range(w)])
    frames.append(im)
frames[0].save(os.environ['OUT'], save_all=True, append_images=frames[1:],
               interlace=INTERLACE, optimize=False)
)PY";
  for (const char* interlace : {"False", "True"}) {
    SCOPED_TRACE(interlace);
    std::string body = script;
    // The search is case-sensitive, so it finds the placeholder and not the keyword before it.
    // Working on a copy keeps the placeholder in script for the second round.
    body.replace(body.find("INTERLACE"), 9, interlace);
    // The quotes around EOF keep the shell from expanding anything in the Python text, and the
    // script's last newline puts the closing EOF on a line of its own.
    Bytes file = testsupport::MakeWithTool("/usr/bin/python3 - <<'EOF'\n" + body + "EOF\n");
    ExpectSameAsGiflib(file);
    DecodedStream ours = DecodeStream(file);
    // Agreement with giflib would also hold if the tool had written fewer images, so the count is
    // checked against the four the script makes.
    EXPECT_EQ(ours.Images.size(), 4u);
  }
}

TEST(DecodedPictures, GiflibEncoderAllDepthsAndShapes) {
  struct Shape {
    int width, height;
  };
  for (int bits = 1; bits <= 8; ++bits) {
    // Few rows leave interlace passes empty: three rows are stored as 0, 2, 1 with nothing in the
    // second pass, which starts at row 4, and a single row fills only the first pass.
    for (Shape s : {Shape{1, 1}, Shape{7, 3}, Shape{37, 23}, Shape{129, 40}}) {
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(std::to_string(bits) + " bits " + std::to_string(s.width) + "x" +
                     std::to_string(s.height) + (interlaced ? " interlaced" : ""));
        Bytes pixels(static_cast<std::size_t>(s.width) * s.height);
        std::uint32_t v = 12345u * static_cast<std::uint32_t>(bits);
        for (std::size_t i = 0; i < pixels.size(); ++i) {
          // mostly runs, some noise: long strings and table resets both
          v = v * 1103515245u + 12345u;
          // About one pixel in five is noise; the rest follow i / 9, nine equal pixels in a row.
          // The mask keeps the value within the depth: with 3 bits, i = 80 gives 8, which wraps to
          // 0.
          pixels[i] = static_cast<std::uint8_t>(((v >> 16) % 5 == 0 ? (v >> 8) : i / 9) &
                                                ((1u << bits) - 1));
        }
        Bytes file = testsupport::EncodeWithGiflib(s.width, s.height, bits, pixels, interlaced);
        ExpectSameAsGiflib(file);
        DecodedStream ours = DecodeStream(file);
        ASSERT_EQ(ours.Images.size(), 1u);
        // Compares with the pixels that went in, so a mistake shared by both decoders would show
        // as well.
        EXPECT_EQ(ours.Images[0].Pixels, pixels);
      }
    }
  }
}

// A GIF table holds 4096 codes; at 8 bits the 256 roots, the clear code and the end code leave
// 3838 for new strings. Noise seldom repeats a pair, so nearly every one of the 51200 pixels uses
// up an entry.
TEST(DecodedPictures, LargeNoiseFillsAndResetsTheTable) {
  // Uniform noise makes the encoder clear its table again and again.
  Bytes pixels(256u * 200u);
  std::uint32_t v = 99;
  for (auto& p : pixels) {
    v = v * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat quickly: bit 0 merely
    // alternates.
    p = static_cast<std::uint8_t>(v >> 24);
  }
  Bytes file = testsupport::EncodeWithGiflib(256, 200, 8, pixels);
  DecodedStream ours = DecodeStream(file);
  ASSERT_EQ(ours.Images.size(), 1u);
  EXPECT_EQ(ours.Images[0].Result, 0);
  EXPECT_EQ(ours.Images[0].Pixels, pixels);
}

TEST(DecodedPictures, RastersWithoutLeadingClearOrEndCode) {
  // Shapes other encoders write: a raster whose first code is a root, and
  // a raster that holds all its pixels but ends at its terminator with no
  // end code. Every image of the file is kept, with giflib's pixels.
  struct Shape {
    bool leadingClear, withEnd;
  };
  for (int minCodeSize : {2, 5, 8}) {
    SCOPED_TRACE("minimum code size " + std::to_string(minCodeSize));
    std::vector<giftest::Image> images;
    std::uint32_t v = 7u * static_cast<std::uint32_t>(minCodeSize);
    int top = 0;
    // Images that follow a raster with no end code show that reading resumes after the terminator.
    // The last one opens with no clear code behind the large image, so strings left over from that
    // raster would spoil it.
    for (Shape shape : {Shape{false, true}, Shape{true, false}, Shape{false, false},
                        Shape{true, true}, Shape{false, false}}) {
      // The fourth image is large and noisy enough to fill the table.
      int width = 30, height = images.size() == 3 ? 150 : 12;
      giftest::Image image(0, top, width, height);
      for (int i = 0; i < width * height; ++i) {
        v = v * 1103515245u + 12345u;
        int noisy = images.size() == 3 || (v >> 16) % 4 == 0;
        image.Pixels.push_back(
            static_cast<int>((noisy ? v >> 20 : i / 7u) & ((1u << minCodeSize) - 1)));
      }
      image.RasterBytes =
          giftest::LzwRaster(minCodeSize, image.Pixels, shape.leadingClear, shape.withEnd);
      images.push_back(image);
      top += height;
    }
    Bytes file = giftest::File(30, top, 8, images);
    ExpectSameAsGiflib(file);
    DecodedStream ours = DecodeStream(file);
    ASSERT_EQ(ours.Images.size(), images.size());
    // The builder holds pixels as int; the mask above kept them to at most 8 bits, so the
    // conversion to bytes loses nothing.
    for (std::size_t i = 0; i < images.size(); ++i)
      EXPECT_EQ(ours.Images[i].Pixels, Bytes(images[i].Pixels.begin(), images[i].Pixels.end()));
  }
}

}  // namespace
}  // namespace decodertest
