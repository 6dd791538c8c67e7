// A Decoder's bytes from a reader: one window at a time, the reader asked for
// the next only when the last is used up. A reader's failure ends the bytes
// where it happened, as a file cut there would end them.
#include "gif/file/byte_feed.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>

namespace mirpa {

ByteFeed::ByteFeed(StreamReader reader) : reader_(std::move(reader)), window_(WindowSize) {}

std::uint8_t ByteFeed::ReadByteAtTheWindowsEnd() {
  if (Refill()) return bytes_[pos_++];
  ++past_;
  return 0;
}

std::size_t ByteFeed::Take(std::span<std::uint8_t> out) {
  std::size_t taken = 0;
  while (taken < out.size() && !AtEnd()) {
    const std::size_t n = std::min(out.size() - taken, bytes_.size() - pos_);
    std::memcpy(out.data() + taken, bytes_.data() + pos_, n);
    pos_ += n;
    taken += n;
  }
  return taken;
}

std::size_t ByteFeed::Skip(std::size_t n) {
  std::size_t skipped = 0;
  while (skipped < n && !AtEnd()) {
    const std::size_t step = std::min(n - skipped, bytes_.size() - pos_);
    pos_ += step;
    skipped += step;
  }
  return skipped;
}

bool ByteFeed::Refill() {
  if (!reader_ || ended_) return false;
  base_ += bytes_.size();
  pos_ = 0;
  bytes_ = {};
  std::size_t given = 0;
  try {
    given = reader_(std::span(window_));
  } catch (const std::exception& thrown) {
    Fail(thrown.what());
    return false;
  }
  if (given == ReadFailed) {
    Fail("the stream's reader failed");
    return false;
  }
  if (given > window_.size()) {
    Fail("the stream's reader gave more bytes than were asked for");
    return false;
  }
  if (given == 0) {
    ended_ = true;
    return false;
  }
  bytes_ = std::span<const std::uint8_t>(window_.data(), given);
  return true;
}

void ByteFeed::Fail(std::string why) {
  ended_ = failed_ = true;
  failure_ = std::move(why);
}

}  // namespace mirpa
