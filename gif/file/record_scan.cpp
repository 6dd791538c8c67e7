// The walk to a Decoder call's stop: each phase reads the few bytes that say
// how far its record goes (a descriptor, a sub-block's length) and jumps over
// the rest, so that a raster arriving in many pieces is walked once. Each
// check here is the one the Decoder makes at the same byte (gif_file.cpp), so
// that a stop is where the Decoder ends its read.
#include "gif/file/record_scan.h"

#include <string_view>
#include <utility>

#include "gif/stream/decoder.h"

namespace mirpa {
namespace {

constexpr std::uint8_t ImageSeparator = ',';
constexpr std::uint8_t ExtensionIntroducer = '!';
constexpr std::size_t SignatureBytes = 6;
constexpr std::size_t ScreenBytes = 7;
constexpr std::size_t DescriptorBytes = 10;  // the "," and 9 bytes

// The bytes of the colour map a descriptor's flags announce.
std::size_t MapBytes(std::uint8_t flags) {
  return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0;
}

std::uint16_t WordAt(std::span<const std::uint8_t> bytes, std::size_t i) {
  return static_cast<std::uint16_t>(bytes[i] + 256 * bytes[i + 1]);
}

}  // namespace

std::optional<std::size_t> RecordScan::NextStop(std::span<const std::uint8_t> held,
                                                std::size_t base) {
  if (!stop_) stop_ = Walk(held, base);
  if (!stop_ || *stop_ > base + held.size()) return std::nullopt;
  const std::size_t stop = *std::exchange(stop_, std::nullopt);
  phase_ = Phase::Record;
  at_ = stop;
  return stop;
}

std::optional<std::size_t> RecordScan::Walk(std::span<const std::uint8_t> held, std::size_t base) {
  const std::size_t end = base + held.size();
  // The `count` bytes from at_ on, empty until they have all arrived.
  auto next = [&](std::size_t count) -> std::span<const std::uint8_t> {
    if (at_ + count > end) return {};
    return held.subspan(at_ - base, count);
  };
  const Limits& budget = options_.Budget;
  for (;;) {
    switch (phase_) {
      case Phase::Signature: {
        const auto signature = next(SignatureBytes);
        if (signature.empty()) return std::nullopt;
        const std::string_view text(reinterpret_cast<const char*>(signature.data()),
                                    signature.size());
        if (!IsAcceptedSignature(text, options_.Versions)) return SignatureBytes;
        at_ += SignatureBytes;
        phase_ = Phase::Screen;
        break;
      }
      case Phase::Screen: {
        const auto screen = next(ScreenBytes);
        if (screen.empty()) return std::nullopt;
        const std::uint64_t pixels = std::uint64_t{WordAt(screen, 0)} * WordAt(screen, 2);
        if (pixels > budget.FramePixels) return at_ + ScreenBytes;
        return at_ + ScreenBytes + MapBytes(screen[4]);
      }
      case Phase::Record: {
        const auto introducer = next(1);
        if (introducer.empty()) return std::nullopt;
        if (introducer[0] == ImageSeparator) {
          phase_ = Phase::Descriptor;
        } else if (introducer[0] == ExtensionIntroducer) {
          ++at_;
          phase_ = Phase::Label;
        } else {
          return at_ + 1;  // the trailer, or a byte the Decoder refuses
        }
        break;
      }
      case Phase::Label: {
        const auto label = next(1);
        if (label.empty()) return std::nullopt;
        ++at_;
        thisComment_ = 0;
        thisBlock_ = 0;
        const bool comment = label[0] == CommentLabel;
        if ((comment && comments_ >= budget.Comments) || extensions_ >= budget.Extensions)
          phase_ = Phase::RefusedBlock;
        else
          phase_ = comment ? Phase::CommentBlocks : Phase::ExtensionBlocks;
        break;
      }
      case Phase::RefusedBlock: {
        const auto length = next(1);
        if (length.empty()) return std::nullopt;
        return at_ + 1 + length[0];
      }
      case Phase::Descriptor: {
        const auto descriptor = next(DescriptorBytes);
        if (descriptor.empty()) return std::nullopt;
        if (const auto stop = ReadDescriptor(descriptor)) return stop;
        break;
      }
      case Phase::ExtensionBlocks:
      case Phase::CommentBlocks:
      case Phase::RasterBlocks: {
        const auto length = next(1);
        if (length.empty()) return std::nullopt;
        if (const auto stop = ReadSubBlockLength(length[0])) return stop;
        break;
      }
    }
  }
}

// The frame's limits as the Decoder checks them after the descriptor; past
// them, the call stops there. Otherwise on to the raster's first sub-block,
// past the local map and the code size.
std::optional<std::size_t> RecordScan::ReadDescriptor(std::span<const std::uint8_t> at) {
  const Limits& budget = options_.Budget;
  const std::uint64_t pixels = std::uint64_t{WordAt(at, 5)} * WordAt(at, 7);
  if (frames_ >= budget.Frames || pixels > budget.FramePixels ||
      pixels_ + pixels > budget.TotalPixels)
    return at_ + DescriptorBytes;
  ++frames_;
  pixels_ += pixels;
  at_ += DescriptorBytes + MapBytes(at[9]) + 1;
  phase_ = Phase::RasterBlocks;
  return std::nullopt;
}

// A sub-block's length byte at at_: past its data, or the end of the
// sub-blocks at a terminator. A raster's terminator is the stop; a comment
// whose bytes go past the budget stops after the sub-block that does.
std::optional<std::size_t> RecordScan::ReadSubBlockLength(std::uint8_t length) {
  if (length == 0) {
    ++at_;
    if (phase_ == Phase::RasterBlocks) return at_;
    if (phase_ == Phase::ExtensionBlocks) {
      if (thisBlock_ + 1 > options_.Budget.ExtensionBytes - extensionBytes_) return at_;
      extensionBytes_ += thisBlock_ + 1;
    }
    if (phase_ == Phase::CommentBlocks) {
      ++comments_;
      commentBytes_ += thisComment_;
    }
    ++extensions_;  // a comment's place is kept too
    phase_ = Phase::Record;
    return std::nullopt;
  }
  if (phase_ == Phase::CommentBlocks) {
    if (commentBytes_ + thisComment_ + length > options_.Budget.CommentBytes)
      return at_ + 1 + length;
    thisComment_ += length;
  }
  if (phase_ == Phase::ExtensionBlocks) {
    // Kept with its length byte, as the Decoder keeps it.
    if (thisBlock_ + 1 + length > options_.Budget.ExtensionBytes - extensionBytes_)
      return at_ + 1 + length;
    thisBlock_ += 1 + std::size_t{length};
  }
  at_ += 1 + std::size_t{length};
  return std::nullopt;
}

}  // namespace mirpa
