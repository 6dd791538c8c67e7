/*
 * Callers share one static pair of function pointers, so the reference stays valid.
 */
#include "platform/real/graphics_kit.h"

#include "platform/real/capture.h"
#include "platform/real/display.h"

namespace pc {

const GraphicsKit& GraphicsDisplays() {
  static const GraphicsKit kit{MakeDisplay, EncodeCapturePng};
  return kit;
}

}  // namespace pc
