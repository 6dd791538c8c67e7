// The input as the flow reads it: the bytes read ahead of the flow (to find
// the rasters of the next images) come first, then the rest of the file, so
// that the flow sees the same bytes in the same order whether or not they
// were read ahead, and the same end. The bytes read ahead are held in pieces
// of a fixed size that are filled in turn and used again once the flow has
// passed them, so reading ahead neither moves what it holds nor keeps asking
// the system for fresh memory.
#include <algorithm>

#include "converter/input_ahead.h"

namespace wevlin {

InputAhead Input;

void InputAhead::Reset(pc::File* file) {
  file_ = file;
  pieces_ = {};
  spare_.Clear();
  pos_ = 0;
  ahead_ = 0;
  fromFile_ = 0;
}

void InputAhead::DropFront() {
  spare_.Give(std::move(pieces_.front()));
  pieces_.pop_front();
  pos_ = 0;
}

std::span<const std::uint8_t> InputAhead::Buffered() {
  if (ahead_ > 0) return std::span<const std::uint8_t>(pieces_.front()).subspan(pos_);
  return file_->Buffered();
}

void InputAhead::Consume(std::size_t count) {
  while (count > 0 && ahead_ > 0) {
    const std::size_t take = std::min(count, pieces_.front().size() - pos_);
    pos_ += take;
    ahead_ -= take;
    count -= take;
    if (pos_ == pieces_.front().size()) DropFront();
  }
  if (count == 0) return;
  file_->Consume(count);
  fromFile_ += count;
}

std::uint8_t InputAhead::ReadByte() {
  if (ahead_ > 0) {
    const std::uint8_t byte = pieces_.front()[pos_];
    Consume(1);
    return byte;
  }
  const std::uint8_t byte = file_->ReadByte();  // run-time error 100 past the end
  ++fromFile_;
  return byte;
}

bool InputAhead::AtEnd() {
  return ahead_ == 0 && file_->AtEnd();
}

std::uint64_t InputAhead::Offset() const {
  return fromFile_ - ahead_;
}

bool InputAhead::Has(std::uint64_t end) {
  while (fromFile_ < end) {
    const std::span<const std::uint8_t> bytes = file_->Buffered();
    if (bytes.empty()) return false;
    if (pieces_.empty() || pieces_.back().size() == PieceSize) NewPiece();
    std::vector<std::uint8_t>& piece = pieces_.back();
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::uint64_t>({end - fromFile_, bytes.size(), PieceSize - piece.size()}));
    piece.insert(piece.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    file_->Consume(n);
    fromFile_ += n;
    ahead_ += n;
  }
  return true;
}

// A piece at the back, with room for PieceSize bytes so that it never moves.
void InputAhead::NewPiece() {
  pieces_.push_back(spare_.Take());
  pieces_.back().reserve(PieceSize);
}

// Where the byte at offset `at` is held: every piece but the last is full,
// and the flow's next byte is pos_ in the first.
std::pair<std::size_t, std::size_t> InputAhead::Place(std::uint64_t at) const {
  const std::size_t index = pos_ + static_cast<std::size_t>(at - Offset());
  return {index / PieceSize, index % PieceSize};
}

std::uint8_t InputAhead::ByteAt(std::uint64_t at) const {
  const auto [piece, offset] = Place(at);
  return pieces_[piece][offset];
}

void InputAhead::Spans(std::uint64_t from, std::size_t count,
                       std::vector<std::span<const std::uint8_t>>& out) const {
  out.clear();
  auto [piece, offset] = Place(from);
  while (count > 0) {
    const std::vector<std::uint8_t>& bytes = pieces_[piece];
    const std::size_t n = std::min(count, bytes.size() - offset);
    out.push_back(std::span<const std::uint8_t>(bytes).subspan(offset, n));
    count -= n;
    ++piece;
    offset = 0;
  }
}

std::uint8_t ReadFileByte() {
  return Input.ReadByte();
}

std::uint8_t FileRasterSource::NextBlock() {
  File->Consume(Pos);
  Pos = 0;
  Bytes = File->Buffered();
  if (Bytes.empty()) pc::RuntimeError(pc::ErrorReadPastEnd, "ReadByte");
  return Bytes[Pos++];
}

}  // namespace wevlin
