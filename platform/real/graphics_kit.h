// The real machine's graphics side for programs that show pictures: the
// window, the terminal picture and the PNG capture.
#pragma once

#include "platform/real/real_machine.h"

namespace pc {

const GraphicsKit& GraphicsDisplays();

}  // namespace pc
