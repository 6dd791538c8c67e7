// The speaker and the timer.
#include "platform/services/common.h"

namespace pc {

void ToneOn(std::uint16_t hz) {
  detail::CurrentMachine().Tone(hz);
}

void ToneOff() {
  detail::CurrentMachine().Tone(0);
}

void Pause(std::uint16_t ms) {
  detail::CurrentMachine().Sleep(ms);
  detail::CheckStop();  // a Ctrl-C during the pause ends the program
}

}  // namespace pc
