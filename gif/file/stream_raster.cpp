// A streamed raster's pieces: whole sub-blocks gathered from the stream, so
// that a sub-block the stream ends inside is known before the core reads
// its length byte.
#include "gif/file/stream_raster.h"

#include <algorithm>

namespace mirpa {
namespace {

// Bytes of the last piece kept in front of the next: the bit reader gives
// back at most the few bytes it loaded ahead.
constexpr std::size_t KeptBytes = 16;

}  // namespace

std::uint8_t StreamRasterSource::ReadByte() {
  if (Pos < Bytes.size()) [[likely]]
    return Bytes[Pos++];
  return Pieces->Next(*this) ? Bytes[Pos++] : 0;
}

RasterPieces::RasterPieces(ByteFeed& feed, std::vector<std::uint8_t> memory)
    : feed_(feed), piece_(std::move(memory)), minCodeSize_(feed.ReadByte()) {
  piece_.reserve(KeptBytes + PieceSize + 256 + 1);
  piece_.assign(1, minCodeSize_);
}

bool RasterPieces::Gather(std::size_t most) {
  piece_.reserve(most + 256 + 1);
  while (!closed_ && piece_.size() <= most) AppendSubBlock();
  return closed_;
}

StreamRasterSource RasterPieces::Source() {
  while (!closed_ && piece_.size() < PieceSize && AppendSubBlock()) {
  }
  return {{piece_, 0}, this};
}

bool RasterPieces::Next(StreamRasterSource& source) {
  if (closed_) return false;
  const std::size_t kept = std::min(source.Pos, KeptBytes);
  piece_.erase(piece_.begin(), piece_.end() - static_cast<std::ptrdiff_t>(kept));
  while (piece_.size() < kept + PieceSize && AppendSubBlock()) {
  }
  source.Bytes = piece_;
  source.Pos = kept;
  return true;
}

bool RasterPieces::AppendSubBlock() {
  if (feed_.AtEnd()) {
    cut_ = closed_ = true;
    piece_.push_back(0);
    return false;
  }
  const std::uint8_t length = feed_.ReadByte();
  if (length == 0) {
    closed_ = true;
    piece_.push_back(0);
    return false;
  }
  const std::size_t at = piece_.size();
  piece_.resize(at + 1 + length);
  const std::size_t got = feed_.Take(std::span(piece_).subspan(at + 1));
  if (got == length) {
    piece_[at] = length;
    return true;
  }
  // Cut inside the sub-block: shortened to what there was, then closed.
  piece_[at] = static_cast<std::uint8_t>(got);
  piece_.resize(at + 1 + got);
  piece_.push_back(0);
  cut_ = closed_ = true;
  return false;
}

void RasterPieces::SkipRest() {
  while (!closed_) {
    if (feed_.AtEnd()) {
      cut_ = closed_ = true;
    } else {
      const std::uint8_t length = feed_.ReadByte();
      closed_ = length == 0;
      if (!closed_ && feed_.Skip(length) < length) cut_ = closed_ = true;
    }
  }
}

}  // namespace mirpa
