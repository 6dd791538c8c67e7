// The feed: a Decoder on a reader of the bytes pushed, let at them one call
// at a time once RecordScan has found that call's bytes all here, so that
// its frames, errors and offsets are a whole read's by construction.
#include "gif/file/gif_feed.h"

#include <algorithm>
#include <cstring>

#include "gif/file/record_scan.h"

namespace mirpa {
namespace {

// Read bytes are let go once they are at least as many as those still held
// and this many; the vector is given back once it is this much larger than
// what it holds.
constexpr std::size_t DropAtLeast = 4096;
constexpr std::size_t ShrinkAbove = 64 * 1024;

}  // namespace

// The bytes pushed, from the stream's offset `Base` on; the Decoder's reader
// gives them up to `Released`.
struct GifFeed::Input {
  std::vector<std::uint8_t> Bytes;
  std::size_t Base = 0;      // the stream's offset of Bytes[0]
  std::size_t Given = 0;     // of the next byte the reader gives
  std::size_t Released = 0;  // the reader gives bytes before this one
  bool Closed = false;

  std::size_t End() const { return Base + Bytes.size(); }

  // The reader's call: the released bytes not given yet. A Decoder asks for
  // more only within a call's bytes, so it meets the end only after Close.
  std::size_t Give(std::span<std::uint8_t> into) {
    const std::size_t n = std::min(into.size(), Released - Given);
    if (n == 0) return 0;
    std::memcpy(into.data(), Bytes.data() + (Given - Base), n);
    Given += n;
    return n;
  }

  void DropGiven() {
    const std::size_t given = Given - Base;
    if (given < DropAtLeast || given < Bytes.size() - given) return;
    Bytes.erase(Bytes.begin(), Bytes.begin() + static_cast<std::ptrdiff_t>(given));
    Base = Given;
    if (Bytes.capacity() > ShrinkAbove && Bytes.capacity() > 4 * Bytes.size())
      Bytes.shrink_to_fit();
  }
};

GifFeed::GifFeed(ReadOptions options)
    : input_(std::make_unique<Input>()),
      scan_(std::make_unique<RecordScan>(options)),
      decoder_([input = input_.get()](std::span<std::uint8_t> into) { return input->Give(into); },
               options) {}
GifFeed::GifFeed(GifFeed&&) noexcept = default;
GifFeed& GifFeed::operator=(GifFeed&&) noexcept = default;
GifFeed::~GifFeed() = default;

void GifFeed::Push(std::span<const std::uint8_t> bytes) {
  if (input_->Closed || ended_) return;
  input_->DropGiven();
  input_->Bytes.insert(input_->Bytes.end(), bytes.begin(), bytes.end());
}

void GifFeed::Close() {
  input_->Closed = true;
  input_->Released = input_->End();
}

bool GifFeed::Closed() const {
  return input_->Closed;
}

std::size_t GifFeed::Offset() const {
  return input_->Given;
}

std::size_t GifFeed::Held() const {
  return input_->End() - input_->Given;
}

bool GifFeed::Release() {
  Input& input = *input_;
  if (input.Closed) return true;
  const std::span<const std::uint8_t> held(input.Bytes);
  const std::optional<std::size_t> stop = scan_->NextStop(held, input.Base);
  if (!stop) return false;
  input.Released = *stop;
  return true;
}

void GifFeed::Settle() {
  if (!ended_) {
    input_->DropGiven();
    return;
  }
  input_->Base = input_->Released = input_->Given;
  input_->Bytes = {};
}

FeedStatus GifFeed::Open() {
  if (opened_) return ended_ ? FeedStatus::End : FeedStatus::Ready;
  if (!Release()) return FeedStatus::NeedMore;
  opened_ = true;
  ended_ = !decoder_.Open();
  Settle();
  return ended_ ? FeedStatus::End : FeedStatus::Ready;
}

FeedStatus GifFeed::NextFrame(Frame& frame) {
  if (const FeedStatus opened = Open(); opened != FeedStatus::Ready) return opened;
  if (!Release()) return FeedStatus::NeedMore;
  const bool given = decoder_.NextFrame(frame);
  // A frame given with an error (cut, refused raster) is the last.
  ended_ = !given || static_cast<bool>(decoder_.Error());
  Settle();
  return given ? FeedStatus::Ready : FeedStatus::End;
}

}  // namespace mirpa
