// The bytes a Decoder walks: all at hand in a span the caller keeps, or
// pulled from a reader into a window of the feed's own as they are needed.
// Either way a read past the end gives 0 and is counted, so that the record
// readers can read a block whole and be asked afterwards whether it was cut.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "gif/file/file_types.h"

namespace mirpa {

class ByteFeed {
 public:
  // Bytes a reader gives are asked for this many at a time.
  static constexpr std::size_t WindowSize = 16 * 1024;

  explicit ByteFeed(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  explicit ByteFeed(StreamReader reader);

  // The next byte; 0 once the bytes have ended (see Ran).
  std::uint8_t ReadByte() {
    if (pos_ < bytes_.size()) [[likely]]
      return bytes_[pos_++];
    return ReadByteAtTheWindowsEnd();
  }
  // Up to out.size() next bytes into out; how many there were.
  std::size_t Take(std::span<std::uint8_t> out);
  // Passes over up to n bytes; how many there were.
  std::size_t Skip(std::size_t n);
  // True when no byte is left (a reader is asked for more first).
  bool AtEnd() { return pos_ >= bytes_.size() && !Refill(); }
  // True once a read went past the end.
  bool Ran() const { return past_ > 0; }
  // The offset in the stream of the next byte (reads past the end count).
  std::size_t Offset() const { return base_ + pos_ + past_; }

  // True when every byte was at hand from the start (a span).
  bool Whole() const { return !reader_; }
  // The whole bytes of a span; for a reader, those of its current window.
  std::span<const std::uint8_t> Bytes() const { return bytes_; }
  // Moves to `offset`, at most the span's size (a span only).
  void MoveTo(std::size_t offset) { pos_ = offset; }

  // Whether the reader failed, why, and how many bytes it gave before.
  bool Failed() const { return failed_; }
  const std::string& Failure() const { return failure_; }
  std::size_t Given() const { return base_ + bytes_.size(); }

 private:
  std::uint8_t ReadByteAtTheWindowsEnd();
  // A new window from the reader once this one is used up; false at the end.
  bool Refill();
  void Fail(std::string why);

  std::span<const std::uint8_t> bytes_;  // the span, or the filled part of window_
  std::size_t pos_ = 0;                  // the next byte in bytes_
  std::size_t base_ = 0;                 // the stream's offset of bytes_[0]
  std::size_t past_ = 0;                 // bytes read past the end
  StreamReader reader_;
  std::vector<std::uint8_t> window_;
  bool ended_ = false;
  bool failed_ = false;
  std::string failure_;
};

}  // namespace mirpa
