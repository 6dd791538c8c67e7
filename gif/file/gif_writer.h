// TOLVE's whole-file interface: a screen, its frames, comments and loop count
// written as a GIF87a or GIF89a stream (signature, screen descriptor, maps,
// extensions, images with separators, trailer), the rasters through the
// byte-exact LZW encoder. The frames are mirpa's (gif/gif_file.h), so what
// ReadGif gives, WriteGif takes, and gives back block for block.
//
// Each GifWriter has its own encoder state, so any number may be used at
// once, on any threads. Nothing is thrown but std::bad_alloc.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/file/gif_file.h"

namespace tolve {

namespace lzw {
struct EncoderState;
}
struct FileFields;
struct WriteResult;
struct WriteOptions;

// The signature written. Auto is WriteGif's choice (Begin, which cannot see
// the blocks to come, takes it as GIF89a).
enum class GifVersion : std::uint8_t {
  Auto,    // GIF89a for a file read as GIF89a, or with a graphic control, comment, loop
           // count, other kept block or aspect ratio; else GIF87a
  Gif87a,  // extensions are written all the same, as GIF87a allows
  Gif89a,
};

// Why the writer left something out, or what the file it wrote was read
// with, as mirpa::DecodeError says why a read stopped: the kind (the
// reader's kinds), a message, and the frame it concerns.
struct WriteError {
  mirpa::ErrorKind Kind = mirpa::ErrorKind::None;
  std::string Message;
  // The index of the frame (among those given to the writer); for a block
  // after the last frame, the count of frames.
  std::size_t Frame = 0;
  explicit operator bool() const { return Kind != mirpa::ErrorKind::None; }
};

// What GifWriter::Add or Block did: true when it wrote the whole of it, else
// Error says why nothing was written.
struct Added {
  WriteError Error;
  explicit operator bool() const { return !Error; }
};

// Appends a stream to `out`: Begin, then Comment, Block and Add in any
// order, then Finish. A frame's indices are in display order, Width x
// Height of them. A map is written with a power-of-two count of colours
// (2..256), filled up with black; the raster's code size is the map's, or
// wider when an index lies beyond the map, so every index is kept.
class GifWriter {
 public:
  // Keeps a pointer to `out` and appends to it on every call: `out` must
  // outlive the writer, and pointers or iterators into it last only until
  // the writer's next call.
  explicit GifWriter(std::vector<std::uint8_t>& out);
  ~GifWriter();
  GifWriter(const GifWriter&) = delete;
  GifWriter& operator=(const GifWriter&) = delete;

  // The signature, the screen descriptor (its aspect ratio byte too), the
  // global map and, when loopCount is given, a looping block.
  void Begin(const mirpa::LogicalScreen& screen, GifVersion version,
             std::optional<std::uint16_t> loopCount = std::nullopt);
  void Comment(std::string_view text);
  // A kept block as it stands; BadBlock, and nothing written, when its
  // sub-blocks are not whole (mirpa::Extension::IsWhole). A comment's block
  // holds no text (it is a place, see WriteGif): Comment writes comments.
  Added Block(const mirpa::Extension& block);
  // The frame's blocks in order (Extensions, comments' places left to
  // WriteGif), its graphic control from Control as WriteGif says, then
  // the image. BadFrame, and nothing written, when the indices are not
  // Width x Height or a map has more than 256 colours; a kept block that is
  // not whole is left out (BadBlock), the rest written.
  Added Add(const mirpa::Frame& frame);
  void Finish();

 private:
  friend struct FileFields;
  friend WriteResult WriteGif(const mirpa::GifFile&, GifVersion);
  friend WriteResult WriteGif(const mirpa::GifFile&, const WriteOptions&);
  // WriteGif's file; with narrowCodes each raster's code size is what its
  // indices need, below its map's where they need fewer bits.
  static WriteResult WriteFile(const mirpa::GifFile& file, GifVersion version, bool narrowCodes);
  Added AddFrame(const mirpa::Frame& frame, FileFields* file);
  void PutBlocks(std::span<const mirpa::Extension> blocks,
                 const std::optional<mirpa::FrameControl>* control, FileFields* file,
                 WriteError& error);
  void PutRaw(const mirpa::Extension& block);
  void PutRaster(const mirpa::Frame& frame);
  void Put(std::uint8_t byte) { out_->push_back(byte); }
  void PutWord(std::uint16_t value);
  void PutMap(const mirpa::Palette& map, std::uint8_t bits);

  std::vector<std::uint8_t>* out_;
  std::unique_ptr<lzw::EncoderState> encoder_;
  std::uint8_t screenBits_ = 1;  // of the global map, for frames without their own
  std::size_t frames_ = 0;       // Add calls so far
  bool narrowCodes_ = false;
};

struct WriteResult {
  std::vector<std::uint8_t> Bytes;
  // The first thing left out (BadFrame, BadBlock), else, for a file read
  // with an error, that error's kind: the file is written all the same.
  WriteError Error;
  explicit operator bool() const { return !Error; }
};

// The whole stream of `file`, every block where it stood:
// - the screen (background, colour resolution, aspect ratio, global map),
//   then each frame's Extensions and image, then Trailing, then the trailer;
// - the blocks the simple fields are read from (mirpa::Extension) are
//   written from the fields, each as kept while it still says what its field
//   says, else in the writer's own form in its place: a frame's last graphic
//   control from Control; the last looping block from LoopCount; the k-th
//   comment's place from Comments[k], the comments beyond the places after
//   the last place. A field empty (Control, LoopCount) leaves out every
//   block it could be read from (every graphic control of the frame, every
//   looping block); comments' places beyond Comments stay empty;
// - a field set with no block kept for it is written where a file built by
//   hand has it: the looping block and then the comments after the screen,
//   a graphic control just before its image. A file built by hand (no kept
//   blocks) is thus written as it always was;
// - a frame its raster did not fill (Decoded below Width x Height: cut, short
//   or damaged) is written short: its first Decoded pixels in raster order
//   (the passes for an interlaced frame), then the end code, so that it reads
//   back with the same Decoded count and composes as it was read;
// - a frame the writer refuses (BadFrame) is left out with its blocks, but
//   for its comments, which are written in their places all the same;
// - a file read with an error is written as read (its frames, their blocks,
//   Trailing), and the result holds that error (Frame: the frame it cut or
//   stopped, or the count of frames when it stopped between them) unless
//   the writer left something out first.
WriteResult WriteGif(const mirpa::GifFile& file, GifVersion version = GifVersion::Auto);

// How WriteGif(file, options) writes.
struct WriteOptions {
  GifVersion Version = GifVersion::Auto;  // Auto as above, from the frames written
  // Smaller files whose frames compose (mirpa::Composer, ComposeAll) to the
  // same canvases, one frame written for each frame given, with its delay,
  // user input flag and blocks; off, the file is written as given (above).
  // Each frame is written the cheapest of these ways, each counted by
  // encoding it with the writer's own encoder:
  // - the rectangle round the pixels where its canvas differs from what a
  //   reader has before it (a pixel at the screen's corner when nothing
  //   differs), not interlaced; the pixels inside it that do not differ all
  //   transparent, in their colours where the map has them, or going on
  //   with the pixel before them; the transparent index the frame's own when
  //   no drawn pixel needs it, else the lowest index no drawn pixel uses
  //   (none free: no transparent pixels); in the frame's own map, the
  //   global one when it holds the colours drawn, or a map of just those;
  // - the frame as given, where it shows the same on what is before it;
  // - with the disposal (leave, clear to transparent, put back) that costs
  //   the least with the next frame's cheapest way on what it leaves, the
  //   rectangle grown over what the next frame shows transparent for a
  //   clearing disposal.
  // The same is tried with the frames in one new global map of the colours
  // they draw (and the background's), where those fit in 256 and it takes
  // no map of their own or fewer bits than the global one. A graphic
  // control is written in the writer's own form where it changed, and added
  // (delay 0) where the frame had none and needs one; Auto takes GIF89a for
  // it. Each raster's code size is what its indices need, below its map's
  // where they need fewer bits (as the format allows). Frames from the
  // first its raster did not fill on are written as given, with such code
  // sizes. The smallest is written; the file as given when that takes no
  // more bytes, or when a frame is one the writer refuses.
  bool Optimize = false;
};
WriteResult WriteGif(const mirpa::GifFile& file, const WriteOptions& options);

// Bits a map of `colors` entries needs: 1..8 (1 for none).
std::uint8_t MapBits(std::size_t colors);

}  // namespace tolve
