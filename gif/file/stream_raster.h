// A raster read from a stream in pieces of whole sub-blocks, so that it is
// never held whole. The bytes the LZW core is given are those of the raster
// in memory, closed at the cut: a sub-block the stream ends inside is
// shortened to the bytes there and a terminator follows, and past the
// terminator come zeros.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "gif/file/byte_feed.h"
#include "gif/stream/lzw_decode.h"

namespace mirpa {

class RasterPieces;

// The core's byte source over the pieces: a memory source over the current
// piece, whose ReadByte moves on to the next one when it is used up.
struct StreamRasterSource : MemorySource {
  RasterPieces* Pieces = nullptr;

  std::uint8_t ReadByte();
};

class RasterPieces {
 public:
  // Whole sub-blocks are gathered into a piece until it holds this many bytes.
  static constexpr std::size_t PieceSize = 8 * 1024;

  // Reads the raster's first byte, its minimum code size, which the feed
  // must have. The pieces are gathered in `memory` (its bytes are dropped,
  // its room kept).
  explicit RasterPieces(ByteFeed& feed, std::vector<std::uint8_t> memory = {});

  std::uint8_t MinCodeSize() const { return minCodeSize_; }
  // Gathers the raster's sub-blocks into the piece until its terminator (or
  // the cut, closed there as Next closes it): true. False, having gathered
  // more than `most` bytes, when the raster is longer; Source then goes on
  // from what was gathered.
  bool Gather(std::size_t most);
  // The raster gathered whole: its code size byte, sub-blocks, terminator.
  std::vector<std::uint8_t> TakeGathered() { return std::move(piece_); }
  StreamRasterSource Source();
  // The next piece into `source`, with a few bytes of the last kept in front
  // of it; false once the raster's terminator has been given.
  bool Next(StreamRasterSource& source);
  // Passes over the sub-blocks the core left unread, by their lengths, up to
  // and including the terminator.
  void SkipRest();
  // True when the stream ended before the raster's terminator.
  bool Cut() const { return cut_; }

 private:
  // One sub-block from the stream appended to the piece; false at the
  // terminator or the cut (a terminator is appended then).
  bool AppendSubBlock();

  ByteFeed& feed_;
  std::vector<std::uint8_t> piece_;
  std::uint8_t minCodeSize_ = 0;
  bool closed_ = false;  // the terminator, read or made, is in a piece
  bool cut_ = false;
};

}  // namespace mirpa
