// What a raster left of its data, and the skip over it to the next block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace shared {

// A host's input as the tail skip reads it.
struct TailInput {
  // Passes over `count` bytes; false when the input has ended (before them or
  // with them), so that no length byte is to be read.
  bool (*Skip)(std::size_t count);
  // The next byte, a sub-block's length.
  std::uint8_t (*ReadByte)();
};

// After a raster that ended normally, when it ended on its end code before
// the end of its data (bytes of its sub-block unread, or the end code's last
// byte not used up; the zero-length block that ends the data leaves
// neither): the unread bytes of its sub-block, then whole sub-blocks by their lengths through the
// zero-length one, so that no data byte is taken for a block. An input that
// ends inside them ends as between blocks.
void SkipRasterTail(const TailInput& input);

}  // namespace shared
