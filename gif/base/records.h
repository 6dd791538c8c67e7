// The values the record readers keep and the signature versions a reader
// accepts: the types the stream interface (gif/stream/decoder.h) and the
// whole-file interface (gif/file/gif_file.h) share, without the global
// instance or the callback slots.
#pragma once

// Every public header comes through here, so a compiler in an older mode
// stops on this line rather than on the first C++20 name it meets. gcc 10
// in C++20 mode still says 201709L, so anything past C++17 passes; MSVC
// gives the true value in _MSVC_LANG alone.
#if (defined(_MSVC_LANG) ? _MSVC_LANG : __cplusplus) <= 201703L
#error "gif87suite's headers need C++20: compile with -std=c++20 (or newer)"
#endif

#include <array>
#include <cstdint>
#include <string>

namespace mirpa {

// The ten header values, in the stream-independent order the hosts rely on:
// elements 0 and 1 are the colour-count pair selected by ActiveMap, and the
// screen's height comes before its width.
struct GifInfoRecord {
  std::uint16_t GlobalColors;  // 1 << PixelBits[0]
  std::uint16_t LocalColors;   // 1 << PixelBits[1]
  std::uint16_t Background;
  std::uint16_t ColorBits;
  std::uint16_t ImageLeft;
  std::uint16_t ImageTop;
  std::uint16_t ImageWidth;
  std::uint16_t ImageHeight;
  std::uint16_t ScreenHeight;
  std::uint16_t ScreenWidth;

  // Element 0 or 1: the colour count of map 0 (global) or map 1 (local).
  std::uint16_t& Colors(std::uint8_t map) { return map == 0 ? GlobalColors : LocalColors; }
  std::uint16_t Colors(std::uint8_t map) const { return map == 0 ? GlobalColors : LocalColors; }
};

// What the record readers keep: the signature, the descriptors' values, the
// two maps' flags and sizes, the colour map arrays and the graphic control
// block. A caller may create as many as it likes (the whole-file reader in
// gif/file/gif_file.h has its own); the global readers of gif/stream/decoder.h
// work on one global instance.
struct GraphicControlRecord {
  bool Present;                   // one was read since the host last cleared it
  std::uint8_t Disposal;          // 0..7: what becomes of the image's rectangle after it
  bool UserInput;                 // the image waits for the user's input
  bool HasTransparency;           // TransparentIndex is in force
  std::uint16_t Delay;            // in hundredths of a second
  std::uint8_t TransparentIndex;  // pixels of this value leave what is beneath
};

struct RecordState {
  std::string Signature;                     // the six signature characters
  std::uint8_t ActiveMap = 0;                // 0 global map, 1 local map; set by the host only
  std::array<std::uint16_t, 2> PixelBits{};  // bits per pixel of map 0 and map 1, 1..8
  GifInfoRecord Info{};
  std::uint8_t AspectRatio = 0;  // the screen descriptor's last byte, as it was
  bool HasGlobalMap = false;
  bool HasLocalMap = false;
  bool Interlaced = false;
  std::array<std::uint8_t, 256> MapRed{};
  std::array<std::uint8_t, 256> MapGreen{};
  std::array<std::uint8_t, 256> MapBlue{};
  GraphicControlRecord Control{};
};

// The function codes (labels) of the extension blocks after "!" that the
// readers and writers know by name; any other is kept or passed over alike.
inline constexpr std::uint8_t PlainTextLabel = 0x01;
inline constexpr std::uint8_t GraphicControlLabel = 0xF9;  // how the next image is drawn
inline constexpr std::uint8_t CommentLabel = 0xFE;
inline constexpr std::uint8_t ApplicationLabel = 0xFF;  // first sub-block: name and code

// The format versions a host accepts in the signature. A default one,
// SignatureVersions{}, is GIF87a alone (the callback hosts' historic
// default, which their users widen with a version list); the whole-file
// reader's ReadOptions opens both (Both()).
struct SignatureVersions {
  bool Gif87a = true;
  bool Gif89a = false;

  static constexpr SignatureVersions Gif87aOnly() { return {true, false}; }
  static constexpr SignatureVersions Both() { return {true, true}; }
};

}  // namespace mirpa
