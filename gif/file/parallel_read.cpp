// ReadGif on several threads. The record walk runs on the caller's thread
// and holds each frame's raster (found by its sub-block lengths in memory,
// or gathered from a reader). A frame of fewer than SmallFramePixels is
// decoded there at once: handing it to another thread would cost more than
// its decode. A larger one waits, a fixed window of frames at a time, for
// the caller's thread or for a helper from the process's shared pool; helpers
// are asked for only while more than one frame waits, and each decodes
// waiting frames until none is left. Frames are taken in file order, so the
// result is the one-thread result: a refused raster ends the file at its
// frame, with the comments and loop count read before it, and the frames
// after it are not given.
#include "gif/file/parallel_read.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "gif/file/frame_raster.h"
#include "gif/file/thread_pool.h"

namespace mirpa {

namespace {

// Frames smaller than this are decoded on the walking thread, where handing
// them to helpers saves no more than it costs. Measured on 60 frames of one
// size, all handed over, against one thread: 4,096 pixels 0.8 to 1.4 times
// the time, 6,400 to 12,544 pixels 0.25 to 0.5 times.
constexpr std::uint64_t SmallFramePixels = 8192;

}  // namespace

unsigned ReadThreads(const ReadOptions& options) {
  if (options.Threads != 0) return options.Threads;
  return UsableProcessors();
}

// The frames whose rasters are held or being decoded, oldest first.
class RasterQueue {
 public:
  RasterQueue(Decoder decoder, unsigned threads)
      : decoder_(std::move(decoder)), threads_(threads), shared_(std::make_shared<Shared>()) {}
  ~RasterQueue() { Close(); }
  RasterQueue(const RasterQueue&) = delete;
  RasterQueue& operator=(const RasterQueue&) = delete;
  GifFile Read();

 private:
  enum class Stage : std::uint8_t { Waiting, Decoding, Decoded };
  struct InFlight {
    Frame Image;
    HeldRaster Raster;
    DecodeError Error;                       // its raster's, once decoded
    std::exception_ptr Thrown;               // what its decode threw
    std::size_t Comments = 0;                // comments read before it
    std::optional<std::uint16_t> LoopCount;  // as read before it
    Stage At = Stage::Decoded;
  };
  // What the caller's thread shares with its helpers. Each helper holds it,
  // so that one the pool starts after the read has ended finds it closed.
  struct Shared {
    std::mutex Lock;
    std::condition_variable Decoded;  // a helper decoded a frame
    std::deque<InFlight*> Waiting;    // frames no thread has taken, oldest first
    std::size_t Decoding = 0;         // frames helpers are decoding
    unsigned Helpers = 0;             // helpers given to the pool, not yet ended
    bool Closed = false;
  };

  // Frames in flight at most: enough to keep every thread busy while the
  // oldest is waited for.
  std::size_t MostInFlight() const { return 2 * std::size_t{threads_}; }
  bool ReadFrame(InFlight& entry);
  void Queue(InFlight& entry);
  static void Help(Shared& shared);
  static void Decode(InFlight& entry);
  void AwaitOldest();
  bool Keep(GifFile& file, InFlight& entry);
  bool TakeOldest(GifFile& file);
  void Close();

  Decoder decoder_;
  unsigned threads_;
  std::deque<InFlight> frames_;  // its elements stay where they are as it grows and shrinks
  InFlight next_;                // the frame being read
  // Memory of rasters read from a reader and decoded, for the next ones to
  // be gathered in: at most one for each frame in flight.
  std::vector<std::vector<std::uint8_t>> spare_;
  std::shared_ptr<Shared> shared_;
};

GifFile RasterQueue::Read() {
  GifFile file;
  bool refused = false;
  if (decoder_.Open()) {
    while (!refused && ReadFrame(next_)) {
      // A frame decoded already, with none before it in flight, goes
      // straight into the file.
      if (next_.At == Stage::Decoded && frames_.empty()) {
        refused = !Keep(file, next_);
        continue;
      }
      InFlight& entry = frames_.emplace_back(std::move(next_));
      if (entry.At == Stage::Waiting) Queue(entry);
      while (!refused && frames_.size() > MostInFlight()) refused = !TakeOldest(file);
    }
    while (!refused && !frames_.empty()) refused = !TakeOldest(file);
  }
  Close();  // frames after a refused one: not wanted
  file.Signature = decoder_.Signature();
  file.Screen = decoder_.Screen();
  if (!refused) {
    file.Comments = decoder_.Comments();
    file.LoopCount = decoder_.LoopCount();
    file.Trailing = decoder_.Trailing();
    file.Error = decoder_.Error();
  }
  return file;
}

// The next frame's records, its raster held, and decoded at once if it is
// small or there is no other thread; false at the trailer or an error of the
// walk.
bool RasterQueue::ReadFrame(InFlight& entry) {
  std::vector<std::uint8_t> memory = std::move(entry.Raster.Closed);
  if (memory.capacity() == 0 && !spare_.empty()) {
    memory = std::move(spare_.back());
    spare_.pop_back();
  }
  entry.Raster = {};
  entry.Raster.Closed = std::move(memory);
  entry.Error = {};
  decoder_.held_ = &entry.Raster;
  const bool read = decoder_.NextFrame(entry.Image);
  decoder_.held_ = nullptr;
  if (!read) return false;
  entry.Comments = decoder_.Comments().size();
  entry.LoopCount = decoder_.LoopCount();
  const std::uint64_t pixels = std::uint64_t{entry.Image.Width} * entry.Image.Height;
  entry.At = Stage::Decoded;
  // A raster the reader gave that was too long to hold was decoded in the
  // walk (its error is the decoder's).
  if (entry.Raster.Bytes.empty()) return true;
  if (pixels < SmallFramePixels || threads_ == 1)
    Decode(entry);
  else
    entry.At = Stage::Waiting;
  return true;
}

// Puts a frame in the waiting line and asks for helpers: one for every
// waiting frame but the one the caller's thread will take, within the
// threads allowed.
void RasterQueue::Queue(InFlight& entry) {
  unsigned wanted = 0;
  {
    const std::lock_guard guard(shared_->Lock);
    shared_->Waiting.push_back(&entry);
    const std::size_t useful = std::min<std::size_t>(threads_ - 1, shared_->Waiting.size() - 1);
    if (useful > shared_->Helpers) wanted = static_cast<unsigned>(useful - shared_->Helpers);
    shared_->Helpers += wanted;
  }
  // Outside the lock: a pool that could start no thread runs the helper here.
  for (; wanted > 0; --wanted)
    SharedPool().Submit(std::packaged_task<void()>([shared = shared_] { Help(*shared); }));
}

// A helper: decodes waiting frames, oldest first, until none waits.
void RasterQueue::Help(Shared& shared) {
  std::unique_lock guard(shared.Lock);
  while (!shared.Closed && !shared.Waiting.empty()) {
    InFlight& entry = *shared.Waiting.front();
    shared.Waiting.pop_front();
    entry.At = Stage::Decoding;
    ++shared.Decoding;
    guard.unlock();
    Decode(entry);
    guard.lock();
    entry.At = Stage::Decoded;
    --shared.Decoding;
    shared.Decoded.notify_one();
  }
  --shared.Helpers;
}

void RasterQueue::Decode(InFlight& entry) {
  try {
    entry.Error = DecodeFrameIndices(entry.Raster.Bytes, entry.Raster.Offset, entry.Image,
                                     FreshPages::OnTouch);
  } catch (...) {
    entry.Thrown = std::current_exception();
  }
}

// Until the oldest frame is decoded, the caller's thread decodes the oldest
// waiting one (the oldest of all, unless a helper has it), or waits.
void RasterQueue::AwaitOldest() {
  const InFlight& oldest = frames_.front();
  std::unique_lock guard(shared_->Lock);
  while (oldest.At != Stage::Decoded) {
    if (shared_->Waiting.empty()) {
      shared_->Decoded.wait(guard);
      continue;
    }
    InFlight& entry = *shared_->Waiting.front();
    shared_->Waiting.pop_front();
    entry.At = Stage::Decoding;
    guard.unlock();
    Decode(entry);
    guard.lock();
    entry.At = Stage::Decoded;
  }
}

// A decoded frame into the file; false when its raster is refused, which
// ends the file there as the one-thread walk would have.
bool RasterQueue::Keep(GifFile& file, InFlight& entry) {
  if (entry.Thrown) std::rethrow_exception(entry.Thrown);
  // A cut raster's error is the cut, which the walk has given already.
  const bool refused = entry.Error && !entry.Image.Cut;
  if (refused) {
    const auto& comments = decoder_.Comments();
    file.Comments.assign(comments.begin(),
                         comments.begin() + static_cast<std::ptrdiff_t>(entry.Comments));
    file.LoopCount = entry.LoopCount;
    file.Error = std::move(entry.Error);
  }
  file.Frames.push_back(std::move(entry.Image));
  return !refused;
}

bool RasterQueue::TakeOldest(GifFile& file) {
  AwaitOldest();
  const bool kept = Keep(file, frames_.front());
  std::vector<std::uint8_t>& memory = frames_.front().Raster.Closed;
  if (memory.capacity() > 0) spare_.push_back(std::move(memory));
  frames_.pop_front();
  return kept;
}

// No helper takes a frame from now on; waits for those they are decoding,
// which are the queue's.
void RasterQueue::Close() {
  std::unique_lock guard(shared_->Lock);
  shared_->Closed = true;
  shared_->Waiting.clear();
  shared_->Decoded.wait(guard, [this] { return shared_->Decoding == 0; });
}

GifFile ReadGifOnThreads(Decoder decoder, unsigned threads) {
  return RasterQueue(std::move(decoder), threads).Read();
}

GifFile ReadGif(std::span<const std::uint8_t> bytes, ReadOptions options) {
  const unsigned threads = ReadThreads(options);
  Decoder decoder(bytes, options);
  if (threads > 1) return ReadGifOnThreads(std::move(decoder), threads);
  return ReadGif(decoder);
}

}  // namespace mirpa
