// Helpers for driving the encoder into memory and looking at what it wrote:
// a byte sink, a raster encoder for a pixel list, the raster's sub-blocks and
// a small LZW code reader that follows the decoder's width rule. The decoder
// reads through the shared test host (tests/support/mirpa_host.h).
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/lzw_encode.h"
#include "tests/support/mirpa_host.h"

namespace encodertest {

inline std::vector<std::uint8_t> Written;
inline void CollectByte(std::uint8_t b) {
  Written.push_back(b);
}

// The decoder's input for the record copiers: the shared test host's feed
// (zeros past the end, every read counted).
inline decodertest::Feed InputFeed;
inline void StartInput(std::vector<std::uint8_t> bytes) {
  InputFeed = decodertest::Feed(std::move(bytes));
  decodertest::Install(InputFeed);
}
// Bytes the decoder has read so far, reads past the end included.
inline std::size_t InputPos() {
  return InputFeed.Reads;
}

// Starts a fresh output: the sink collects into Written.
inline void StartOutput() {
  Written.clear();
  tolve::GifWriteByte = CollectByte;
}

// Encodes one raster with the given map active and returns its bytes.
inline std::vector<std::uint8_t> EncodeRaster(std::uint16_t pixelBits,
                                              const std::vector<std::uint8_t>& pixels,
                                              std::uint8_t activeMap = 0) {
  StartOutput();
  mirpa::ActiveMap = activeMap;
  mirpa::PixelBits[activeMap == 0 ? 0 : 1] = pixelBits;
  for (std::uint8_t p : pixels) tolve::EncodePixel(p);
  tolve::FinishRaster();
  return Written;
}

// The ways of calling the raster encoder: the public calls (EncodePixel,
// GifWriteByte), and the inline form into a vector sink, the pixels given in
// rows of RowLength (0: all in one span).
struct EncoderForm {
  const char* Name;
  bool Inline;
  std::size_t RowLength;
};
inline const std::vector<EncoderForm> EncoderForms = {{"public", false, 0},
                                                      {"inline, one span", true, 0},
                                                      {"inline, rows of 1", true, 1},
                                                      {"inline, rows of 61", true, 61},
                                                      {"inline, rows of 640", true, 640},
                                                      {"inline, rows of 5000", true, 5000}};

// Gives the pixels to the encoder in the given form, the raster left open.
inline void FeedPixels(const EncoderForm& form, const std::vector<std::uint8_t>& pixels) {
  if (!form.Inline) {
    for (std::uint8_t p : pixels) tolve::EncodePixel(p);
    return;
  }
  tolve::VectorSink sink{Written};
  const std::span<const std::uint8_t> all(pixels);
  const std::size_t row = form.RowLength == 0 ? pixels.size() : form.RowLength;
  for (std::size_t at = 0; at < pixels.size(); at += row)
    tolve::EncodePixels(all.subspan(at, std::min(row, pixels.size() - at)), sink);
}

inline void FinishRasterAs(const EncoderForm& form) {
  if (form.Inline) {
    tolve::VectorSink sink{Written};
    tolve::FinishRaster(sink);
  } else {
    tolve::FinishRaster();
  }
}

// EncodeRaster in the given form.
inline std::vector<std::uint8_t> EncodeRasterAs(const EncoderForm& form, std::uint16_t pixelBits,
                                                const std::vector<std::uint8_t>& pixels,
                                                std::uint8_t activeMap = 0) {
  StartOutput();
  mirpa::ActiveMap = activeMap;
  mirpa::PixelBits[activeMap == 0 ? 0 : 1] = pixelBits;
  FeedPixels(form, pixels);
  FinishRasterAs(form);
  return Written;
}

// Decodes one raster with the decoding library, from offset `at` of bytes.
struct MirpaRaster {
  std::int16_t Result = 0;
  std::vector<std::uint8_t> Pixels;
};
inline MirpaRaster DecodeRasterWithMirpa(const std::vector<std::uint8_t>& bytes,
                                         std::size_t at = 0) {
  decodertest::Feed feed({bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.end()});
  decodertest::Install(feed);
  MirpaRaster r;
  r.Result = mirpa::DecodeRaster();
  r.Pixels.assign(feed.Pixels.begin(), feed.Pixels.end());
  decodertest::Current = nullptr;
  return r;
}

struct RasterLayout {
  int CodeSize = -1;
  std::vector<int> BlockSizes;     // the data sub-blocks, terminator excluded
  std::vector<std::uint8_t> Data;  // their bytes joined
  bool Terminated = false;         // a zero-length sub-block ended them
  std::size_t End = 0;             // offset just past the terminator
};

inline RasterLayout SplitRaster(const std::vector<std::uint8_t>& bytes, std::size_t at = 0) {
  RasterLayout r;
  if (at >= bytes.size()) return r;
  r.CodeSize = bytes[at++];
  while (at < bytes.size()) {
    const int n = bytes[at++];
    if (n == 0) {
      r.Terminated = true;
      break;
    }
    r.BlockSizes.push_back(n);
    for (int i = 0; i < n && at < bytes.size(); ++i) r.Data.push_back(bytes[at++]);
  }
  r.End = at;
  return r;
}

struct Code {
  int Value;
  int Width;
  bool operator==(const Code&) const = default;
};

// Reads codes least significant bit first up to and including the end code,
// widening as a decoder does: every code but the first after a clear makes a
// dictionary entry, and the width grows when the next free code reaches
// 2^width (never beyond 12 bits). BitsUsed tells where the end code ended.
struct CodeList {
  std::vector<Code> Codes;
  std::size_t BitsUsed = 0;
  bool SawEnd = false;
};

inline CodeList ReadCodes(const RasterLayout& raster) {
  CodeList out;
  const int clear = 1 << raster.CodeSize;
  int width = raster.CodeSize + 1;
  int freeCode = clear + 2;
  bool firstAfterClear = true;
  std::size_t bit = 0;
  while (bit + static_cast<std::size_t>(width) <= raster.Data.size() * 8) {
    int value = 0;
    for (int j = 0; j < width; ++j, ++bit) value |= ((raster.Data[bit >> 3] >> (bit & 7)) & 1) << j;
    out.Codes.push_back({value, width});
    if (value == clear + 1) {
      out.SawEnd = true;
      break;
    }
    if (value == clear) {
      width = raster.CodeSize + 1;
      freeCode = clear + 2;
      firstAfterClear = true;
      continue;
    }
    if (!firstAfterClear && freeCode < 4096) {
      ++freeCode;
      if (freeCode == (1 << width) && width < 12) ++width;
    }
    firstAfterClear = false;
  }
  out.BitsUsed = bit;
  return out;
}

}  // namespace encodertest
