// MIRPA's feed: a stream decoded from bytes handed to it as they arrive (a
// file still being written, a download, a socket), each frame given once its
// bytes are all there. When the next record has not all arrived, the feed
// says so and goes on from there once more bytes are pushed; Close says no
// more will come, and what is there is then read as a whole read reads it.
// The frames, comments, loop count, errors and offsets are those of
// ReadGif on the same bytes, however they are split and whenever they are
// polled.
//
// What it holds: the bytes pushed and not yet read, and a Decoder on them
// (its window of 16 KB, a raster's piece of about 8 KB, its comments, as
// gif/gif_file.h lists). Bytes are read only once a whole call's worth has
// arrived: the header and global map; the extensions in front of an image
// and the image through the end of its raster; or the trailer. So a frame's
// raster is held whole while it arrives, as many bytes as the file gives it,
// which the Limits do not bound (a raster whose codes each give a pixel or
// more has at most 1.5 bytes a pixel, and its sub-blocks' lengths), and so
// are the extensions in front of it other than comments. A signature not
// accepted, or a screen, frame or comment the Limits refuse, is read as
// soon as the bytes that refuse it are there (the signature; the screen's
// or image's descriptor; the comment's sub-block that goes past
// CommentBytes, or its first past Comments), so it is never gathered whole.
// Bytes read are let go as more are pushed: what it keeps is at most twice
// what it has not read yet, and 4 KB; nothing after the end.
//
// Nothing is thrown but std::bad_alloc. A feed is used on one thread at a
// time (it may move between threads); any number of feeds work at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gif/file/gif_file.h"

namespace mirpa {

enum class FeedStatus : std::uint8_t {
  Ready,     // Open: the screen is read; NextFrame: a frame is given
  NeedMore,  // the next record has not all arrived: Push more (or Close) and ask again
  End,       // the trailer, or an error (Error() says which); nothing more comes
};

class RecordScan;

class GifFeed {
 public:
  // ReadOptions::Threads is not used: frames are decoded on the caller's
  // thread, as Decoder decodes them.
  explicit GifFeed(ReadOptions options = {});
  // A feed moved from may only be assigned to or destroyed.
  GifFeed(GifFeed&&) noexcept;
  GifFeed& operator=(GifFeed&&) noexcept;
  ~GifFeed();

  // The stream's next bytes, copied in. Bytes pushed after Close or after
  // the end are not kept.
  void Push(std::span<const std::uint8_t> bytes);
  // No more bytes come: what was pushed is read as the whole stream, so a
  // stream cut short ends as a whole read of it ends (Truncated, where).
  void Close();
  bool Closed() const;

  // Reads the signature, the screen and its map once they have arrived.
  FeedStatus Open();
  // The next frame once its bytes have all arrived (Open first, if it was
  // not called). A frame cut by Close is given (Cut set), then End.
  FeedStatus NextFrame(Frame& frame);

  // As Decoder's: set once Open is Ready; the comments and loop count of the
  // records read so far.
  const LogicalScreen& Screen() const { return decoder_.Screen(); }
  const std::string& Signature() const { return decoder_.Signature(); }
  const std::vector<std::string>& Comments() const { return decoder_.Comments(); }
  std::optional<std::uint16_t> LoopCount() const { return decoder_.LoopCount(); }
  // The blocks read since the last image: at End, those after the last frame.
  const std::vector<Extension>& Trailing() const { return decoder_.Trailing(); }
  const DecodeError& Error() const { return decoder_.Error(); }
  std::size_t FramesRead() const { return decoder_.FramesRead(); }

  // How far it got: the bytes read, which is the offset of the first record
  // not read yet (after a frame, the byte after its raster; at the trailer,
  // the byte after it). After an error, Error().Offset says where it was.
  std::size_t Offset() const;
  // The bytes pushed and not read yet.
  std::size_t Held() const;

 private:
  struct Input;

  // Lets the Decoder have the bytes of its next call, once they are here
  // (all of them, after Close); false while more are needed.
  bool Release();
  // Lets go of the bytes read; of every byte once the decode has ended.
  void Settle();

  std::unique_ptr<Input> input_;
  std::unique_ptr<RecordScan> scan_;
  Decoder decoder_;
  bool opened_ = false;
  bool ended_ = false;
};

}  // namespace mirpa
