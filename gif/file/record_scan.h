// Where a Decoder's next call stops reading, found from the stream's block
// structure alone: the header with its global map for Open; for NextFrame,
// the extensions in front of the next image and the image through its
// raster's terminator, or the trailer, or a byte that starts no block. A
// call stops early where a Limit refuses what follows (a frame at its
// descriptor, a comment or another extension at the sub-block that goes
// past its budget), so
// that what is refused is never gathered whole. GifFeed hands a call its
// bytes once they have all arrived, so that the Decoder never meets an end
// that more bytes would have moved.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "gif/file/file_types.h"

namespace mirpa {

class RecordScan {
 public:
  explicit RecordScan(const ReadOptions& options) : options_(options) {}

  // The offset where the next call stops, once the bytes up to there are
  // all in `held` (the stream from offset `base`, which holds every byte
  // from the last stop on); nothing while more are needed. Each stop found
  // starts the walk to the next one.
  std::optional<std::size_t> NextStop(std::span<const std::uint8_t> held, std::size_t base);

 private:
  enum class Phase : std::uint8_t {
    Signature,        // the stream's first 6 bytes
    Screen,           // its descriptor, 7 bytes, then the global map
    Record,           // the byte that starts a record
    Label,            // an extension's label
    Descriptor,       // an image's descriptor, then its local map and code size
    RefusedBlock,     // a comment or block past the number allowed: its first sub-block
    ExtensionBlocks,  // an extension's sub-blocks other than a comment's
    CommentBlocks,    // a comment's sub-blocks
    RasterBlocks,     // an image's raster's sub-blocks
  };

  // Moves on through the held bytes; the stop when one is found.
  std::optional<std::size_t> Walk(std::span<const std::uint8_t> held, std::size_t base);
  std::optional<std::size_t> ReadDescriptor(std::span<const std::uint8_t> at);
  std::optional<std::size_t> ReadSubBlockLength(std::uint8_t length);

  const ReadOptions options_;
  Phase phase_ = Phase::Signature;
  std::size_t at_ = 0;                // the offset of what the phase reads next
  std::optional<std::size_t> stop_;   // found, but not all of it here yet
  std::uint64_t frames_ = 0;          // images whose rasters the Decoder reads
  std::uint64_t pixels_ = 0;          // their pixels
  std::uint64_t comments_ = 0;        // comments it keeps
  std::uint64_t commentBytes_ = 0;    // their bytes
  std::uint64_t thisComment_ = 0;     // the bytes of the comment being walked
  std::uint64_t extensions_ = 0;      // extension blocks kept, comments' places too
  std::uint64_t extensionBytes_ = 0;  // their sub-blocks' bytes, lengths included
  std::uint64_t thisBlock_ = 0;       // those of the extension being walked
};

}  // namespace mirpa
