// fuzz_seeds DIR: writes hand-made GIF streams into DIR as fuzzing seeds,
// one for each stream shape the decoder and the programs must take in their
// stride: rasters without a leading clear code or without an end code, a
// zero-length sub-block inside a raster, full 255-byte sub-blocks, a full
// table without a clear code, images beyond the screen, a big screen, empty
// images, interlaced images with local maps and extensions, the widest
// minimum code size, refused code sizes, a prefix cycle, bytes after the
// trailer, a 128-byte header in front of the signature, and animations of
// every disposal, with and without a transparent index.
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gif_builder.h"

namespace {

using giftest::Append;
using giftest::Bytes;
using giftest::Image;

std::string OutDir;
int Failures = 0;

void Write(const std::string& name, const Bytes& bytes) {
  std::string path = OutDir + "/" + name + ".gif";
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) ++Failures;
  if (f != nullptr && std::fclose(f) != 0) ++Failures;
}

// Pixels below 2^bits: runs of one colour with some noise, so that LZW
// strings of every length occur.
std::vector<int> Picture(int count, int bits, unsigned seed, int noisePercent = 20) {
  std::vector<int> pixels;
  unsigned v = seed * 2654435761u + 1;
  for (int i = 0; i < count; ++i) {
    v = v * 1103515245u + 12345u;
    bool noisy = static_cast<int>((v >> 16) % 100) < noisePercent;
    pixels.push_back(
        static_cast<int>((noisy ? (v >> 20) : static_cast<unsigned>(i / 5)) & ((1u << bits) - 1)));
  }
  return pixels;
}

Image LzwImage(int left, int top, int width, int height, int bits, unsigned seed,
               bool leadingClear = true, bool withEnd = true, int noisePercent = 20) {
  Image image(left, top, width, height);
  image.Pixels = Picture(width * height, bits, seed, noisePercent);
  image.RasterBytes = giftest::LzwRaster(bits, image.Pixels, leadingClear, withEnd);
  return image;
}

// Root codes only and no clear code at all: the table fills at entry 4095
// and the width stays 12; `count` codes, then the end code.
Bytes RootsWithoutClear(int minCodeSize, int count) {
  std::vector<std::pair<int, int>> codes;
  int width = minCodeSize + 1, freeCode = (1 << minCodeSize) + 2;
  for (int i = 0; i < count; ++i) {
    codes.emplace_back(i % (1 << minCodeSize), width);
    if (i > 0 && freeCode < 4096 && ++freeCode == (1 << width) && width < 12) ++width;
  }
  codes.emplace_back((1 << minCodeSize) + 1, width);
  Bytes out = {static_cast<std::uint8_t>(minCodeSize)};
  Append(out, giftest::PackSizedCodes(codes));
  out.push_back(0);
  return out;
}

Bytes FileOf(int width, int height, int bits, const std::vector<Image>& images) {
  return giftest::File(width, height, bits, images);
}

// A frame of an animation: its graphic control, then the image.
struct AnimationFrame {
  int Disposal;
  int Transparent;  // negative: none
  Image Picture;
};

Bytes AnimationOf(int width, int height, int bits, const std::vector<AnimationFrame>& frames) {
  Bytes file = giftest::Header(static_cast<unsigned>(width), static_cast<unsigned>(height), bits,
                               true, 0, "GIF89a");
  for (const AnimationFrame& frame : frames) {
    Append(file, giftest::GraphicControl(frame.Disposal, 5, frame.Transparent));
    Append(file, giftest::ImageBlock(frame.Picture));
  }
  file.push_back(';');
  return file;
}

Bytes FromHex(const std::string& hex) {
  Bytes bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Animations on a 16 x 12 screen whose frames are smaller than it and
// overlap: one with every disposal after every other, with and without a
// transparent index, and one a disposal with frames of all kinds around it.
void WriteAnimationSeeds() {
  const int order[] = {0, 1, 2, 3, 2, 2, 3, 3, 1, 0, 3, 0};
  for (bool transparent : {false, true}) {
    std::vector<AnimationFrame> frames;
    unsigned seed = 40;
    for (int i = 0; i < 12; ++i) {
      const int left = (i * 5) % 11, top = (i * 3) % 8;
      frames.push_back({order[i], transparent ? i % 4 : -1,
                        LzwImage(left, top, 6 - i % 3, 4 + i % 2, 2, seed++, true, true, 40)});
    }
    Write(transparent ? "disposals_transparent" : "disposals", AnimationOf(16, 12, 2, frames));
  }
  for (int disposal = 0; disposal < 4; ++disposal) {
    std::vector<AnimationFrame> frames = {
        {disposal, -1, LzwImage(2, 2, 8, 6, 2, 60, true, true, 40)},
        {disposal, 3, LzwImage(6, 4, 8, 6, 2, 61, true, true, 40)},
        {disposal, -1, LzwImage(0, 0, 16, 12, 2, 62, true, true, 40)},
        {disposal, 0, LzwImage(12, 9, 6, 5, 2, 63, true, true, 40)}};
    Write("disposal_" + std::to_string(disposal), AnimationOf(16, 12, 2, frames));
  }
  // Two 1 x 1 frames, the first with disposal 2 on a 1 x 1 screen: the
  // smallest file that clears a frame's rectangle after it was shown.
  Write("disposal_2_smallest",
        FromHex("4749463839610100010080000000000000000021f90408000000002c000000000100010000020244"
                "01002c00000000010001000002024401003b"));
}

void WriteSeeds() {
  // A raster that starts with a root code, between two ordinary ones.
  Write("root_first", FileOf(40, 36, 4,
                             {LzwImage(0, 0, 40, 12, 4, 1), LzwImage(0, 12, 40, 12, 4, 2, false),
                              LzwImage(0, 24, 40, 12, 4, 3)}));
  // A raster with all its pixels and no end code, then two more images.
  Write("no_end_code", FileOf(40, 36, 4,
                              {LzwImage(0, 0, 40, 12, 4, 4, true, false),
                               LzwImage(0, 12, 40, 12, 4, 5), LzwImage(0, 24, 40, 12, 4, 6)}));
  Write(
      "root_first_no_end",
      FileOf(24, 16, 8, {LzwImage(0, 0, 24, 8, 8, 7, false, false), LzwImage(0, 8, 24, 8, 8, 8)}));

  // A zero-length sub-block in the middle of a raster's data: the raster
  // ends there (after 5 of its 16 pixels), its remaining bytes are passed
  // over as bytes that start no block, and the next image is read.
  {
    Image cut(0, 0, 8, 2);
    cut.Pixels = {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1};
    Bytes data = giftest::PackCodes(giftest::RootCodes(cut.Pixels, 2), 3);
    // One sub-block of 10 bytes: clear, two pixels, clear, ... and the end.
    if (data.size() != 11) ++Failures;
    Bytes raster = {2, 3, data[1], data[2], data[3], 0, 7};
    raster.insert(raster.end(), data.begin() + 4, data.end());
    raster.push_back(0);
    for (std::size_t i = 6; i < raster.size(); ++i)
      if (raster[i] == ',' || raster[i] == '!') ++Failures;  // would start a block
    cut.RasterBytes = raster;
    Write("zero_block_inside", FileOf(8, 4, 2, {cut, LzwImage(0, 2, 8, 2, 2, 10)}));
  }

  // Noise: 255-byte sub-blocks and table clears, at 8 and at 2 bits.
  Write("full_blocks_8", FileOf(200, 60, 8, {LzwImage(0, 0, 200, 60, 8, 11, true, true, 90)}));
  Write("full_blocks_2", FileOf(300, 40, 2, {LzwImage(0, 0, 300, 40, 2, 12, true, true, 90)}));

  // 4095 codes and more without a clear code, at both ends of the sizes.
  {
    // 4395 pixels, exactly the image.
    Image roots(0, 0, 293, 15);
    roots.RasterBytes = RootsWithoutClear(2, 4095 + 300);
    Write("no_clear_4095_codes", FileOf(293, 15, 2, {roots}));
    Image wide(0, 0, 293, 15);
    wide.RasterBytes = RootsWithoutClear(8, 4095 + 300);
    Write("no_clear_4095_codes_8", FileOf(293, 15, 8, {wide}));
  }

  // Images beyond the screen: across the right and bottom edges, wholly
  // outside, larger than the screen, and at the far end of the coordinates.
  Write("beyond_screen",
        FileOf(40, 30, 4,
               {LzwImage(30, 20, 20, 20, 4, 13), LzwImage(100, 100, 5, 5, 4, 14),
                LzwImage(0, 0, 60, 50, 4, 15), LzwImage(65530, 65530, 10, 10, 4, 16)}));
  Write("beyond_vga_screen",
        FileOf(320, 200, 8, {LzwImage(300, 190, 40, 20, 8, 17), LzwImage(0, 0, 400, 3, 8, 18)}));
  // A screen far larger than either display, with a small image on it.
  Write("big_screen", FileOf(2000, 1500, 8, {LzwImage(1900, 1400, 50, 40, 8, 19)}));

  // Empty images: no columns, no rows.
  {
    Image noColumns(0, 0, 0, 5);
    noColumns.Pixels = {1, 2, 3};
    Image noRows(0, 0, 5, 0);
    noRows.Pixels = {1, 2, 3};
    Write("empty_images", FileOf(10, 10, 2, {noColumns, noRows, LzwImage(0, 0, 10, 10, 2, 20)}));
  }

  // Interlaced images with local maps, an extension in front of each, and a
  // comment-like extension with several sub-blocks.
  {
    Bytes file = giftest::Header(33, 21, 3);
    for (int i = 0; i < 2; ++i) {
      Append(file, {'!', 0xFE, 3, 'a', 'b', 'c', 255});
      Append(file, Bytes(255, static_cast<std::uint8_t>('x')));
      file.push_back(0);
      Image image = LzwImage(0, 0, 33, 21, 5, 21 + static_cast<unsigned>(i));
      Bytes block = giftest::ImageHead(0, 0, 33, 21, true, 5);
      Append(block, image.RasterBytes);
      Append(file, block);
    }
    file.push_back(';');
    Write("interlaced_local_maps", file);
  }

  // Minimum code size 9: root codes above 255 after a clear code.
  {
    Image wide(0, 0, 16, 4);
    Bytes raster = {9};
    std::vector<std::pair<int, int>> codes = {{512, 10}, {300, 10}, {511, 10}, {0, 10},
                                              {512, 10}, {400, 10}, {515, 10}, {513, 10}};
    Append(raster, giftest::PackSizedCodes(codes));
    raster.push_back(0);
    wide.RasterBytes = raster;
    Write("code_size_9", FileOf(16, 4, 8, {wide}));
  }

  // Refused minimum code sizes, each after a good image.
  for (int size : {1, 10}) {
    Image bad(0, 0, 4, 4);
    bad.RasterBytes = {static_cast<std::uint8_t>(size), 2, 0xFF, 0xFF, 0};
    Write("code_size_" + std::to_string(size), FileOf(8, 8, 2, {LzwImage(0, 0, 8, 4, 2, 22), bad}));
  }

  // A prefix cycle: clear, 0, then 7 (beyond FreeCode) and 1 make entry 7
  // its own prefix; code 7 then never reaches a root.
  {
    Image cycle(0, 0, 8, 8);
    cycle.RasterBytes = {2};
    Append(cycle.RasterBytes, giftest::PackSizedCodes({{4, 3}, {0, 3}, {7, 3}, {1, 3}, {7, 4}}));
    cycle.RasterBytes.push_back(0);
    Write("prefix_cycle", FileOf(8, 8, 2, {cycle, LzwImage(0, 0, 8, 8, 2, 23)}));
  }

  // The trailer, then stray bytes and another image the viewers still read.
  {
    Bytes file = FileOf(16, 16, 4, {LzwImage(0, 0, 16, 8, 4, 24)});
    Append(file, {'z', 0, 0xFF});
    Append(file, giftest::ImageBlock(LzwImage(0, 8, 16, 8, 4, 25)));
    file.push_back(';');
    Write("after_trailer", file);
  }

  // 128 bytes of a file header in front of the signature.
  {
    Bytes file(128, 0);
    file[1] = 5;
    Append(file, FileOf(20, 10, 4, {LzwImage(0, 0, 20, 10, 4, 26)}));
    Write("header_in_front", file);
  }

  // A file cut inside its raster, and one cut right after a sub-block.
  {
    Bytes file = FileOf(64, 32, 8, {LzwImage(0, 0, 64, 32, 8, 27, true, true, 50)});
    Write("cut_in_raster", Bytes(file.begin(), file.begin() + static_cast<long>(file.size() / 2)));
    // Header and map, descriptor, code size, the first sub-block.
    std::size_t afterBlock = giftest::Header(64, 32, 8).size() + 10 + 1 + 1 + 255;
    if (afterBlock < file.size())
      Write("cut_after_block", Bytes(file.begin(), file.begin() + static_cast<long>(afterBlock)));
  }

  // Rasters that run out of input: on a ground of colour 3 (320 x 8, no
  // trailer), a 400-pixel row cut after its first sub-block, a 16 x 8 image
  // cut inside row 3, and images without columns cut inside their raster.
  {
    Image ground(0, 0, 320, 8);
    ground.Pixels.assign(320 * 8, 3);
    Bytes start = FileOf(320, 200, 2, {ground});
    start.pop_back();
    auto cutAfter = [&](const Image& image, std::size_t keep) {
      Bytes file = start;
      Append(file, giftest::ImageBlock(image));
      file.resize(start.size() + keep);
      return file;
    };
    Image wide(0, 0, 400, 4);
    wide.Pixels.assign(1600, 1);
    Write("cut_inside_row_0", cutAfter(wide, 10 + 1 + 1 + 255));
    Image small(0, 0, 16, 8);
    small.Pixels.assign(128, 1);
    Write("cut_in_row_3", cutAfter(small, 10 + 2 + 64));
    Image noColumns(0, 1, 0, 8);
    noColumns.Pixels.assign(40, 1);
    Write("width_0_cut", cutAfter(noColumns, 10 + 2 + 24));
    Bytes twoCodes = start;
    Append(twoCodes, {',', 0, 0, 0, 0, 0, 0, 5, 0, 0, 2, 1, 0x00});
    Write("width_0_two_codes", twoCodes);
  }

  // 1 and sixteen 0s at two bits: the last code's entry fills the width, so
  // a re-encoding must write its end code one bit wider.
  {
    Image image(0, 0, 17, 1);
    image.Pixels.assign(17, 0);
    image.Pixels[0] = 1;
    image.MinCodeSize = 2;
    image.RasterBytes = giftest::LzwRaster(2, image.Pixels);
    Write("end_code_width", FileOf(17, 1, 2, {image}));
  }

  // No global map: the images bring their own, or use whatever is there.
  {
    Bytes file = giftest::Header(12, 12, 4, false);
    Append(file, giftest::ImageHead(0, 0, 12, 6, false, 4));
    Append(file, LzwImage(0, 0, 12, 6, 4, 28).RasterBytes);
    Append(file, giftest::ImageHead(0, 6, 12, 6, false, 0));
    Append(file, LzwImage(0, 6, 12, 6, 2, 29).RasterBytes);
    file.push_back(';');
    Write("no_global_map", file);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
    return 2;
  }
  OutDir = argv[1];
  WriteSeeds();
  WriteAnimationSeeds();
  if (Failures != 0) {
    std::fprintf(stderr, "fuzz_seeds: %d files could not be written to %s\n", Failures, argv[1]);
    return 1;
  }
  return 0;
}
