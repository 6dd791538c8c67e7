// The one extension a host may want read rather than skipped: the graphic
// control extension of GIF89a, which says how the next image is drawn.
#include "gif/decoder.h"
#include "gif/decoder_internal.h"

namespace mirpa {

GraphicControlRecord GifControl{};

namespace {

// The next data byte of the block, or 0 once its sub-blocks have ended.
std::uint8_t FieldByte(bool& ended) {
  if (ended) return 0;
  const std::int16_t byte = ReadDataByte();
  ended = byte < 0;
  return ended ? 0 : static_cast<std::uint8_t>(byte);
}

// packed(1) delay(2) transparent index(1), in the first sub-block.
// Packed: bits 7-5 reserved; bits 4-2 disposal; bit 1 user input; bit 0
// transparency. A block shorter than that leaves the missing fields 0, and
// whatever follows them up to the terminator is passed over.
void ReadGraphicControl() {
  bool ended = false;
  const std::uint8_t packed = FieldByte(ended);
  const std::uint8_t delayLow = FieldByte(ended);
  const std::uint8_t delayHigh = FieldByte(ended);
  const std::uint8_t index = FieldByte(ended);
  GifControl.Present = true;
  GifControl.Disposal = static_cast<std::uint8_t>((packed >> 2) & 7);
  GifControl.UserInput = (packed & 2) != 0;
  GifControl.HasTransparency = (packed & 1) != 0;
  GifControl.Delay = static_cast<std::uint16_t>(delayLow + 256 * delayHigh);
  GifControl.TransparentIndex = index;
  if (!ended) SkipSubBlocks();
}

}  // namespace

void ReadExtension() {
  const std::uint8_t label = GifReadByte();
  BlockLeft = 0;
  if (label == GraphicControlLabel) {
    ReadGraphicControl();
    return;
  }
  SkipSubBlocks();
}

}  // namespace mirpa
