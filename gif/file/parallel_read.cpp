// ReadGif from bytes in memory, on several threads. The record walk runs on the caller's thread
// and holds each frame's raster, found by its sub-block lengths; workers
// decode the rasters, a fixed window of frames at a time, and the frames are
// taken in file order. So the result is the one-thread result: a refused
// raster ends the file at its frame, with the comments and loop count read
// before it, and the frames after it are not given.
#include <algorithm>
#include <deque>
#include <future>
#include <optional>
#include <utility>

#include "gif/file/frame_raster.h"
#include "gif/file/gif_file.h"
#include "gif/file/thread_pool.h"

namespace mirpa {

namespace {

// The threads ReadGif decodes on for `options`: at least 1.
unsigned ReadThreads(const ReadOptions& options) {
  if (options.Threads != 0) return options.Threads;
  return UsableProcessors();
}

}  // namespace

// The frames whose rasters are held or being decoded, oldest first.
class RasterQueue {
 public:
  RasterQueue(std::span<const std::uint8_t> bytes, const ReadOptions& options)
      : decoder_(bytes, options), threads_(ReadThreads(options)) {}
  GifFile Read();

 private:
  struct InFlight {
    Frame Image;
    HeldRaster Raster;
    DecodeError Error;                       // its raster's, once decoded
    std::size_t Comments = 0;                // comments read before it
    std::optional<std::uint16_t> LoopCount;  // as read before it
    std::future<void> Done;                  // not valid until handed to a worker
  };

  // Frames in flight at most: enough to keep every worker busy while the
  // oldest is waited for.
  std::size_t MostInFlight() const { return 2 * std::size_t{threads_}; }
  bool ReadFrame();
  void Start(InFlight& entry);
  bool TakeOldest(GifFile& file);

  Decoder decoder_;
  unsigned threads_;
  std::deque<InFlight> frames_;
  // After frames_, so that it ends first: its workers finish with their
  // entries before the entries go.
  std::optional<ThreadPool> pool_;
};

GifFile RasterQueue::Read() {
  GifFile file;
  bool refused = false;
  if (decoder_.Open()) {
    while (!refused && ReadFrame()) {
      // One frame alone is decoded on this thread: a single image starts
      // no threads.
      if (pool_) {
        Start(frames_.back());
      } else if (frames_.size() == 2) {
        pool_.emplace(threads_);
        for (InFlight& entry : frames_) Start(entry);
      }
      while (!refused && frames_.size() > MostInFlight()) refused = !TakeOldest(file);
    }
    while (!refused && !frames_.empty()) refused = !TakeOldest(file);
  }
  file.Signature = decoder_.Signature();
  file.Screen = decoder_.Screen();
  if (!refused) {
    file.Comments = decoder_.Comments();
    file.LoopCount = decoder_.LoopCount();
    file.Trailing = decoder_.Trailing();
    file.Error = decoder_.Error();
  }
  pool_.reset();  // frames after a refused one: not wanted
  return file;
}

// The next frame's records, its raster held; false at the trailer or an
// error of the walk.
bool RasterQueue::ReadFrame() {
  InFlight& entry = frames_.emplace_back();
  decoder_.held_ = &entry.Raster;
  const bool read = decoder_.NextFrame(entry.Image);
  decoder_.held_ = nullptr;
  if (!read) {
    frames_.pop_back();
    return false;
  }
  entry.Comments = decoder_.Comments().size();
  entry.LoopCount = decoder_.LoopCount();
  return true;
}

namespace {

void DecodeHeldRaster(HeldRaster& raster, Frame& frame, DecodeError& error) {
  error = DecodeFrameIndices(raster.Bytes, raster.Offset, frame);
}

}  // namespace

void RasterQueue::Start(InFlight& entry) {
  entry.Done = pool_->Submit(std::packaged_task<void()>(
      [&entry] { DecodeHeldRaster(entry.Raster, entry.Image, entry.Error); }));
}

// Waits for the oldest frame (or decodes it, if no worker has it) and puts
// it into the file; false when its raster is refused, which ends the file
// there as the one-thread walk would have.
bool RasterQueue::TakeOldest(GifFile& file) {
  InFlight& oldest = frames_.front();
  if (oldest.Done.valid())
    oldest.Done.get();  // rethrows what the decode threw
  else
    DecodeHeldRaster(oldest.Raster, oldest.Image, oldest.Error);
  // A cut raster's error is the cut, which the walk has given already.
  const bool refused = oldest.Error && !oldest.Image.Cut;
  if (refused) {
    const auto& comments = decoder_.Comments();
    file.Comments.assign(comments.begin(),
                         comments.begin() + static_cast<std::ptrdiff_t>(oldest.Comments));
    file.LoopCount = oldest.LoopCount;
    file.Error = std::move(oldest.Error);
  }
  file.Frames.push_back(std::move(oldest.Image));
  frames_.pop_front();
  return !refused;
}

GifFile ReadGif(std::span<const std::uint8_t> bytes, ReadOptions options) {
  if (ReadThreads(options) > 1) return RasterQueue(bytes, options).Read();
  Decoder decoder(bytes, options);
  return ReadGif(decoder);
}

}  // namespace mirpa
