// Runs a piece of test code as a program on a scripted machine.
#pragma once

#include <functional>

#include "platform/pc.h"
#include "platform/scripted/scripted_machine.h"

namespace platformtest {

inline std::function<void()>& Body() {
  static std::function<void()> body;
  return body;
}

inline void CallBody() {
  Body()();
}

// The exit code of the run of body on machine.
inline int RunOn(pc::ScriptedMachine& machine, std::function<void()> body) {
  Body() = std::move(body);
  int code = pc::Run(machine, CallBody);
  Body() = nullptr;
  return code;
}

}  // namespace platformtest
