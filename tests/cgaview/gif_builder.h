// A tiny GIF87a writer for the viewer's tests: exact control over every
// record, and rasters made of root codes only (a clear code often enough that
// the code width never grows), so any code sequence, even a corrupt one, can
// be written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

inline void PutWord(Bytes& out, int value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

// A colour map of 2^bits entries (contents do not matter to this viewer).
inline Bytes ColorMap(int bits) {
  Bytes map;
  for (int i = 0; i < (1 << bits); ++i) {
    map.push_back(static_cast<std::uint8_t>(i));
    map.push_back(static_cast<std::uint8_t>(255 - i));
    map.push_back(static_cast<std::uint8_t>(i * 3));
  }
  return map;
}

// Signature, screen descriptor and (bits > 0) a global map of 2^bits entries;
// bits 0 means no global map, with 2 colours announced.
inline Bytes Header(int width, int height, int bits, const std::string& signature = "GIF87a") {
  Bytes out(signature.begin(), signature.end());
  PutWord(out, width);
  PutWord(out, height);
  int pixelBits = bits > 0 ? bits : 1;
  int flags = (bits > 0 ? 0x80 : 0) | ((pixelBits - 1) << 4) | (pixelBits - 1);
  out.push_back(static_cast<std::uint8_t>(flags));
  out.push_back(0);  // background
  out.push_back(0);  // reserved
  if (bits > 0) {
    Bytes map = ColorMap(bits);
    out.insert(out.end(), map.begin(), map.end());
  }
  return out;
}

// Codes of a given width, packed least significant bit first, in sub-blocks.
inline Bytes PackCodes(const std::vector<int>& codes, int width) {
  Bytes data;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (int code : codes) {
    buffer |= static_cast<std::uint32_t>(code) << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  Bytes out;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i),
               data.begin() + static_cast<long>(i + n));
  }
  return out;
}

// The code sequence of pixels (each below 2^minCodeSize) as root codes: a
// clear code first and again before the code width would grow.
inline std::vector<int> RootCodes(const std::vector<int>& pixels, int minCodeSize,
                                  bool withEnd = true) {
  const int clear = 1 << minCodeSize;
  // Entries up to 2^(k+1) - 1 stay unmade (at least one code per clear for the
  // refused sizes below 2).
  const int perClear = clear > 3 ? clear - 2 : 1;
  std::vector<int> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % perClear == 0) codes.push_back(clear);
    codes.push_back(pixels[i]);
  }
  if (withEnd) codes.push_back(clear + 1);
  return codes;
}

// The raster of an image: minimum code size, sub-blocks, terminator.
inline Bytes Raster(const std::vector<int>& pixels, int minCodeSize = 8, bool withEnd = true) {
  Bytes out{static_cast<std::uint8_t>(minCodeSize)};
  Bytes blocks = PackCodes(RootCodes(pixels, minCodeSize, withEnd), minCodeSize + 1);
  out.insert(out.end(), blocks.begin(), blocks.end());
  out.push_back(0);
  return out;
}

struct Image {
  Image() = default;
  Image(int left, int top, int width, int height, bool interlaced = false)
      : Left(left), Top(top), Width(width), Height(height), Interlaced(interlaced) {}

  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  int LocalBits = 0;        // > 0: a local map of 2^LocalBits entries
  std::vector<int> Pixels;  // in stream order
  int MinCodeSize = 8;
};

// "," image descriptor, local map, raster.
inline Bytes ImageBlock(const Image& image) {
  Bytes out{','};
  PutWord(out, image.Left);
  PutWord(out, image.Top);
  PutWord(out, image.Width);
  PutWord(out, image.Height);
  int flags = (image.Interlaced ? 0x40 : 0);
  if (image.LocalBits > 0) flags |= 0x80 | (image.LocalBits - 1);
  out.push_back(static_cast<std::uint8_t>(flags));
  if (image.LocalBits > 0) {
    Bytes map = ColorMap(image.LocalBits);
    out.insert(out.end(), map.begin(), map.end());
  }
  Bytes raster = Raster(image.Pixels, image.MinCodeSize);
  out.insert(out.end(), raster.begin(), raster.end());
  return out;
}

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// A whole file: header, the images, the trailer.
inline Bytes File(int screenWidth, int screenHeight, int bits, const std::vector<Image>& images) {
  Bytes out = Header(screenWidth, screenHeight, bits);
  for (const Image& image : images) Append(out, ImageBlock(image));
  out.push_back(';');
  return out;
}

}  // namespace giftest
