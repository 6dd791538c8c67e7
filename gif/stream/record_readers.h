// The stream record readers, written once over a record state and a byte
// source: the global readers of gif/decoder.h are these on GlobalRecords and
// the callback source, and the whole-file reader uses them on its own state.
// They check nothing: each consumes its fixed pattern of bytes and stores
// what it finds.
#pragma once

#include <algorithm>
#include <cstdint>

#include "gif/base/records.h"
#include "gif/stream/lzw/sources.h"

namespace mirpa::records {

// Two bytes, low byte first.
template <ByteSource Source>
std::uint16_t ReadWord(Source& source) {
  const std::uint16_t low = source.ReadByte();
  const std::uint16_t high = source.ReadByte();
  return static_cast<std::uint16_t>(low + 256 * high);
}

// Six characters, any byte values; comparing them is the host's decision.
template <ByteSource Source>
void ReadSignature(RecordState& state, Source& source) {
  state.Signature.clear();
  for (int i = 0; i < 6; ++i) state.Signature.push_back(static_cast<char>(source.ReadByte()));
}

// width(2) height(2) flags(1) background(1) aspect ratio(1), which GIF87a
// reserves (0).
// Flags: bit 7 global map; bits 6-4 colour resolution - 1; bit 3 unused;
// bits 2-0 bits per pixel - 1.
template <ByteSource Source>
void ReadScreenDescriptor(RecordState& state, Source& source) {
  state.Info.ScreenWidth = ReadWord(source);
  state.Info.ScreenHeight = ReadWord(source);
  const std::uint8_t flags = source.ReadByte();
  state.HasGlobalMap = (flags & 0x80) != 0;
  state.Info.ColorBits = static_cast<std::uint16_t>(((flags & 0x70) >> 4) + 1);
  state.PixelBits[0] = static_cast<std::uint16_t>((flags & 7) + 1);
  state.Info.GlobalColors = static_cast<std::uint16_t>(1u << state.PixelBits[0]);
  state.Info.Background = source.ReadByte();
  state.AspectRatio = source.ReadByte();
}

// r, g, b for each colour of the active map, into the state's arrays; entries
// past the map's count keep what they held.
template <ByteSource Source>
void ReadColorMap(RecordState& state, Source& source) {
  // The count comes from the descriptor readers (2..256); one a host set
  // itself must still not run past the arrays.
  const std::size_t count =
      std::min<std::size_t>(state.Info.Colors(state.ActiveMap), state.MapRed.size());
  for (std::size_t i = 0; i < count; ++i) {
    state.MapRed[i] = source.ReadByte();
    state.MapGreen[i] = source.ReadByte();
    state.MapBlue[i] = source.ReadByte();
  }
}

// left(2) top(2) width(2) height(2) flags(1), after the ",".
// Flags: bit 7 local map; bit 6 interlaced; bits 5-3 unused;
// bits 2-0 bits per pixel - 1.
template <ByteSource Source>
void ReadImageDescriptor(RecordState& state, Source& source) {
  state.Info.ImageLeft = ReadWord(source);
  state.Info.ImageTop = ReadWord(source);
  state.Info.ImageWidth = ReadWord(source);
  state.Info.ImageHeight = ReadWord(source);
  const std::uint8_t flags = source.ReadByte();
  state.HasLocalMap = (flags & 0x80) != 0;
  state.Interlaced = (flags & 0x40) != 0;
  state.PixelBits[1] = static_cast<std::uint16_t>((flags & 7) + 1);
  state.Info.LocalColors = static_cast<std::uint16_t>(1u << state.PixelBits[1]);
}

// The rest of a sub-block sequence, its zero-length block included.
template <class Count, ByteSource Source>
void SkipSubBlocks(Count& blockLeft, Source& source) {
  while (lzw::NextDataByte(blockLeft, source) != -1) {
  }
}

// The graphic control block after its function code: packed(1) delay(2)
// transparent index(1), in the first sub-block. Packed: bits 7-5 reserved;
// bits 4-2 disposal; bit 1 user input; bit 0 transparency. A block shorter
// than that leaves the missing fields 0, and whatever follows them up to the
// terminator is passed over.
template <class Count, ByteSource Source>
void ReadGraphicControl(GraphicControlRecord& control, Count& blockLeft, Source& source) {
  bool ended = false;
  // The next data byte of the block, or 0 once its sub-blocks have ended.
  auto field = [&]() -> std::uint8_t {
    if (ended) return 0;
    const std::int32_t byte = lzw::NextDataByte(blockLeft, source);
    ended = byte < 0;
    return ended ? 0 : static_cast<std::uint8_t>(byte);
  };
  const std::uint8_t packed = field();
  const std::uint8_t delayLow = field();
  const std::uint8_t delayHigh = field();
  const std::uint8_t index = field();
  control.Present = true;
  control.Disposal = static_cast<std::uint8_t>((packed >> 2) & 7);
  control.UserInput = (packed & 2) != 0;
  control.HasTransparency = (packed & 1) != 0;
  control.Delay = static_cast<std::uint16_t>(delayLow + 256 * delayHigh);
  control.TransparentIndex = index;
  if (!ended) SkipSubBlocks(blockLeft, source);
}

}  // namespace mirpa::records
