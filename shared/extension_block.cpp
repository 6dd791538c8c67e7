// The viewers' extension blocks and the graphic control block of GIF89a.
#include "shared/extension_block.h"

namespace viewerhost {

void ReadExtensionBlock() {
  if (mirpa::GifSignature == "GIF89a")
    mirpa::ReadExtension();
  else
    mirpa::SkipExtension();
}

mirpa::GraphicControlRecord TakeImageControl() {
  mirpa::GraphicControlRecord control{};
  if (mirpa::GifControl.Present) control = mirpa::GifControl;
  mirpa::GifControl.Present = false;
  return control;
}

}  // namespace viewerhost
