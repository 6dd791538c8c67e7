// MIRPA's whole-file interface: a GIF87a or GIF89a stream read from bytes in
// memory or from a reader into a screen, its frames (indices in display
// order, maps, graphic control), comments and loop count, and every
// extension block in its place (Extension); frames one at a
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
// - the comments: their bytes, at most CommentBytes in all, and at most
//   Comments of them (a std::string each, empty ones too), held by the
//   Decoder (the one being read grows by doubling, to at most the bytes
//   left, so that one comment costs at most those bytes and half of them)
//   and copied into ReadGif's file; a comment that would go past either
//   bound ends the decode before its bytes are kept;
// - the other extension blocks, kept in their places (Frame::Extensions,
//   GifFile::Trailing): their sub-blocks' bytes, at most ExtensionBytes in
//   all (each block's vector grows by doubling while it is read), and at
//   most Extensions blocks, comments' places included (an Extension each);
//   a block that would go past either bound ends the decode before its
//   bytes are kept, as a comment does;
// - a Decoder on a reader: a window of 16 KB of the stream and one of about
//   8 KB of the raster being decoded, besides the frame, the comments and the
//   kept blocks; never the stream whole;
// - ReadGif: every frame's indices (at most TotalPixels bytes in all), the
//   comments and the kept blocks; on several threads, up to twice as many
//   frames as threads are in flight, each one's memory as above (the threads
//   are a pool the process shares, of UsableProcessors() workers, each with
//   its tables);
// - ReadGifFile: the same, and each frame's raster held while it is in
//   flight (at most twice its pixels and 64 KiB; a longer one is decoded as
//   it is read), with a Decoder on a reader's windows: never the file whole,
//   so a file past a limit costs the limit, not the file;
// - Composer: a canvas of 4 bytes a screen pixel (the screen at most
//   FramePixels), its own copy of the screen (its map at most 768 bytes),
//   and a copy of the part under a frame with disposal 3;
// - ComposeAll: one canvas per frame (frames x screen at most TotalPixels).
// - ComposeGif: the same canvases in blocks of about 32 MiB, besides a
//   Composer; every frame's indices are read (as ReadGif holds them) before
//   any canvas is made, and each frame's go once it is drawn.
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

#include "gif/file/file_types.h"

namespace mirpa {

struct HeldRaster;
class ByteFeed;

// Reads a stream frame by frame, from bytes the caller keeps alive or from a
// reader. Open reads the signature, the screen and its map; each NextFrame
// the blocks up to and including the next image, the blocks in front of the
// image kept in the frame's Extensions. Comments and the loop count are
// gathered as their blocks go by. Both forms give the same frames,
// counts, flags, errors and offsets for the same bytes.
class Decoder {
 public:
  // Reads `bytes` where they lie, without a copy: they must outlive the
  // Decoder (and one it is moved into), as long as it may still read. A
  // vector that would go at the end of the statement is refused where it is
  // written (the deleted form below); one read whole at once is ReadGif's.
  explicit Decoder(std::span<const std::uint8_t> bytes, ReadOptions options = {});
  explicit Decoder(std::vector<std::uint8_t>&& bytes, ReadOptions options = {}) = delete;
  // Holds a window of the stream (16 KB), the sub-blocks of the raster being
  // decoded (about 8 KB), never the stream whole. The reader is kept and
  // called from Open and NextFrame until the stream ends: what it reads
  // from must live as long.
  explicit Decoder(StreamReader reader, ReadOptions options = {});
  Decoder(Decoder&&) noexcept;
  Decoder& operator=(Decoder&&) noexcept;
  ~Decoder();

  // False, with Error() set, when the header is not a GIF's or is cut.
  bool Open();
  // False at the trailer or at an error (Error() tells which). A frame cut
  // by the end of the bytes is given (Cut set) and the next call is false.
  bool NextFrame(Frame& frame);

  // The references below are into the Decoder: valid while it lives and is
  // not moved from. Comments grows as NextFrame reads them, so a reference
  // to one comment, or an iterator, lasts only until the next NextFrame.
  const LogicalScreen& Screen() const { return screen_; }
  const std::string& Signature() const { return state_.Signature; }
  const std::vector<std::string>& Comments() const { return comments_; }
  // The looping application extension's count (0: forever), if one was read.
  std::optional<std::uint16_t> LoopCount() const { return loopCount_; }
  // The blocks read since the last image: once NextFrame is false, those
  // after the last frame (GifFile::Trailing).
  const std::vector<Extension>& Trailing() const { return pending_; }
  const DecodeError& Error() const { return error_; }
  std::size_t FramesRead() const { return frames_; }

 private:
  // ReadGif on several threads (gif/file/parallel_read.cpp) has NextFrame
  // leave each frame's raster in held_ instead of decoding it.
  friend class RasterQueue;

  bool Fail(ErrorKind kind, std::string message, std::size_t offset);
  bool ReadExtensionBlock();
  bool RefuseBlock(std::string why, std::size_t at);
  bool KeepSubBlocks(std::vector<std::uint8_t>& into, std::size_t at);
  void Keep(Extension block);
  bool ReadComment(std::size_t at);
  bool ReadImage(Frame& frame);
  void ReadRasterInMemory(Frame& frame, std::vector<std::uint8_t> indices);
  void ReadStreamedRaster(Frame& frame, std::vector<std::uint8_t> indices);
  Palette TakeMap();

  ReadOptions options_;
  RecordState state_;
  std::unique_ptr<ByteFeed> feed_;
  LogicalScreen screen_;
  std::optional<FrameControl> pendingControl_;
  std::vector<std::string> comments_;
  std::optional<std::uint16_t> loopCount_;
  std::vector<Extension> pending_;  // read since the last image
  std::size_t extensions_ = 0;      // blocks kept, comments' places included
  std::uint64_t extensionBytes_ = 0;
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
// and where; a cut frame is kept, flagged). Every block read stands in its
// place: a frame's in its Extensions, those after the last image in
// Trailing; Comments, LoopCount and each frame's Control are read from
// them (see Extension for which block gives each).
struct GifFile {
  std::string Signature;
  LogicalScreen Screen;
  std::vector<Frame> Frames;
  std::vector<std::string> Comments;  // every comment, in file order
  std::optional<std::uint16_t> LoopCount;
  std::vector<Extension> Trailing;  // the blocks after the last image, before the trailer
  DecodeError Error;
};

GifFile ReadGif(std::span<const std::uint8_t> bytes, ReadOptions options = {});
// Every frame a Decoder not yet opened gives, on the caller's thread: ReadGif
// for a stream (all its frames are then held, as ReadGif holds them).
GifFile ReadGif(Decoder& decoder);
// ReadGif on the file at `path`, read as it goes, never held whole, on
// threads as ReadGif (ErrorKind::Unreadable when it cannot be opened or
// read); the frames, errors and offsets are ReadGif's on the same bytes.
// OpenGifFile reads one frame by frame instead.
GifFile ReadGifFile(const std::string& path, ReadOptions options = {});

class ComposedGif;

// Frames composed as browsers show them, on an RGBA canvas of the screen's
// size (4 bytes a pixel, rows top to bottom) that starts transparent black:
// each frame draws its decoded pixels but the transparent ones, clipped to
// the screen; after it is shown, disposal 2 clears its rectangle to
// transparent and disposal 3 puts back the canvas from before it. It keeps
// its own copy of the screen (size and map), so the screen it was made from
// may go or change while it draws.
class Composer {
 public:
  explicit Composer(const LogicalScreen& screen);
  // The canvas with `frame` drawn, the Composer's own memory: valid until
  // the next Draw, or until the Composer goes or is moved. A frame whose
  // Indices are not Width x Height (one made by hand) is refused: the canvas
  // is given as it was (blank before any frame), nothing of the frame is
  // drawn or kept, and *error, when given, says so (BadFrame, at the
  // frame's Offset). The decoder's frames are never refused.
  std::span<const std::uint8_t> Draw(const Frame& frame, DecodeError* error = nullptr);

 private:
  // They take the canvas itself for the last frame rather than a copy.
  friend std::vector<std::vector<std::uint8_t>> ComposeAll(const GifFile&, const Limits&,
                                                           DecodeError*);
  friend ComposedGif ComposeGif(Decoder&, const Limits&);
  void DisposePrevious();
  LogicalScreen screen_;
  std::vector<std::uint8_t> canvas_;
  std::vector<std::uint8_t> saved_;
  std::uint8_t lastDisposal_ = 0;
  std::uint16_t lastLeft_ = 0, lastTop_ = 0, lastWidth_ = 0, lastHeight_ = 0;
};

// Every frame's canvas; empty, with *error set, when they would exceed the
// budget's TotalPixels. A frame Draw refuses has the canvas before it, and
// *error says so (the first such frame).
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
  // Frame f's canvas: Screen.Width x Screen.Height x 4 bytes, valid as long
  // as this ComposedGif, or one it is moved into, lives (a move keeps the
  // canvases where they are).
  std::span<const std::uint8_t> Canvas(std::size_t f) const;

 private:
  friend ComposedGif ComposeGif(Decoder&, const Limits&);
  void Keep(std::span<const std::uint8_t> canvas, std::size_t f, std::size_t kept);
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;  // every frame's canvas but the last
  std::vector<std::uint8_t> last_;                       // the last frame's, the Composer's own
  std::size_t canvasBytes_ = 0;
  std::size_t framesPerBlock_ = 1;
};

// The frames of a Decoder not yet opened, composed on the caller's thread:
// the canvases and error of ComposeAll(ReadGif(...)), within `budget` as
// ComposeAll is: every frame is read first, so that canvases beyond the
// budget are refused before any is made, and each frame's indices go once
// it is drawn rather than being held beside the canvases.
ComposedGif ComposeGif(Decoder& decoder, const Limits& budget = {});
// The same for bytes in memory, within options.Budget.
ComposedGif ComposeGif(std::span<const std::uint8_t> bytes, ReadOptions options = {});

}  // namespace mirpa
