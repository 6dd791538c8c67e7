/*
 * Hands callers display creation and PNG capture as one kit.
 */
#include "platform/graphics_kit.h"

#include "platform/capture.h"
#include "platform/display.h"

namespace pc {

const GraphicsKit& GraphicsDisplays() {
  // Static, so the returned reference outlives the call.
  static const GraphicsKit kit{MakeDisplay, EncodeCapturePng};
  return kit;
}

}  // namespace pc
