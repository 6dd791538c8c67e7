// A plain, slow transcription of the raster encoding algorithm, step by step
// with separate prefix, suffix and code tables, for checking that the
// library's tuned encoder writes the same bytes for the same pixels.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace encodertest {

class ReferenceEncoder {
 public:
  // A raster begun, fed and finished in one go.
  std::vector<std::uint8_t> Encode(std::uint16_t pixelBits,
                                   const std::vector<std::uint8_t>& pixels) {
    Start(pixelBits);
    for (std::uint8_t pixel : pixels) Feed(pixel);
    Finish();
    return out_;
  }

  void Start(std::uint16_t pixelBits) {
    out_.clear();
    unstored_ = 0;
    initCodeSize_ = pixelBits < 2 ? 2 : pixelBits;
    out_.push_back(static_cast<std::uint8_t>(initCodeSize_));
    bitCount_ = 0;
    ClearTable();
    PutCode(clearCode_);
    first_ = true;
  }

  void Feed(std::uint8_t pixel) {
    const std::uint16_t p = pixel & (clearCode_ - 1);
    if (first_) {
      curCode_ = p;
      first_ = false;
    } else {
      Extend(p);
    }
  }

  void Finish() {
    if (!first_) {  // with no pixel: clear, end
      PutCode(curCode_);
      // The decoder's entry for that code may fill the width: the end code
      // then goes one bit wider.
      if (freeCode_ == maxCode_ && codeSize_ < 12) ++codeSize_;
    }
    PutCode(endCode_);
    // At most 256 bytes are pending: PutCode starts a code below bit 2032, so 2031 + 12 = 2043
    // bits is the most. A sub-block's length byte ends at 255, hence the split.
    const int m = (bitCount_ + 7) / 8;
    if (m <= 255) {
      WriteSubBlock(m);
    } else {
      WriteSubBlock(255);
      out_.push_back(1);
      out_.push_back(buffer_[255]);
    }
    out_.push_back(0);
  }

  // Everything written so far.
  const std::vector<std::uint8_t>& Written() const { return out_; }

  // For tables whose probe sequences are full: slot `slot` taken by an entry
  // no search matches (its prefix is no code), until the next clear.
  static constexpr int Slots = 5003;
  bool SlotEmpty(int slot) const { return code_[slot] == 0; }
  void TakeSlot(int slot) {
    code_[slot] = 1;
    prefix_[slot] = 0xFFFF;
  }
  // New strings that found no empty slot, since Start.
  int Unstored() const { return unstored_; }

 private:
  void ClearTable() {
    codeSize_ = initCodeSize_ + 1;
    clearCode_ = 1 << initCodeSize_;
    endCode_ = clearCode_ + 1;
    freeCode_ = clearCode_ + 2;
    maxCode_ = 1 << codeSize_;
    // 0 marks an empty slot, since string codes begin at 6 or higher. prefix_ and suffix_ may keep
    // old values, as they are read only where code_ is not 0.
    code_.fill(0);
  }

  void Extend(std::uint16_t pixel) {
    int index = ((pixel << 5) ^ curCode_) % Slots;
    int step = 1;
    // The odd steps visit home + 1, 4, 9 and so on (mod 5003). The squares do not reach every
    // slot, so the search can end without a free one; the string then uses up a code but is not
    // stored.
    for (int probes = 0; probes < Slots; ++probes) {
      if (code_[index] == 0) {
        NewString(pixel, index);
        return;
      }
      if (prefix_[index] == curCode_ && suffix_[index] == pixel) {
        curCode_ = code_[index];
        return;
      }
      index += step;
      step += 2;
      while (index >= Slots) index -= Slots;
    }
    NewString(pixel, -1);
  }

  void NewString(std::uint16_t pixel, int slot) {
    PutCode(curCode_);
    const int n = freeCode_;
    if (freeCode_ <= 4095) {
      if (slot >= 0) {
        prefix_[slot] = curCode_;
        suffix_[slot] = static_cast<std::uint8_t>(pixel);
        code_[slot] = static_cast<std::uint16_t>(freeCode_);
      } else {
        ++unstored_;
      }
      ++freeCode_;
    }
    if (n == maxCode_) {
      if (codeSize_ >= 12) {
        PutCode(clearCode_);
        ClearTable();
      } else {
        ++codeSize_;
        maxCode_ *= 2;
      }
    }
    curCode_ = pixel;
  }

  void PutCode(int code) {
    int byteIndex = bitCount_ >> 3;
    const int bitOffset = bitCount_ & 7;
    if (byteIndex >= 254) {
      WriteSubBlock(byteIndex);
      // With bitOffset above 0 this byte already holds the end of the last code, so it moves to
      // the front.
      buffer_[0] = buffer_[byteIndex];
      bitCount_ = bitOffset;
      byteIndex = 0;
    }
    if (bitOffset > 0) {
      const std::uint32_t v = static_cast<std::uint32_t>(code) << bitOffset;
      // Only the first byte is ORed; the others are assigned, which wipes leftovers of earlier
      // sub-blocks. 12 bits at offset 7 end at bit 19, so three bytes are needed.
      buffer_[byteIndex] |= static_cast<std::uint8_t>(v & 0xFF);
      buffer_[byteIndex + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
      buffer_[byteIndex + 2] = static_cast<std::uint8_t>((v >> 16) & 0xFF);
    } else {
      buffer_[byteIndex] = static_cast<std::uint8_t>(code & 0xFF);
      buffer_[byteIndex + 1] = static_cast<std::uint8_t>(code >> 8);
    }
    bitCount_ += codeSize_;
  }

  void WriteSubBlock(int n) {
    out_.push_back(static_cast<std::uint8_t>(n));
    out_.insert(out_.end(), buffer_.begin(), buffer_.begin() + n);
  }

  std::vector<std::uint8_t> out_;
  int initCodeSize_ = 0, codeSize_ = 0, clearCode_ = 0, endCode_ = 0, freeCode_ = 0, maxCode_ = 0;
  int curCode_ = 0, bitCount_ = 0, unstored_ = 0;
  bool first_ = true;
  std::array<std::uint16_t, Slots> prefix_{}, code_{};
  std::array<std::uint8_t, Slots> suffix_{};
  std::array<std::uint8_t, 256> buffer_{};
};

}  // namespace encodertest
