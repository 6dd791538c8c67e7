// MIRPA: the GIF87a decoding library.
//
// The host interface's state is one global instance. The host fills the two callback
// slots, then calls the readers in stream order; the library never touches a
// file and never looks for block separators (the host reads the byte in front
// of each block itself). The readers validate nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mirpa {

// Callback slots, filled by the host before the first library call.
using ReadByteProc = std::uint8_t (*)();
using PutPixelProc = void (*)(std::uint16_t pixel);

// Interlace pass tables, indexed by pass 1..5 (element 0 is unused). Pass 5
// is the single pass of a non-interlaced image.
inline constexpr std::array<std::uint16_t, 6> PassStep = {0, 8, 8, 4, 2, 1};
inline constexpr std::array<std::uint16_t, 6> PassStart = {0, 0, 4, 2, 1, 0};

// A place in the row walk: the pass (1..4, or 5) and the row, in the host's
// own row numbers. PassEnded tells that the step to it left the bottom of a
// pass.
template <typename Row>
struct PassRow {
  std::uint16_t Pass;
  Row Y;
  bool PassEnded = false;
};

// The row after `at` in the walk over an image of `height` rows that run from
// `top` to just before `bottom`: the pass's step, and past the bottom the
// first row of the next pass that has a row in the image. Pass 5 is the last:
// past its bottom the walk starts again at its first row, where the hosts put
// the pixels of a raster that runs on. The row arithmetic is done in Row, so
// a host whose positions wrap at 16 bits keeps that wrap.
template <typename Row>
constexpr PassRow<Row> NextPassRow(PassRow<Row> at, Row top, Row bottom, std::uint32_t height) {
  at.Y = static_cast<Row>(at.Y + PassStep[at.Pass]);
  at.PassEnded = !(at.Y < bottom);
  if (!at.PassEnded) return at;
  if (at.Pass < 5) {
    do {
      ++at.Pass;
    } while (at.Pass < 5 && PassStart[at.Pass] >= height);
  }
  at.Y = static_cast<Row>(top + PassStart[at.Pass]);
  return at;
}

// CodeMask[n] = 2^n - 1, indexed by code width 1..12 (element 0 is unused).
inline constexpr std::array<std::uint16_t, 13> CodeMask = {0,   1,   3,   7,    15,   31,  63,
                                                           127, 255, 511, 1023, 2047, 4095};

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
// gif/gif_file.h has its own); the readers below work on one global instance.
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
  bool HasGlobalMap = false;
  bool HasLocalMap = false;
  bool Interlaced = false;
  std::array<std::uint8_t, 256> MapRed{};
  std::array<std::uint8_t, 256> MapGreen{};
  std::array<std::uint8_t, 256> MapBlue{};
  GraphicControlRecord Control{};
};

// The global instance, and its parts under the names the hosts use.
extern RecordState GlobalRecords;

// Public variables, in their declared order.
inline std::string& GifSignature = GlobalRecords.Signature;
inline std::uint8_t& ActiveMap = GlobalRecords.ActiveMap;
inline std::array<std::uint16_t, 2>& PixelBits = GlobalRecords.PixelBits;
inline GifInfoRecord& GifInfo = GlobalRecords.Info;
inline bool& HasGlobalMap = GlobalRecords.HasGlobalMap;
inline bool& HasLocalMap = GlobalRecords.HasLocalMap;
inline bool& Interlaced = GlobalRecords.Interlaced;
extern ReadByteProc GifReadByte;
extern PutPixelProc GifPutPixel;
inline std::array<std::uint8_t, 256>& MapRed = GlobalRecords.MapRed;
inline std::array<std::uint8_t, 256>& MapGreen = GlobalRecords.MapGreen;
inline std::array<std::uint8_t, 256>& MapBlue = GlobalRecords.MapBlue;
// A host's colour-index translation, one half per map, [ActiveMap][index].
// The library never reads or writes it.
extern std::array<std::array<std::uint8_t, 256>, 2> DeviceColor;

// Stream record readers.
void ReadSignature();         // 6 bytes
void ReadScreenDescriptor();  // 7 bytes
void ReadColorMap();          // 3 x colour count of the active map
void ReadImageDescriptor();   // 9 bytes after the ","
void SkipExtension();         // function code, sub-blocks, terminator (after the "!")

// Expands one raster into GifPutPixel. The raster starts as if a clear code
// had just been read, so its first code makes no entry. Returns 0 after the
// end code or after the zero-length block that ends the data (consumed; the
// bytes after it are the host's), -1 when the minimum code size byte is
// outside 2..9, or when the stream is corrupt in a way that would leave the
// tables (a prefix chain longer than the pixel stack).
//
// A raster delivers at most 2 x ImageWidth x ImageHeight + 65,536 pixels
// (GifInfo as the image descriptor set it, read when the raster starts): the
// string that reaches that bound is cut there, and the raster ends as if its
// end code had come, with result 0 and no byte read after the one that held
// the last bit of that string's code. Pixels past the image's own are the
// host's to place (the hosts place them again from its first row).
//
// The callbacks may throw (a host that stops a raster early does). The
// exception leaves DecodeRaster at once and nothing is leaked: the tables
// hold the entries made so far, and the other decoder variables (the code
// size and free code, the previous code, the bit reader and the sub-block
// count) are as the start of the raster set them, not as far as it got. The
// host's source is wherever the last byte read left it; the next
// DecodeRaster starts afresh as always.
//
// gif/lzw_decode.h has the same decoder as a template over a byte source
// and a pixel sink that the compiler can inline.
std::int16_t DecodeRaster();

// ------------------------------------------------------- signature versions
// The format versions a host accepts in the signature: GIF87a alone unless
// its user asks for more.
struct SignatureVersions {
  bool Gif87a = true;
  bool Gif89a = false;
};

// Reads a comma list of versions such as "87a,89a" (blanks around an item
// are allowed). Empty text means the default; an empty item or any other
// word gives nullopt.
std::optional<SignatureVersions> ParseVersionList(std::string_view list);
// True when the six characters are exactly "GIF" and an accepted version.
bool IsAcceptedSignature(std::string_view signature, SignatureVersions accepted);

// ------------------------------------------------- graphic control (GIF89a)
// The function code of the extension that sets how the next image is drawn.
inline constexpr std::uint8_t GraphicControlLabel = 0xF9;

// Written by ReadExtension; the host clears Present once it has applied it.
inline GraphicControlRecord& GifControl = GlobalRecords.Control;

// After the "!": reads the function code and, for a graphic control
// extension, its fields into GifControl (missing ones read as 0); every other
// extension is skipped. Either way the whole block is consumed, terminator
// included.
void ReadExtension();

}  // namespace mirpa
