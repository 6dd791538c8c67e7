// MIRPA's stream interface: the GIF record readers and the LZW raster
// decoder, called by the host in stream order on one global instance of
// state. It reads GIF87a and what later versions add to it that a host asks
// for (the graphic control block); which signatures a host accepts is its
// choice (IsAcceptedSignature).
//
// The host fills the two callback slots, then calls the readers in stream
// order; the library never touches a file and never looks for block
// separators (the host reads the byte in front of each block itself). The
// readers validate nothing. Whole files, without global state, are
// gif/gif_file.h's.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "gif/base/pass_walk.h"
#include "gif/base/records.h"

namespace mirpa {

// Callback slots, filled by the host before the first library call. The
// library keeps no state of the host's: the callbacks' own (a file, a
// buffer, a position) is the host's, and must be there whenever a reader or
// DecodeRaster may call them.
using ReadByteProc = std::uint8_t (*)();
using PutPixelProc = void (*)(std::uint16_t pixel);

// CodeMask[n] = 2^n - 1, indexed by code width 1..12 (element 0 is unused).
inline constexpr std::array<std::uint16_t, 13> CodeMask = {0,   1,   3,   7,    15,   31,  63,
                                                           127, 255, 511, 1023, 2047, 4095};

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

// Bytes of the current data sub-block not yet read (0: the next byte read is its length byte).
std::uint16_t SubBlockLeft();

// ------------------------------------------------------- signature versions
// Reads a comma list of versions such as "87a,89a" (blanks around an item
// are allowed). Empty text means the default; an empty item or any other
// word gives nullopt.
std::optional<SignatureVersions> ParseVersionList(std::string_view list);
// True when the six characters are exactly "GIF" and an accepted version.
bool IsAcceptedSignature(std::string_view signature, SignatureVersions accepted);

// ------------------------------------------------- graphic control (GIF89a)
// Its function code, GraphicControlLabel, is in gif/base/records.h.

// Written by ReadExtension; the host clears Present once it has applied it.
inline GraphicControlRecord& GifControl = GlobalRecords.Control;

// After the "!": reads the function code and, for a graphic control
// extension, its fields into GifControl (missing ones read as 0); every other
// extension is skipped. Either way the whole block is consumed, terminator
// included.
void ReadExtension();

}  // namespace mirpa
