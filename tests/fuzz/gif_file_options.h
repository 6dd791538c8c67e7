// The whole-file targets' options: small limits, and the comments' bound set
// by the input, read on the caller's thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gif/gif_file.h"

namespace fuzzgif {

inline mirpa::ReadOptions SmallLimits(const std::uint8_t* data, std::size_t size) {
  mirpa::ReadOptions options;
  options.Budget = {1u << 18, 1u << 20, 64};
  // The screen's aspect byte, which the reader only keeps, sets how many
  // comment bytes may be kept (0 to 1020), so that comments are kept within
  // the bound and refused past it.
  options.Budget.CommentBytes = size > 12 ? 4 * (255u - data[12]) : 0;
  options.Threads = 1;
  return options;
}

}  // namespace fuzzgif
