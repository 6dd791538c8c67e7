// Mode 13h and the colour registers: a GIF colour map has 8-bit components,
// a VGA colour register 6-bit ones, so each component loses its low 2 bits.
#include "gif/decoder.h"
#include "vgaview/panorel.h"

namespace panorel {

void EnterGraphicsMode() {
  pc::EnterVgaMode();
  LoadPalette();
}

// Registers from N on keep what they hold: the mode's defaults or an earlier
// map's colours.
void LoadPalette() {
  const int count = mirpa::GifInfo.Colors(mirpa::ActiveMap);
  for (int i = 0; i < count && i < 256; ++i)
    pc::SetColorRegister(static_cast<std::uint8_t>(i), mirpa::MapRed[i] / 4, mirpa::MapGreen[i] / 4,
                         mirpa::MapBlue[i] / 4);
}

}  // namespace panorel
