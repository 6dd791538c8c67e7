// The whole-file types' few operations.
#include "gif/file/file_types.h"

#include <algorithm>
#include <array>

#include "gif/base/pass_walk.h"
#include "gif/stream/record_readers.h"

namespace mirpa {

std::string_view ErrorKindName(ErrorKind kind) {
  // In the order of the kinds.
  static constexpr std::array<std::string_view, 8> Names = {
      "none",       "not a GIF",      "truncated",  "bad block",
      "bad raster", "limit exceeded", "unreadable", "bad frame"};
  // A new kind needs its name at the same place in the table.
  const auto index = static_cast<std::size_t>(kind);
  // A value cast from outside the enumerators gives "unknown" instead of reading past the table.
  return index < Names.size() ? Names[index] : "unknown";
}

std::uint32_t Frame::DecodedInRow(std::uint32_t y) const {
  // Takes in AllDecoded, and a frame of no pixels, before any row is worked out.
  if (Decoded >= std::size_t{Width} * Height) return Width;
  // Decoded counts in raster order, so an interlaced row is first turned into its place among the
  // passes. Not interlaced, with Width 10 and Decoded 25, row 2 has 20 before it and gets 5; row 3
  // has 30 and gets 0.
  const std::size_t before = std::size_t{Interlaced ? RasterRowOf(y, Height) : y} * Width;
  return Decoded <= before
             ? 0
             : static_cast<std::uint32_t>(std::min<std::size_t>(Decoded - before, Width));
}

namespace {

// Each sub-block's data in turn, until the zero-length one or the end.
template <class Take>
void EachSubBlock(std::span<const std::uint8_t> blocks, Take take) {
  std::size_t at = 0;
  while (at < blocks.size() && blocks[at] != 0) {
    // A length that runs past the end is cut to the bytes left: 5, 1, 2 gives the two bytes 1, 2.
    const std::size_t length = std::min<std::size_t>(blocks[at], blocks.size() - at - 1);
    take(blocks.subspan(at + 1, length));
    at += 1 + length;
  }
}

}  // namespace

std::vector<std::uint8_t> Extension::Data() const {
  std::vector<std::uint8_t> data;
  EachSubBlock(SubBlocks, [&](auto block) { data.insert(data.end(), block.begin(), block.end()); });
  return data;
}

bool Extension::IsWhole() const {
  std::size_t at = 0;
  while (at < SubBlocks.size() && SubBlocks[at] != 0) at += 1 + SubBlocks[at];
  // For 2, 7, 8, 0 the walk stops at 3, and 3 + 1 is the size. Empty bytes, a length that
  // overshoots or bytes after the terminator fail here.
  return at + 1 == SubBlocks.size();
}

std::optional<FrameControl> Extension::Control() const {
  if (Label != GraphicControlLabel) return std::nullopt;
  GraphicControlRecord read{};
  MemorySource source{SubBlocks};
  std::uint32_t blockLeft = 0;
  records::ReadGraphicControl(read, blockLeft, source);
  FrameControl control{read.Delay, read.Disposal, read.UserInput, std::nullopt};
  // Index 0 is a valid transparent index, so the flag decides, not the value.
  if (read.HasTransparency) control.Transparent = read.TransparentIndex;
  return control;
}

// An 11-byte name, then data sub-blocks; the looping block's is 1 and the
// count, low byte first (the last such sub-block counts).
std::optional<std::uint16_t> Extension::LoopCount() const {
  // The emptiness test must come before SubBlocks[0] is read below.
  if (Label != ApplicationLabel || SubBlocks.empty()) return std::nullopt;
  const std::span<const std::uint8_t> name =
      std::span(SubBlocks).subspan(1, std::min<std::size_t>(SubBlocks[0], SubBlocks.size() - 1));
  const std::string_view text(reinterpret_cast<const char*>(name.data()), name.size());
  if (text != "NETSCAPE2.0" && text != "ANIMEXTS1.0") return std::nullopt;
  std::optional<std::uint16_t> count;
  EachSubBlock(std::span(SubBlocks).subspan(1 + name.size()), [&](auto data) {
    // Data 1, 5, 1 gives 5 + 256 = 261; shorter data or another first byte leaves the count as it
    // was.
    if (data.size() >= 3 && data[0] == 1)
      count = static_cast<std::uint16_t>(data[1] + 256 * data[2]);
  });
  return count;
}

}  // namespace mirpa
