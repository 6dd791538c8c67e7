// A tiny GIF87a writer for tests: exact control over every record, and
// rasters made of root codes only (a clear code often enough that the code
// width never grows), so any code sequence, even a corrupt one, can be
// written.
#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gif/decoder.h"

namespace giftest {

using Bytes = std::vector<std::uint8_t>;

inline void PutWord(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// 2^bits entries, every component different.
inline Bytes ColorMap(int bits, int seed = 0) {
  Bytes map;
  for (int i = 0; i < (1 << bits); ++i) {
    map.push_back(static_cast<std::uint8_t>(i + seed));
    map.push_back(static_cast<std::uint8_t>(255 - i - seed));
    map.push_back(static_cast<std::uint8_t>(i * 7 + seed));
  }
  return map;
}

// Signature and screen descriptor, no map: the flags announce a global map
// when globalMap, and 2^bits colours either way.
inline Bytes ScreenHead(unsigned width, unsigned height, int bits, bool globalMap = true,
                        int background = 0, const std::string& signature = "GIF87a") {
  Bytes out(signature.begin(), signature.end());
  PutWord(out, width);
  PutWord(out, height);
  out.push_back(static_cast<std::uint8_t>((globalMap ? 0x80 : 0) | ((bits - 1) << 4) | (bits - 1)));
  out.push_back(static_cast<std::uint8_t>(background));
  out.push_back(0);  // reserved
  return out;
}

// Signature and screen descriptor; a global map of 2^bits entries when asked.
inline Bytes Header(unsigned width, unsigned height, int bits, bool globalMap = true,
                    int background = 0, const std::string& signature = "GIF87a") {
  Bytes out = ScreenHead(width, height, bits, globalMap, background, signature);
  if (globalMap) Append(out, ColorMap(bits));
  return out;
}

// "," and the image descriptor, no map: the flags announce a local map of
// 2^localBits entries when localBits > 0.
inline Bytes ImageDescriptor(unsigned left, unsigned top, unsigned width, unsigned height,
                             bool interlaced, int localBits = 0) {
  Bytes out = {','};
  PutWord(out, left);
  PutWord(out, top);
  PutWord(out, width);
  PutWord(out, height);
  int bits = localBits > 0 ? localBits : 1;
  out.push_back(
      static_cast<std::uint8_t>((localBits > 0 ? 0x80 : 0) | (interlaced ? 0x40 : 0) | (bits - 1)));
  return out;
}

// The image descriptor and a local map of 2^localBits entries when
// localBits > 0.
inline Bytes ImageHead(unsigned left, unsigned top, unsigned width, unsigned height,
                       bool interlaced, int localBits = 0) {
  Bytes out = ImageDescriptor(left, top, width, height, interlaced, localBits);
  if (localBits > 0) Append(out, ColorMap(localBits, 3));
  return out;
}

// Codes, each with its own width, least significant bit first, in
// sub-blocks of at most 255 bytes; no terminator.
inline Bytes PackSizedCodes(const std::vector<std::pair<int, int>>& codes) {
  Bytes data;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (auto [code, width] : codes) {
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

// Codes of one width, packed as above.
inline Bytes PackCodes(const std::vector<int>& codes, int width) {
  std::vector<std::pair<int, int>> sized;
  for (int code : codes) sized.emplace_back(code, width);
  return PackSizedCodes(sized);
}

// The codes of a plain LZW encoding of pixels (0 .. 2^minCodeSize - 1),
// each at the width a decoder reads it, a clear code whenever the table
// fills. Besides the usual shape, the two that other encoders write: no
// clear code in front, and no end code before the terminator.
inline std::vector<std::pair<int, int>> LzwCodes(const std::vector<int>& pixels, int minCodeSize,
                                                 bool leadingClear = true, bool withEnd = true) {
  const int clear = 1 << minCodeSize;
  std::vector<std::pair<int, int>> codes;
  std::map<std::pair<int, int>, int> table;  // (prefix, pixel) -> code
  int width = minCodeSize + 1, next = clear + 2, decoderFree = clear + 2;
  bool tableStart = true;  // the decoder makes no entry for this code
  auto emit = [&](int code) {
    codes.emplace_back(code, width);
    if (code == clear) {
      table.clear();
      width = minCodeSize + 1;
      next = decoderFree = clear + 2;
      tableStart = true;
      return;
    }
    if (!tableStart && decoderFree < 4096 && ++decoderFree == (1 << width) && width < 12) ++width;
    tableStart = false;
  };
  if (leadingClear) emit(clear);
  int prefix = -1;
  for (int pixel : pixels) {
    if (prefix < 0) {
      prefix = pixel;
      continue;
    }
    auto found = table.find({prefix, pixel});
    if (found != table.end()) {
      prefix = found->second;
      continue;
    }
    emit(prefix);
    table[{prefix, pixel}] = next++;
    prefix = pixel;
    if (next == 4096) emit(clear);
  }
  if (prefix >= 0) emit(prefix);
  if (withEnd) emit(clear + 1);
  return codes;
}

// The code size byte, the codes of LzwCodes and the terminator.
inline Bytes LzwRaster(int minCodeSize, const std::vector<int>& pixels, bool leadingClear = true,
                       bool withEnd = true) {
  Bytes out = {static_cast<std::uint8_t>(minCodeSize)};
  Append(out, PackSizedCodes(LzwCodes(pixels, minCodeSize, leadingClear, withEnd)));
  out.push_back(0);
  return out;
}

// The code sequence of pixels (values taken as codes, whatever they are) as
// root codes: a clear code first and again before the code width would grow,
// and at least one clear code even for no pixels.
template <typename Pixel = int>
std::vector<int> RootCodes(const std::vector<Pixel>& pixels, int minCodeSize, bool withEnd = true) {
  const int clear = 1 << minCodeSize;
  // Entries up to 2^(k+1) - 1 stay unmade (at least one code per clear for the
  // refused sizes below 2).
  const std::size_t perClear = clear > 3 ? static_cast<std::size_t>(clear - 2) : 1;
  std::vector<int> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % perClear == 0) codes.push_back(clear);
    codes.push_back(static_cast<int>(pixels[i]));
  }
  if (codes.empty()) codes.push_back(clear);
  if (withEnd) codes.push_back(clear + 1);
  return codes;
}

// A raster of the pixels in stream order: the code size byte, root codes, the
// end code and the zero-length terminator; without the end, the stream stops
// after the last pixel's code (no end code, no terminator).
template <typename Pixel = int>
Bytes Raster(int codeSize, const std::vector<Pixel>& pixels, bool withEnd = true) {
  Bytes out = {static_cast<std::uint8_t>(codeSize)};
  Append(out, PackCodes(RootCodes(pixels, codeSize, withEnd), codeSize + 1));
  if (withEnd) out.push_back(0);
  return out;
}

// A GIF89a graphic control block for the next image: its disposal, a delay
// in hundredths of a second and, when not negative, its transparent index.
inline Bytes GraphicControl(int disposal, unsigned delay, int transparent = -1) {
  Bytes out = {'!', mirpa::GraphicControlLabel, 4};
  out.push_back(static_cast<std::uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
  PutWord(out, delay);
  out.push_back(static_cast<std::uint8_t>(transparent >= 0 ? transparent : 0));
  out.push_back(0);
  return out;
}

// The image rows in the order the stream holds them: top to bottom, or for
// an interlaced image the four passes (every 8th row from 0, every 8th from
// 4, every 4th from 2, every 2nd from 1).
inline std::vector<int> RowsInStreamOrder(int height, bool interlaced) {
  std::vector<int> order;
  mirpa::PassRow<int> at{static_cast<std::uint16_t>(interlaced ? 1 : 5), 0};
  for (int row = 0; row < height; ++row) {
    order.push_back(at.Y);
    at = mirpa::NextPassRow(at, 0, height, static_cast<std::uint32_t>(height));
  }
  return order;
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
  Bytes RasterBytes;  // when not empty, the raster in place of Pixels' root codes
};

// Image descriptor, local map, raster.
inline Bytes ImageBlock(const Image& image) {
  Bytes out = ImageHead(static_cast<unsigned>(image.Left), static_cast<unsigned>(image.Top),
                        static_cast<unsigned>(image.Width), static_cast<unsigned>(image.Height),
                        image.Interlaced, image.LocalBits);
  Append(out,
         image.RasterBytes.empty() ? Raster(image.MinCodeSize, image.Pixels) : image.RasterBytes);
  return out;
}

// A whole file: header with a global map of 2^bits entries, the images, the
// trailer.
inline Bytes File(int screenWidth, int screenHeight, int bits, const std::vector<Image>& images) {
  Bytes out = Header(static_cast<unsigned>(screenWidth), static_cast<unsigned>(screenHeight), bits);
  for (const Image& image : images) Append(out, ImageBlock(image));
  out.push_back(';');
  return out;
}

}  // namespace giftest
