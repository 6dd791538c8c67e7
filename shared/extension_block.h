// The viewers' extension blocks: what a GIF89a file adds for them is the
// graphic control block in front of an image.
#pragma once

#include "gif/decoder.h"

namespace viewerhost {

// After a "!": in a GIF89a file the graphic control block is read for the next
// image; every other extension, and every extension of a GIF87a file, is
// skipped.
void ReadExtensionBlock();
// What the graphic control block in front of the image asks for (all 0 when
// it has none); it holds for this image only.
mirpa::GraphicControlRecord TakeImageControl();

}  // namespace viewerhost
