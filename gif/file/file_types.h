// The whole-file layer's types: what a decode gives (frames, the screen,
// colours), what it is asked (limits, options, a reader of the stream) and
// how it fails. gif/gif_file.h is the interface on them; the layer's parts
// (its byte feed, its raster seam) include this alone. Frame's and
// ErrorKindName's bodies are in gif/file/file_types.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/base/records.h"

namespace mirpa {

enum class ErrorKind : std::uint8_t {
  None,           // the stream was read through to its trailer
  NotAGif,        // the signature is not GIF87a or GIF89a (or not accepted)
  Truncated,      // the bytes end before the trailer
  BadBlock,       // a byte where a block should start that starts none
  BadRaster,      // a minimum code size outside 2..9, or a corrupt raster
  LimitExceeded,  // a screen, frame, total, comments or kept blocks beyond the caller's Limits
  Unreadable,     // the file could not be opened or read, or a StreamReader failed
  BadFrame,       // a frame given to Composer or to the writer whose indices are not Width x
                  // Height (or, to the writer, whose map has more than 256 colours)
};

// Why a decode stopped. Offset is the byte where the trouble was found.
struct DecodeError {
  ErrorKind Kind = ErrorKind::None;
  std::string Message;
  std::size_t Offset = 0;
  explicit operator bool() const { return Kind != ErrorKind::None; }
};

// A short English name of the kind, e.g. "truncated": static text, never gone.
std::string_view ErrorKindName(ErrorKind kind);

// The budget of one decode; the defaults refuse hostile sizes before any
// memory is spent on them.
struct Limits {
  std::uint64_t FramePixels = std::uint64_t{1} << 25;   // a frame's or the screen's pixels
  std::uint64_t TotalPixels = std::uint64_t{1} << 28;   // all frames' pixels together
  std::uint32_t Frames = 20000;                         // frames in a file
  std::uint64_t CommentBytes = std::uint64_t{1} << 24;  // all comments' bytes together
  std::uint32_t Comments = 65536;                       // comments kept, empty ones too
  // The kept blocks but comments (Extension::SubBlocks), all together, and
  // how many blocks are kept, comments' places included.
  std::uint64_t ExtensionBytes = std::uint64_t{1} << 24;
  std::uint32_t Extensions = std::uint32_t{1} << 18;
};

struct Color {
  std::uint8_t R = 0, G = 0, B = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
using Palette = std::vector<Color>;  // 2..256 colours; empty for none

struct LogicalScreen {
  std::uint16_t Width = 0, Height = 0;
  std::uint8_t Background = 0;  // an index into GlobalMap
  std::uint8_t ColorBits = 0;   // colour resolution, 1..8
  Palette GlobalMap;
  std::uint8_t AspectRatio = 0;  // the descriptor's last byte (GIF89a; 0: none given)
};

// The graphic control block in front of a frame (GIF89a).
struct FrameControl {
  std::uint16_t Delay = 0;    // hundredths of a second
  std::uint8_t Disposal = 0;  // 0, 1 leave; 2 clear to transparent; 3 restore the previous canvas
  bool UserInput = false;
  std::optional<std::uint8_t> Transparent;  // the index that leaves what is beneath
  friend bool operator==(const FrameControl&, const FrameControl&) = default;
};

// An extension block ("!", a label, sub-blocks) kept where it stood, so
// that a file read and written again keeps every block in its place: a
// frame's Extensions are the blocks between the image before it (or the
// screen) and its own image, GifFile::Trailing those after the last image,
// each list in file order. A block the file cuts is kept with its whole
// sub-blocks and a terminator.
//
// Three kinds of block are also read into simple fields, and for those the
// field is what the writer writes: the block marks its place, and keeps the
// exact bytes of a value that has not changed:
// - a comment's block holds no bytes here; its text is in the Comments
//   (the k-th comment block of the file, in file order, is Comments[k]),
//   and bytes given to one are not written;
// - a frame's last graphic control block is read into its Control;
// - the last looping application block ("NETSCAPE2.0" or "ANIMEXTS1.0",
//   a sub-block 1, count) is read into the LoopCount.
// How tolve::WriteGif applies this is written at it (gif/gif_writer.h).
struct Extension {
  std::uint8_t Label = 0;
  // The sub-blocks as they stood: each a length byte and that many bytes,
  // through the zero-length one that ends them (empty for a comment).
  std::vector<std::uint8_t> SubBlocks;

  // The sub-blocks' data, joined.
  std::vector<std::uint8_t> Data() const;
  // True when SubBlocks is a whole sequence: lengths that stay inside it and
  // one zero-length sub-block, at its end.
  bool IsWhole() const;
  // A graphic control block's fields as the reader takes them; nothing for
  // another label.
  std::optional<FrameControl> Control() const;
  // A looping application block's count as the reader takes it (0:
  // forever); nothing for any other block.
  std::optional<std::uint16_t> LoopCount() const;
  friend bool operator==(const Extension&, const Extension&) = default;
};

struct Frame {
  std::uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::uint8_t MinCodeSize = 0;         // the raster's first byte
  Palette LocalMap;                     // empty: the screen's global map applies
  std::optional<FrameControl> Control;  // absent without a graphic control block
  // The blocks in front of its image, in file order (see Extension); empty
  // in a frame made by hand, which the writer gives Control alone.
  std::vector<Extension> Extensions;
  // Width x Height indices, rows top to bottom (de-interlaced).
  std::vector<std::uint8_t> Indices;
  // Pixels the raster gave, in its own order (the passes for an interlaced
  // frame); fewer than Width x Height when it ran short. Indices it did not
  // give are 0, and Composer leaves them undrawn. The reader always sets
  // it; a frame made by hand keeps AllDecoded, every pixel (any count of
  // Width x Height or more means all of them).
  static constexpr std::size_t AllDecoded = static_cast<std::size_t>(-1);
  std::size_t Decoded = AllDecoded;
  bool Cut = false;        // the file ended inside this frame
  std::size_t Offset = 0;  // of its "," in the file

  // The map is this frame's or the screen's own: the screen must outlive
  // the reference, so a screen about to go is refused where it is written.
  const Palette& MapIn(const LogicalScreen& screen) const {
    return LocalMap.empty() ? screen.GlobalMap : LocalMap;
  }
  const Palette& MapIn(LogicalScreen&& screen) const = delete;
  // True when Indices holds exactly its Width x Height pixels: the frames
  // Composer draws and GifWriter writes.
  bool HoldsItsPixels() const { return Indices.size() == std::size_t{Width} * Height; }
  // True for a pixel the raster gave (x, y within the frame).
  bool IsDecoded(std::uint32_t x, std::uint32_t y) const { return x < DecodedInRow(y); }
  // How many pixels of row y, from its left, the raster gave.
  std::uint32_t DecodedInRow(std::uint32_t y) const;
};

struct ReadOptions {
  Limits Budget;
  // Both versions, where a default SignatureVersions{} is GIF87a alone.
  SignatureVersions Versions = SignatureVersions::Both();
  // The most threads ReadGif and ReadGifFile decode rasters on (0: as many
  // as the process may run at once, by its processor affinity; 1: the
  // caller's alone). Within it the threads follow the work: frames under
  // 8,192 pixels are decoded on the caller's thread, and other threads,
  // from one pool the process shares, help only while more than one larger
  // frame waits. The result is the same for any count. Decoder decodes each
  // frame on the caller's thread.
  unsigned Threads = 0;
};

// Gives a stream's next bytes to a Decoder: fills the front of `into` (up to
// into.size() bytes) and returns how many it gave, 0 at the end of the
// stream. It fails by returning ReadFailed or by throwing a std::exception,
// which the Decoder catches; the decode then ends as at a cut there, with
// ErrorKind::Unreadable, the failure's message (what() when it threw) and the
// count of bytes given before it as the offset. Other exceptions pass through.
// The Decoder keeps the reader (it is moved in) and calls it until the
// stream ends, so whatever the reader refers to must outlive the Decoder.
using StreamReader = std::function<std::size_t(std::span<std::uint8_t> into)>;
inline constexpr std::size_t ReadFailed = static_cast<std::size_t>(-1);

}  // namespace mirpa
