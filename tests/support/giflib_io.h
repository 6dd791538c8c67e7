// Independent GIF reading and writing through giflib, for checking what our
// libraries and programs read and write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

struct GiflibImage {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool HasLocalMap = false;
  std::vector<std::uint8_t> LocalMap;  // r, g, b triples
  // Pixels in natural row order (giflib places interlaced rows itself).
  std::vector<std::uint8_t> Pixels;
  // From the image's graphic control block (GIF89a); as here without one.
  int Disposal = 0;
  int Delay = 0;         // hundredths of a second
  int Transparent = -1;  // the transparent index, -1 for none
};

struct GiflibPicture {
  int ScreenWidth = 0, ScreenHeight = 0;
  int ColorResolution = 0;  // bits
  int Background = 0;
  bool HasGlobalMap = false;
  std::vector<std::uint8_t> GlobalMap;  // r, g, b triples
  std::vector<GiflibImage> Images;
};

// Decodes a whole GIF stream with giflib's DGifSlurp; nullopt when giflib
// refuses it (the error text in *error when given).
std::optional<GiflibPicture> DecodeWithGiflib(const std::vector<std::uint8_t>& bytes,
                                              std::string* error = nullptr);

// Encodes one image with giflib (GIF87a, a global map of 2^bits entries, a
// grey ramp), the rows given top to bottom.
std::vector<std::uint8_t> EncodeWithGiflib(int width, int height, int bits,
                                           const std::vector<std::uint8_t>& pixels,
                                           bool interlaced = false);

std::vector<std::uint8_t> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Runs a shell command (ImageMagick's convert, python3 with PIL) that writes
// a file, and returns the file's bytes; fails the current test when the
// command fails. The command gets the output path as $OUT; `convert` runs
// `magick` where that is installed.
std::vector<std::uint8_t> MakeWithTool(const std::string& command);

}  // namespace testsupport
