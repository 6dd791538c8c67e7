// The heap: a bounded arena standing for the PC's free memory. Blocks are
// taken from the system as they are asked for, so memory use follows what
// the program really allocates, and all are released together at the end.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "platform/services/common.h"

namespace pc {
namespace {

std::vector<std::unique_ptr<std::uint8_t[]>> heapBlocks;
std::uint32_t heapFree = 0;

const detail::RunStart heapStart{[](Machine& machine) {
  heapBlocks.clear();
  heapFree = machine.HeapSize();
}};

}  // namespace

namespace detail {

void ReleaseHeap() {
  heapBlocks.clear();
  heapBlocks.shrink_to_fit();
  heapFree = 0;
}

}  // namespace detail

std::uint8_t* Allocate(std::uint16_t size) {
  if (size > heapFree) RuntimeError(ErrorHeapExhausted, "Allocate");
  heapFree -= size;
  // Not cleared: every caller sets what it reads (the PC's heap is not
  // cleared either). A block of 0 bytes still gets an address of its own.
  heapBlocks.push_back(
      std::make_unique_for_overwrite<std::uint8_t[]>(std::max<std::size_t>(size, 1)));
  return heapBlocks.back().get();
}

std::int32_t FreeMemory() {
  return static_cast<std::int32_t>(
      std::min<std::uint32_t>(heapFree, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace pc
