// MIRPA's whole-file interface: a GIF87a or GIF89a stream read from bytes in
// memory or from a reader into a screen, its frames (indices in display
// order, maps, graphic control), comments and loop count; frames one at a
// time with Decoder, all at once with ReadGif; composed RGBA canvases with
// Composer, and all of them in one call with ComposeGif.
//
// Each Decoder has its own record state, so any number may be used at once.
// Nothing is thrown across this interface except std::bad_alloc when memory
// within the limits cannot be had, and what a StreamReader throws that is
// not a std::exception. What a decode allocates is bounded by
// Limits:
// - a frame: its indices, Width x Height bytes (at most FramePixels), the
//   same again while an interlaced frame's rows are sorted; from bytes in
//   memory, its raster's data gathered into one piece (the raster's size and
//   263 bytes, kept by the decoding thread for its next raster) and a copy of
//   a raster cut by the end of the bytes (at most their size);
// - the comments: their bytes, at most CommentBytes in all, held by the
//   Decoder (the one being read grows as a std::string does, by doubling)
//   and copied into ReadGif's file; a comment that would go past the bound
//   ends the decode before its bytes are kept;
// - a Decoder on a reader: a window of 16 KB of the stream and one of about
//   8 KB of the raster being decoded, besides the frame and the comments;
//   never the stream whole;
// - ReadGif: every frame's indices (at most TotalPixels bytes in all) and the
//   comments; on several threads, up to twice as many frames as threads are
//   decoded at once, each one's memory as above;
// - Composer: a canvas of 4 bytes a screen pixel (the screen at most
//   FramePixels), and a copy of the part under a frame with disposal 3;
// - ComposeAll: one canvas per frame (frames x screen at most TotalPixels).
// - ComposeGif: the same canvases in blocks of about 32 MiB, besides one
//   frame and a Composer.
// Each thread decodes rasters on tables of its own (gif/raster_decoder.h,
// about 74 KB a thread, made at its first raster), so decodes on several
// threads run wholly in parallel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/stream/decoder.h"

namespace mirpa {

enum class ErrorKind : std::uint8_t {
  None,           // the stream was read through to its trailer
  NotAGif,        // the signature is not GIF87a or GIF89a (or not accepted)
  Truncated,      // the bytes end before the trailer
  BadBlock,       // a byte where a block should start that starts none
  BadRaster,      // a minimum code size outside 2..9, or a corrupt raster
  LimitExceeded,  // a screen, frame, total or comments beyond the caller's Limits
  Unreadable,     // ReadGifFile could not read the file
};

// Why a decode stopped. Offset is the byte where the trouble was found.
struct DecodeError {
  ErrorKind Kind = ErrorKind::None;
  std::string Message;
  std::size_t Offset = 0;
  explicit operator bool() const { return Kind != ErrorKind::None; }
};

// A short English name of the kind, e.g. "truncated".
std::string_view ErrorKindName(ErrorKind kind);

// The budget of one decode; the defaults refuse hostile sizes before any
// memory is spent on them.
struct Limits {
  std::uint64_t FramePixels = std::uint64_t{1} << 25;   // a frame's or the screen's pixels
  std::uint64_t TotalPixels = std::uint64_t{1} << 28;   // all frames' pixels together
  std::uint32_t Frames = 20000;                         // frames in a file
  std::uint64_t CommentBytes = std::uint64_t{1} << 24;  // all comments' bytes together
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
};

// The graphic control block in front of a frame (GIF89a).
struct FrameControl {
  std::uint16_t Delay = 0;    // hundredths of a second
  std::uint8_t Disposal = 0;  // 0, 1 leave; 2 clear to transparent; 3 restore the previous canvas
  bool UserInput = false;
  std::optional<std::uint8_t> Transparent;  // the index that leaves what is beneath
};

struct Frame {
  std::uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
  bool Interlaced = false;
  std::uint8_t MinCodeSize = 0;         // the raster's first byte
  Palette LocalMap;                     // empty: the screen's global map applies
  std::optional<FrameControl> Control;  // absent without a graphic control block
  // Width x Height indices, rows top to bottom (de-interlaced).
  std::vector<std::uint8_t> Indices;
  // Pixels the raster gave, in its own order (the passes for an interlaced
  // frame); fewer than Width x Height when it ran short. Indices it did not
  // give are 0, and Composer leaves them undrawn.
  std::size_t Decoded = 0;
  bool Cut = false;        // the file ended inside this frame
  std::size_t Offset = 0;  // of its "," in the file

  const Palette& MapIn(const LogicalScreen& screen) const {
    return LocalMap.empty() ? screen.GlobalMap : LocalMap;
  }
  // True for a pixel the raster gave (x, y within the frame).
  bool IsDecoded(std::uint32_t x, std::uint32_t y) const { return x < DecodedInRow(y); }
  // How many pixels of row y, from its left, the raster gave.
  std::uint32_t DecodedInRow(std::uint32_t y) const;
};

struct ReadOptions {
  Limits Budget;
  SignatureVersions Versions{true, true};
  // The threads ReadGif decodes rasters on (0: as many as the process may
  // run at once, by its processor affinity; 1: the caller's alone). The
  // result is the same for any count. Decoder decodes each frame on the
  // caller's thread.
  unsigned Threads = 0;
};

struct HeldRaster;
class ByteFeed;

// Gives a stream's next bytes to a Decoder: fills the front of `into` (up to
// into.size() bytes) and returns how many it gave, 0 at the end of the
// stream. It fails by returning ReadFailed or by throwing a std::exception,
// which the Decoder catches; the decode then ends as at a cut there, with
// ErrorKind::Unreadable, the failure's message (what() when it threw) and the
// count of bytes given before it as the offset. Other exceptions pass through.
using StreamReader = std::function<std::size_t(std::span<std::uint8_t> into)>;
inline constexpr std::size_t ReadFailed = static_cast<std::size_t>(-1);

// Reads a stream frame by frame, from bytes the caller keeps alive or from a
// reader. Open reads the signature, the screen and its map; each NextFrame
// the blocks up to and including the next image. Comments and the loop count
// are gathered as their blocks go by. Both forms give the same frames,
// counts, flags, errors and offsets for the same bytes.
class Decoder {
 public:
  explicit Decoder(std::span<const std::uint8_t> bytes, ReadOptions options = {});
  // Holds a window of the stream (16 KB), the sub-blocks of the raster being
  // decoded (about 8 KB), never the stream whole.
  explicit Decoder(StreamReader reader, ReadOptions options = {});
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  // False, with Error() set, when the header is not a GIF's or is cut.
  bool Open();
  // False at the trailer or at an error (Error() tells which). A frame cut
  // by the end of the bytes is given (Cut set) and the next call is false.
  bool NextFrame(Frame& frame);

  const LogicalScreen& Screen() const { return screen_; }
  const std::string& Signature() const { return state_.Signature; }
  const std::vector<std::string>& Comments() const { return comments_; }
  // The looping application extension's count (0: forever), if one was read.
  std::optional<std::uint16_t> LoopCount() const { return loopCount_; }
  const DecodeError& Error() const { return error_; }
  std::size_t FramesRead() const { return frames_; }

 private:
  // ReadGif on several threads (gif/parallel_read.cpp) has NextFrame
  // leave each frame's raster in held_ instead of decoding it.
  friend class RasterQueue;

  bool Fail(ErrorKind kind, std::string message, std::size_t offset);
  bool ReadExtensionBlock();
  bool ReadComment(std::size_t at);
  bool ReadImage(Frame& frame);
  void ReadRasterInMemory(Frame& frame, std::vector<std::uint8_t> indices);
  void ReadStreamedRaster(Frame& frame, std::vector<std::uint8_t> indices);
  Palette TakeMap();

  ReadOptions options_;
  RecordState state_;
  std::unique_ptr<ByteFeed> source_;
  LogicalScreen screen_;
  std::optional<FrameControl> pendingControl_;
  std::vector<std::string> comments_;
  std::optional<std::uint16_t> loopCount_;
  DecodeError error_;
  std::size_t frames_ = 0;
  std::uint64_t pixels_ = 0;
  std::uint64_t commentBytes_ = 0;  // in comments_
  bool ended_ = false;
  HeldRaster* held_ = nullptr;
};

// A Decoder on the file at `path`, read through a reader as it goes; the
// file stays open until its end is read or the Decoder goes. One that cannot
// be opened or read fails Open or NextFrame with ErrorKind::Unreadable.
Decoder OpenGifFile(const std::string& path, ReadOptions options = {});

// A whole stream: every frame, or those before an error (Error says which
// and where; a cut frame is kept, flagged).
struct GifFile {
  std::string Signature;
  LogicalScreen Screen;
  std::vector<Frame> Frames;
  std::vector<std::string> Comments;
  std::optional<std::uint16_t> LoopCount;
  DecodeError Error;
};

GifFile ReadGif(std::span<const std::uint8_t> bytes, ReadOptions options = {});
// Every frame a Decoder not yet opened gives, on the caller's thread: ReadGif
// for a stream (all its frames are then held, as ReadGif holds them).
GifFile ReadGif(Decoder& decoder);
// Reads the file whole, then ReadGif (ErrorKind::Unreadable when it cannot be
// read). OpenGifFile reads one frame by frame instead.
GifFile ReadGifFile(const std::string& path, ReadOptions options = {});

class ComposedGif;

// Frames composed as browsers show them, on an RGBA canvas of the screen's
// size (4 bytes a pixel, rows top to bottom) that starts transparent black:
// each frame draws its decoded pixels but the transparent ones, clipped to
// the screen; after it is shown, disposal 2 clears its rectangle to
// transparent and disposal 3 puts back the canvas from before it.
class Composer {
 public:
  explicit Composer(const LogicalScreen& screen);
  // The canvas with `frame` drawn; valid until the next call.
  std::span<const std::uint8_t> Draw(const Frame& frame);

 private:
  // They take the canvas itself for the last frame rather than a copy.
  friend std::vector<std::vector<std::uint8_t>> ComposeAll(const GifFile&, const Limits&,
                                                           DecodeError*);
  friend ComposedGif ComposeGif(Decoder&, const Limits&);
  void DisposePrevious();
  const LogicalScreen* screen_;
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> saved_;
  std::uint8_t lastDisposal_ = 0;
  std::uint16_t lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
};

// Every frame's canvas; empty, with *error set, when they would exceed the
// budget's TotalPixels.
std::vector<std::vector<std::uint8_t>> ComposeAll(const GifFile& file, const Limits& budget = {},
                                                  DecodeError* error = nullptr);

// Every frame of a stream composed, as one call gives them (ComposeGif):
// each frame's canvas as Composer draws it, with its delay. The canvases but
// the last lie one after another in blocks of about 32 MiB (a canvas larger
// than that has a block of its own), so that they cost one allocation a
// block, not one a frame, and on Linux the kernel is asked to back the
// blocks with huge pages; the last is the Composer's own canvas.
class ComposedGif {
 public:
  LogicalScreen Screen;
  std::vector<std::uint16_t> Delays;  // each frame's, hundredths of a second (0 without control)
  std::optional<std::uint16_t> LoopCount;
  // The decoder's error, or LimitExceeded (and no frames) when the canvases
  // would exceed the budget's TotalPixels, as ComposeAll refuses them.
  DecodeError Error;

  std::size_t Frames() const { return Delays.size(); }
  // Frame f's canvas: Screen.Width x Screen.Height x 4 bytes.
  std::span<const std::uint8_t> Canvas(std::size_t f) const;

 private:
  friend ComposedGif ComposeGif(Decoder&, const Limits&);
  void Keep(std::span<const std::uint8_t> canvas, std::size_t f, std::uint64_t allowed);
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;  // every frame's canvas but the last
  std::vector<std::uint8_t> last_;                       // the last frame's, the Composer's own
  std::size_t canvasBytes_ = 0;
  std::size_t framesPerBlock_ = 1;
};

// The frames of a Decoder not yet opened, composed on the caller's thread:
// the canvases and error of ComposeAll(ReadGif(...)) without holding every
// frame's indices, and within `budget` as ComposeAll is.
ComposedGif ComposeGif(Decoder& decoder, const Limits& budget = {});
// The same for bytes in memory, within options.Budget.
ComposedGif ComposeGif(std::span<const std::uint8_t> bytes, ReadOptions options = {});

}  // namespace mirpa
