// A small host for the decoding library in tests: a byte source over a
// vector that returns zeros after the end (like the viewers' source) and
// counts every read, a pixel sink that records or places pixels, and a
// packer for hand-made LZW code sequences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "gif/decoder.h"
#include "tests/support/gif_builder.h"

namespace decodertest {

// Thrown by the source or the sink when a run goes past its bound.
struct RunBound : std::runtime_error {
  RunBound() : std::runtime_error("run bound reached") {}
};

struct Feed {
  Feed() = default;
  explicit Feed(std::vector<std::uint8_t> bytes) : Bytes(std::move(bytes)) {}

  std::vector<std::uint8_t> Bytes;
  std::size_t Reads = 0;            // calls of GifReadByte
  std::size_t ReadsPastEnd = 0;     // of them, after the end of Bytes
  std::size_t MaxReadsPastEnd = 0;  // 0: no bound
  std::vector<std::uint16_t> Pixels;
  std::size_t MaxPixels = 0;  // 0: no bound

  bool Exhausted() const { return Reads >= Bytes.size(); }
};

// The feed the installed callbacks use.
inline Feed* Current = nullptr;

inline std::uint8_t FeedByte() {
  Feed& f = *Current;
  std::size_t at = f.Reads++;
  if (at < f.Bytes.size()) return f.Bytes[at];
  if (f.MaxReadsPastEnd != 0 && ++f.ReadsPastEnd > f.MaxReadsPastEnd) throw RunBound();
  return 0;
}

inline void RecordPixel(std::uint16_t pixel) {
  Feed& f = *Current;
  if (f.MaxPixels != 0 && f.Pixels.size() >= f.MaxPixels) throw RunBound();
  f.Pixels.push_back(pixel);
}

// Installs the feed's callbacks.
inline void Install(Feed& feed) {
  Current = &feed;
  mirpa::GifReadByte = FeedByte;
  mirpa::GifPutPixel = RecordPixel;
}

// The image size a raster decoded on its own is bounded by (GifInfo, as an
// image descriptor would set it), for the length of a scope.
class ImageSizeScope {
 public:
  ImageSizeScope(std::uint16_t width, std::uint16_t height)
      : width_(mirpa::GifInfo.ImageWidth), height_(mirpa::GifInfo.ImageHeight) {
    mirpa::GifInfo.ImageWidth = width;
    mirpa::GifInfo.ImageHeight = height;
  }
  ~ImageSizeScope() {
    mirpa::GifInfo.ImageWidth = width_;
    mirpa::GifInfo.ImageHeight = height_;
  }
  ImageSizeScope(const ImageSizeScope&) = delete;
  ImageSizeScope& operator=(const ImageSizeScope&) = delete;

 private:
  std::uint16_t width_, height_;
};

// LZW codes (each with its own width) packed as the test writer packs them,
// with the minimum code size byte in front and the zero-length terminator
// behind.
inline std::vector<std::uint8_t> PackRaster(std::uint8_t minCodeSize,
                                            const std::vector<std::pair<int, int>>& codes) {
  std::vector<std::uint8_t> out{minCodeSize};
  giftest::Append(out, giftest::PackSizedCodes(codes));
  out.push_back(0);
  return out;
}

// Codes all of one width.
inline std::vector<std::uint8_t> PackRaster(std::uint8_t minCodeSize, const std::vector<int>& codes,
                                            int width) {
  std::vector<std::uint8_t> out{minCodeSize};
  giftest::Append(out, giftest::PackCodes(codes, width));
  out.push_back(0);
  return out;
}

// One decoded image, its pixels placed in natural row order.
struct DecodedImage {
  int Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  bool HasLocalMap = false;
  std::vector<std::uint8_t> Map;  // r, g, b of the map that was active
  std::vector<std::uint8_t> Pixels;
  std::size_t Delivered = 0;  // pixels the raster held, kept or not
  // Of them, those delivered before any read past the end of the input: they
  // come from the file's own bytes alone.
  std::size_t DeliveredFromInput = 0;
  std::int16_t Result = 0;
};

struct DecodedStream {
  std::string Signature;
  int ScreenWidth = 0, ScreenHeight = 0, ColorBits = 0, Background = 0;
  bool HasGlobalMap = false;
  std::vector<std::uint8_t> GlobalMap;
  std::vector<DecodedImage> Images;
  bool Stopped = false;  // a bound of the host ended the run
};

// Decodes a whole stream the way the programs do: signature, screen,
// global map, then the block loop until the input is used up or ";".
// Pixels are placed row by row in the interlace pass order; the sink stops
// the run after `pixelBound` pixels past the image's own count, the source
// after 2^20 reads past the end of the input.
DecodedStream DecodeStream(const std::vector<std::uint8_t>& bytes, std::size_t pixelBound = 0);

}  // namespace decodertest
