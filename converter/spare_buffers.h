// Buffers used again rather than given back: giving back memory that
// several threads have touched costs every thread of the process a pause,
// and memory touched for the first time costs a fault per page. Up to a
// most are kept, each emptied (its room kept) when it is given back, until
// Clear lets them go.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace wevlin {

template <class Buffer>
class SpareBuffers {
 public:
  explicit SpareBuffers(std::size_t most = 0) : most_(most) {}

  // One given back before, or a new one.
  Buffer Take() {
    if (spare_.empty()) return Buffer{};
    Buffer buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
  }
  // Kept for a later Take while fewer than the most are; else let go.
  void Give(Buffer buffer) {
    if constexpr (requires { buffer.clear(); }) buffer.clear();
    if (spare_.size() < most_) spare_.push_back(std::move(buffer));
  }
  void Clear() { spare_ = {}; }

 private:
  std::size_t most_;
  std::vector<Buffer> spare_;
};

}  // namespace wevlin
