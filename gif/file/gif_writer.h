// TOLVE's whole-file interface: a screen, its frames, comments and loop count
// written as a GIF87a or GIF89a stream (signature, screen descriptor, maps,
// extensions, images with separators, trailer), the rasters through the
// byte-exact LZW encoder. The frames are mirpa's (gif/gif_file.h), so what
// ReadGif gives, WriteGif takes.
//
// Each GifWriter has its own encoder state, so any number may be used at
// once, on any threads. Nothing is thrown but std::bad_alloc.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gif/file/gif_file.h"

namespace tolve {

namespace lzw {
struct EncoderState;
}

enum class GifVersion : std::uint8_t {
  Auto,    // GIF89a when there is a graphic control, comment or loop count, else GIF87a
  Gif87a,  // extensions are written all the same, as GIF87a allows
  Gif89a,
};

// Appends a stream to `out`: Begin, then Comment and Add in any order, then
// Finish. A frame's indices are in display order, Width x Height of them.
// A map is written with a power-of-two count of colours (2..256), filled up
// with black; the raster's code size is the map's, or wider when an index
// lies beyond the map, so every index is kept.
class GifWriter {
 public:
  // Keeps a pointer to `out` and appends to it on every call: `out` must
  // outlive the writer, and pointers or iterators into it last only until
  // the writer's next call.
  explicit GifWriter(std::vector<std::uint8_t>& out);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  void Begin(const mirpa::LogicalScreen& screen, bool gif89a,
             std::optional<std::uint16_t> loopCount = std::nullopt);
  void Comment(std::string_view text);
  // False, and nothing written, when the indices are not Width x Height or
  // a map has more than 256 colours.
  bool Add(const mirpa::Frame& frame);
  void Finish();

 private:
  void Put(std::uint8_t byte) { out_->push_back(byte); }
  void PutWord(std::uint16_t value);
  void PutMap(const mirpa::Palette& map, std::uint8_t bits);

  std::vector<std::uint8_t>* out_;
  std::unique_ptr<lzw::EncoderState> encoder_;
  std::uint8_t screenBits_ = 1;  // of the global map, for frames without their own
};

struct WriteResult {
  std::vector<std::uint8_t> Bytes;
  std::string Error;  // empty when every frame was written
  explicit operator bool() const { return Error.empty(); }
};

// The whole stream of `file`: its screen, comments, loop count and frames.
WriteResult WriteGif(const mirpa::GifFile& file, GifVersion version = GifVersion::Auto);

// Bits a map of `colors` entries needs: 1..8 (1 for none).
std::uint8_t MapBits(std::size_t colors);

}  // namespace tolve
