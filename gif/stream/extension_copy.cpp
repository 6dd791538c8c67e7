// Copies an extension block whole, for a host that passes extensions through
// unchanged: the function code, then every data sub-block (length byte and
// data) up to and including the zero-length one that ends the block.
#include "gif/stream/encoder.h"

namespace tolve {

void CopyExtension() {
  GifWriteByte(mirpa::GifReadByte());  // function code
  for (;;) {
    const std::uint8_t length = mirpa::GifReadByte();
    GifWriteByte(length);
    if (length == 0) return;
    for (std::uint8_t i = 0; i < length; ++i) GifWriteByte(mirpa::GifReadByte());
  }
}

}  // namespace tolve
