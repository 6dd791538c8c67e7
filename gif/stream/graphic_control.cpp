// The one extension a host may want read rather than skipped: the graphic
// control extension of GIF89a, which says how the next image is drawn.
#include "gif/stream/decoder.h"
#include "gif/stream/decoder_internal.h"
#include "gif/stream/record_readers.h"

namespace mirpa {

void ReadExtension() {
  const std::uint8_t label = GifReadByte();
  BlockLeft = 0;
  if (label == GraphicControlLabel) {
    CallbackSource source;
    records::ReadGraphicControl(GlobalRecords.Control, BlockLeft, source);
    return;
  }
  SkipSubBlocks();
}

}  // namespace mirpa
