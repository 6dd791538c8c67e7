// The input as the flow reads it: the bytes read ahead of the flow (to find
// the rasters of the next images) come first, then the rest of the file, so
// that the flow sees the same bytes in the same order whether or not they
// were read ahead, and the same end.
#include <algorithm>

#include "converter/wevlin.h"

namespace wevlin {

InputAhead Input;

void InputAhead::Reset(pc::File* file) {
  file_ = file;
  ahead_.clear();
  pos_ = 0;
  fromFile_ = 0;
}

std::span<const std::uint8_t> InputAhead::Buffered() {
  if (pos_ < ahead_.size()) return std::span<const std::uint8_t>(ahead_).subspan(pos_);
  return file_->Buffered();
}

void InputAhead::Consume(std::size_t count) {
  if (pos_ == ahead_.size()) {
    file_->Consume(count);
    fromFile_ += count;
    return;
  }
  pos_ += count;
  // What the flow has passed is dropped now and then, a large piece at once.
  if (pos_ == ahead_.size()) {
    ahead_.clear();
    pos_ = 0;
  } else if (pos_ > (std::size_t{1} << 20) && pos_ > ahead_.size() / 2) {
    ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(pos_));
    pos_ = 0;
  }
}

std::uint8_t InputAhead::ReadByte() {
  if (pos_ < ahead_.size()) {
    const std::uint8_t byte = ahead_[pos_];
    Consume(1);
    return byte;
  }
  const std::uint8_t byte = file_->ReadByte();  // run-time error 100 past the end
  ++fromFile_;
  return byte;
}

bool InputAhead::AtEnd() {
  return pos_ == ahead_.size() && file_->AtEnd();
}

std::uint64_t InputAhead::Offset() const {
  return fromFile_ - (ahead_.size() - pos_);
}

bool InputAhead::Has(std::uint64_t end) {
  while (fromFile_ < end) {
    const std::span<const std::uint8_t> bytes = file_->Buffered();
    if (bytes.empty()) return false;
    const std::size_t n =
        static_cast<std::size_t>(std::min<std::uint64_t>(end - fromFile_, bytes.size()));
    ahead_.insert(ahead_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    file_->Consume(n);
    fromFile_ += n;
  }
  return true;
}

std::span<const std::uint8_t> InputAhead::Bytes(std::uint64_t from, std::size_t count) const {
  return std::span<const std::uint8_t>(ahead_).subspan(
      pos_ + static_cast<std::size_t>(from - Offset()), count);
}

}  // namespace wevlin
