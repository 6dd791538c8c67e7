// The whole-file reader: the blocks of a stream in order, read with the
// record readers on the decoder's own state. A raster in memory is found by
// its sub-block lengths and handed to the raster seam whole; one from a
// reader is handed on in pieces of whole sub-blocks as they come.
#include <algorithm>
#include <array>
#include <utility>

#include "gif/file/gif_file.h"

#include "gif/file/byte_feed.h"
#include "gif/file/frame_raster.h"
#include "gif/file/stream_raster.h"
#include "gif/stream/decoder.h"
#include "gif/stream/record_readers.h"

namespace mirpa {
namespace {

constexpr std::uint8_t ImageSeparator = ',';
constexpr std::uint8_t ExtensionIntroducer = '!';
constexpr std::uint8_t Trailer = ';';

// Where a raster's bytes lie: from its code size byte through its
// terminator, or to the end of the bytes when they end first.
struct RasterSpan {
  std::size_t Begin = 0, End = 0;
  bool Cut = false;
};

RasterSpan FindRaster(std::span<const std::uint8_t> bytes, std::size_t begin) {
  std::size_t at = begin + 1;
  while (at < bytes.size()) {
    const std::size_t length = bytes[at];
    if (length == 0) return {begin, at + 1, false};
    at += 1 + length;
  }
  return {begin, bytes.size(), true};
}

// A cut raster as it would be had it ended at the cut: the last sub-block's
// length shortened to the bytes there, then a terminator. Its pixels are
// those of the bytes before the cut, and no made-up ones.
std::vector<std::uint8_t> ClosedAtTheCut(std::span<const std::uint8_t> raster) {
  std::vector<std::uint8_t> closed(raster.begin(), raster.end());
  std::size_t at = 1;
  while (at < closed.size()) {
    const std::size_t left = closed.size() - at - 1;
    if (closed[at] > left) closed[at] = static_cast<std::uint8_t>(left);
    at += 1 + closed[at];
  }
  closed.push_back(0);
  return closed;
}

// The most bytes of a streamed raster held for a worker: twice its pixels,
// more than an encoder spends on them (12-bit codes, a clear code every
// 4,093), and 64 KiB.
std::size_t HeldRasterBytes(const Frame& frame) {
  return 2 * std::size_t{frame.Width} * frame.Height + 65536;
}

// What a comment's text grows to when `needed` bytes do not fit: the room
// left for comments, halved while half still holds them. So it grows by
// doubling, and to the whole room from half of it at most: a comment that
// fills the room costs about the room, not the room and a copy of most of it.
std::size_t CommentCapacity(std::size_t needed, std::uint64_t room) {
  std::uint64_t capacity = room;
  while (capacity / 2 >= needed) capacity /= 2;
  return static_cast<std::size_t>(capacity);
}

Palette MapOf(const RecordState& state, std::uint8_t map) {
  Palette palette(state.Info.Colors(map));
  for (std::size_t i = 0; i < palette.size(); ++i)
    palette[i] = {state.MapRed[i], state.MapGreen[i], state.MapBlue[i]};
  return palette;
}

}  // namespace

Decoder::Decoder(std::span<const std::uint8_t> bytes, ReadOptions options)
    : options_(options), feed_(std::make_unique<ByteFeed>(bytes)) {}
Decoder::Decoder(StreamReader reader, ReadOptions options)
    : options_(options), feed_(std::make_unique<ByteFeed>(std::move(reader))) {}
Decoder::Decoder(Decoder&&) noexcept = default;
Decoder& Decoder::operator=(Decoder&&) noexcept = default;
Decoder::~Decoder() = default;

// Bytes that end because the reader failed end the decode as unreadable,
// where the failure was.
bool Decoder::Fail(ErrorKind kind, std::string message, std::size_t offset) {
  if (kind == ErrorKind::Truncated && feed_->Failed())
    error_ = {ErrorKind::Unreadable, feed_->Failure(), feed_->Given()};
  else
    error_ = {kind, std::move(message), offset};
  ended_ = true;
  return false;
}

bool Decoder::Open() {
  records::ReadSignature(state_, *feed_);
  if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the signature is cut", 0);
  if (!IsAcceptedSignature(state_.Signature, options_.Versions))
    return Fail(ErrorKind::NotAGif, "the signature is not an accepted GIF version", 0);
  records::ReadScreenDescriptor(state_, *feed_);
  if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the screen descriptor is cut", 6);
  screen_.Width = state_.Info.ScreenWidth;
  screen_.Height = state_.Info.ScreenHeight;
  screen_.Background = static_cast<std::uint8_t>(state_.Info.Background);
  screen_.ColorBits = static_cast<std::uint8_t>(state_.Info.ColorBits);
  screen_.AspectRatio = state_.AspectRatio;
  if (std::uint64_t{screen_.Width} * screen_.Height > options_.Budget.FramePixels)
    return Fail(ErrorKind::LimitExceeded, "the screen has more pixels than the limit allows", 6);
  if (state_.HasGlobalMap) {
    state_.ActiveMap = 0;
    records::ReadColorMap(state_, *feed_);
    if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the global colour map is cut", 13);
    screen_.GlobalMap = MapOf(state_, 0);
  }
  return true;
}

bool Decoder::NextFrame(Frame& frame) {
  while (!ended_) {
    const std::size_t at = feed_->Offset();
    if (feed_->AtEnd()) return Fail(ErrorKind::Truncated, "the stream ends before its trailer", at);
    const std::uint8_t introducer = feed_->ReadByte();
    if (introducer == Trailer) {
      ended_ = true;
      return false;
    }
    if (introducer == ImageSeparator) return ReadImage(frame);
    if (introducer != ExtensionIntroducer)
      return Fail(ErrorKind::BadBlock, "a byte that starts no block", at);
    if (!ReadExtensionBlock()) return false;
  }
  return false;
}

// After the "!": the block kept whole (a comment's text apart), and read
// into the simple fields where it is a graphic control (for the next image)
// or the looping application block (the loop count).
bool Decoder::ReadExtensionBlock() {
  const std::size_t at = feed_->Offset() - 1;
  const std::uint8_t label = feed_->ReadByte();
  if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the file ends inside an extension", at);
  if (label == CommentLabel && comments_.size() >= options_.Budget.Comments)
    return RefuseBlock("more comments than the limit allows", at);
  if (extensions_ >= options_.Budget.Extensions)
    return RefuseBlock("more extension blocks than the limit allows", at);
  if (label == CommentLabel) return ReadComment(at);
  Extension block{label, {}};
  const bool whole = KeepSubBlocks(block.SubBlocks, at);
  if (error_) return false;  // beyond the limit
  if (label == GraphicControlLabel && whole) pendingControl_ = block.Control();
  if (const auto count = block.LoopCount()) loopCount_ = count;
  Keep(std::move(block));
  if (!whole) return Fail(ErrorKind::Truncated, "the file ends inside an extension", at);
  return true;
}

// A block past a bound on the number of blocks goes past it at its first
// sub-block (or its terminator), whatever its size; cut before that, it
// ends as cut.
bool Decoder::RefuseBlock(std::string why, std::size_t at) {
  const std::size_t length = feed_->ReadByte();
  if (!feed_->Ran() && feed_->Skip(length) == length)
    return Fail(ErrorKind::LimitExceeded, std::move(why), at);
  return Fail(ErrorKind::Truncated, "the file ends inside an extension", at);
}

void Decoder::Keep(Extension block) {
  ++extensions_;
  extensionBytes_ += block.SubBlocks.size();
  pending_.push_back(std::move(block));
}

// The sub-blocks after a label, lengths and terminator, appended to `into`
// while they fit in what ExtensionBytes leaves. One that would go past it is
// passed over first, so that a block cut there ends as cut; whole, it ends
// the decode (LimitExceeded, at the block's "!"). False when the bytes end
// first: `into` then holds the whole sub-blocks before the cut and a
// terminator.
bool Decoder::KeepSubBlocks(std::vector<std::uint8_t>& into, std::size_t at) {
  const std::uint64_t room = options_.Budget.ExtensionBytes - extensionBytes_;
  for (std::size_t length = feed_->ReadByte(); !feed_->Ran(); length = feed_->ReadByte()) {
    const std::size_t kept = into.size();
    if (kept + 1 + length > room) {
      if (feed_->Skip(length) == length)
        Fail(ErrorKind::LimitExceeded, "the extension blocks have more bytes than the limit allows",
             at);
      break;
    }
    into.resize(kept + 1 + length);
    into[kept] = static_cast<std::uint8_t>(length);
    if (length == 0) return true;
    if (feed_->Take(std::span(into).subspan(kept + 1)) < length) {
      into.resize(kept);  // a cut sub-block is not kept
      break;
    }
  }
  into.push_back(0);
  return false;
}

// After a comment's label: its sub-blocks gathered into one text, each
// checked against what the budget leaves for comments before its bytes are
// kept. One that would go past it is passed over first, so that a comment
// cut there ends as cut; whole, it ends the decode at the comment's "!". Its
// place among the blocks is kept with no bytes (the text is in comments_).
bool Decoder::ReadComment(std::size_t at) {
  const std::uint64_t room = options_.Budget.CommentBytes - commentBytes_;
  std::string text;
  bool cut = false;
  for (std::size_t length = feed_->ReadByte(); length != 0 && !feed_->Ran();
       length = feed_->ReadByte()) {
    const std::size_t kept = text.size();
    if (kept + length > room) {
      if (feed_->Skip(length) == length)
        return Fail(ErrorKind::LimitExceeded, "the comments have more bytes than the limit allows",
                    at);
      cut = true;
      break;
    }
    if (kept + length > text.capacity()) text.reserve(CommentCapacity(kept + length, room));
    text.resize(kept + length);
    if (feed_->Take(std::span(reinterpret_cast<std::uint8_t*>(text.data()) + kept, length)) <
        length) {
      text.resize(kept);  // a cut sub-block is not kept
      cut = true;
      break;
    }
  }
  commentBytes_ += text.size();
  comments_.push_back(std::move(text));
  Keep(Extension{CommentLabel, {}});
  if (cut || feed_->Ran())
    return Fail(ErrorKind::Truncated, "the file ends inside an extension", at);
  return true;
}

Palette Decoder::TakeMap() {
  state_.ActiveMap = 1;
  records::ReadColorMap(state_, *feed_);
  return MapOf(state_, 1);
}

// After the ",": the descriptor, a local map, the raster.
bool Decoder::ReadImage(Frame& frame) {
  const std::size_t at = feed_->Offset() - 1;
  records::ReadImageDescriptor(state_, *feed_);
  if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the image descriptor is cut", at);
  const GifInfoRecord& info = state_.Info;
  const std::uint64_t pixels = std::uint64_t{info.ImageWidth} * info.ImageHeight;
  const Limits& budget = options_.Budget;
  if (frames_ >= budget.Frames)
    return Fail(ErrorKind::LimitExceeded, "more frames than the limit allows", at);
  if (pixels > budget.FramePixels)
    return Fail(ErrorKind::LimitExceeded, "a frame has more pixels than the limit allows", at);
  if (pixels_ + pixels > budget.TotalPixels)
    return Fail(ErrorKind::LimitExceeded, "the frames have more pixels than the limit allows", at);

  std::vector<std::uint8_t> indices = std::move(frame.Indices);  // its memory is reused
  frame = Frame{};
  frame.Decoded = 0;  // until its raster gives pixels, also when it fails first
  frame.Left = info.ImageLeft;
  frame.Top = info.ImageTop;
  frame.Width = info.ImageWidth;
  frame.Height = info.ImageHeight;
  frame.Interlaced = state_.Interlaced;
  frame.Offset = at;
  frame.Control = std::exchange(pendingControl_, std::nullopt);
  if (state_.HasLocalMap) frame.LocalMap = TakeMap();
  if (feed_->Ran()) return Fail(ErrorKind::Truncated, "the local colour map is cut", at + 10);
  if (feed_->AtEnd())
    return Fail(ErrorKind::Truncated, "the file ends before the image's raster", feed_->Offset());
  frame.Extensions = std::exchange(pending_, {});
  ++frames_;
  pixels_ += pixels;
  if (feed_->Whole())
    ReadRasterInMemory(frame, std::move(indices));
  else
    ReadStreamedRaster(frame, std::move(indices));
  return true;
}

// The raster found by its sub-block lengths in the bytes, decoded from there
// (or held for a worker).
void Decoder::ReadRasterInMemory(Frame& frame, std::vector<std::uint8_t> indices) {
  const std::span<const std::uint8_t> bytes = feed_->Bytes();
  const std::size_t rasterAt = feed_->Offset();
  const RasterSpan span = FindRaster(bytes, rasterAt);
  const auto stored = bytes.subspan(span.Begin, span.End - span.Begin);
  std::vector<std::uint8_t> closed;
  if (span.Cut) closed = ClosedAtTheCut(stored);
  const std::span<const std::uint8_t> raster = span.Cut ? std::span(closed) : stored;
  frame.MinCodeSize = raster[0];

  frame.Cut = span.Cut;
  feed_->MoveTo(span.End);
  // A cut raster's error is the cut, whatever its codes hold.
  if (span.Cut) Fail(ErrorKind::Truncated, "the file ends inside an image's raster", span.End);
  if (held_ != nullptr) {
    *held_ = {std::move(closed), raster, rasterAt};
    return;
  }
  frame.Indices = std::move(indices);
  DecodeError bad = DecodeFrameIndices(raster, rasterAt, frame);
  if (bad && !span.Cut) Fail(bad.Kind, std::move(bad.Message), bad.Offset);
}

// The raster decoded as its sub-blocks come from the stream; what the core
// leaves unread is passed over by their lengths. One to be held for a worker
// is gathered first, if it is no longer than HeldRasterBytes; a longer one
// (codes that give no pixel) is decoded here, as it goes, from what was
// gathered on.
void Decoder::ReadStreamedRaster(Frame& frame, std::vector<std::uint8_t> indices) {
  const std::size_t rasterAt = feed_->Offset();
  RasterPieces pieces(*feed_,
                      held_ != nullptr ? std::move(held_->Closed) : std::vector<std::uint8_t>{});
  frame.MinCodeSize = pieces.MinCodeSize();
  if (held_ != nullptr && pieces.Gather(HeldRasterBytes(frame))) {
    frame.Cut = pieces.Cut();
    if (frame.Cut)
      Fail(ErrorKind::Truncated, "the file ends inside an image's raster", feed_->Offset());
    held_->Closed = pieces.TakeGathered();
    held_->Bytes = held_->Closed;
    held_->Offset = rasterAt;
    return;
  }
  frame.Indices = std::move(indices);
  StreamRasterSource raster = pieces.Source();
  DecodeError bad = DecodeFrameIndices(raster, frame.MinCodeSize, rasterAt, frame);
  pieces.SkipRest();
  frame.Cut = pieces.Cut();
  if (frame.Cut)
    Fail(ErrorKind::Truncated, "the file ends inside an image's raster", feed_->Offset());
  else if (bad)
    Fail(bad.Kind, std::move(bad.Message), bad.Offset);
}

GifFile ReadGif(Decoder& decoder) {
  GifFile file;
  if (decoder.Open()) {
    Frame frame;
    while (decoder.NextFrame(frame)) file.Frames.push_back(std::move(frame));
  }
  file.Signature = decoder.Signature();
  file.Screen = decoder.Screen();
  file.Comments = decoder.Comments();
  file.LoopCount = decoder.LoopCount();
  file.Trailing = decoder.Trailing();
  file.Error = decoder.Error();
  return file;
}

}  // namespace mirpa
