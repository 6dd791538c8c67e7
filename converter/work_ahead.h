// The threaded form of the raster work (work_ahead.cpp): from the current
// image's raster on, the input is read ahead and walked block by block, and
// each raster found is decoded and encoded on a worker; at each image the
// flow takes that image's result, in the file's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <optional>

#include "converter/ahead_raster.h"
#include "converter/raster_work.h"
#include "converter/spare_buffers.h"
#include "gif/file/thread_pool.h"

namespace wevlin {

// Lives in Main while images are worked on threads. Up to as many rasters as
// threads wait ahead of the flow, each with a buffer of its image's size and
// its encoded raster; the walk takes no more once those waiting hold
// AheadPixelsWaiting pixels, stops AheadWalkBytes ahead of the flow, and
// takes a raster no longer than AheadRasterBytes of an image of at most
// AheadImagePixels. What it could not do ahead, or not as the one-thread run
// does it, it leaves to `inPlace`.
class WorkAhead final : public RasterWork {
 public:
  WorkAhead(RasterWork& inPlace, unsigned threads);
  ~WorkAhead() override;
  WorkAhead(const WorkAhead&) = delete;
  WorkAhead& operator=(const WorkAhead&) = delete;

  // Waits for the raster's pixels and puts them into the row store, or has
  // it decoded in place.
  void Decode(const RasterShape& shape) override;
  // Waits for the raster's encode and writes it, each row reported after its
  // bytes, or has the rectangle encoded in place.
  void Encode() override;

 private:
  // A raster with the ends of its decode and encode, whose task holds it
  // too (the raster holds the promises, not the task, so that neither
  // keeps the other alive).
  struct Queued {
    std::shared_ptr<AheadRaster> Held;
    std::future<void> Decoded;  // its pixels are there
    std::future<void> Encoded;  // its encode is made, when it has one
  };

  bool TakeDecoded(const RasterShape& shape);
  void Restart(std::uint64_t at, const RasterShape& shape);
  void ScanAhead(std::uint64_t at);
  bool TakeRaster();
  bool PassBlock(std::uint64_t limit);
  std::shared_ptr<AheadRaster> NewRaster();
  // The workers for an image of `pixels`; nullptr for a small image, whose
  // work costs less than handing it over.
  mirpa::ThreadPool* PoolFor(std::uint64_t pixels);

  RasterWork& inPlace_;
  unsigned threads_;
  std::deque<Queued> rasters_;     // found ahead, in the file's order
  std::uint64_t pixelsAhead_ = 0;  // of their images
  Queued current_;                 // the current image's, when its encode is made ahead
  std::uint64_t scan_ = 0;         // where the walk ahead stands
  bool scanAtRaster_ = false;
  bool scanEnded_ = false;
  RasterShape next_;  // for the raster at the scan
  SpareBuffers<std::shared_ptr<AheadRaster>> spare_;
  std::optional<mirpa::ThreadPool> pool_;  // last: it ends first
};

}  // namespace wevlin
