// Running the viewer on the scripted machine, and reading its screen.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cgaview/vindra.h"
#include "platform/scripted/scripted_machine.h"
#include "tests/support/gif_builder.h"
#include "tests/support/screen_compare.h"

namespace vindratest {

constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 200;

using Screen = std::array<std::uint8_t, ScreenWidth * ScreenHeight>;

inline std::uint8_t& At(Screen& screen, int x, int y) {
  return screen[y * ScreenWidth + x];
}

struct Outcome {
  std::unique_ptr<pc::ScriptedMachine> Machine;
  int ExitCode = -1;

  // The graphics screen as the last capture shows it (all 0 when none).
  Screen Picture() const {
    Screen screen{};
    if (Machine->Captures.empty()) return screen;
    const pc::VideoState& video = Machine->Captures.back();
    for (int y = 0; y < ScreenHeight; ++y)
      for (int x = 0; x < ScreenWidth; ++x) At(screen, x, y) = video.PixelAt(x, y);
    return screen;
  }
  bool EnteredGraphics() const {
    for (pc::VideoMode mode : Machine->Modes)
      if (mode == pc::VideoMode::Cga4) return true;
    return false;
  }
  bool Toned() const {
    for (std::uint16_t hz : Machine->Tones)
      if (hz == 440) return true;
    return false;
  }
};

// A guard against a run that never ends: after this many input calls the
// scripted user presses Ctrl-C, and the run ends with 130.
constexpr long InputCallLimit = 200000;

inline Outcome RunOn(std::unique_ptr<pc::ScriptedMachine> machine) {
  machine->StopAfterInputCalls = InputCallLimit;
  Outcome outcome;
  outcome.ExitCode = pc::Run(*machine, vindra::Main);
  outcome.Machine = std::move(machine);
  return outcome;
}

// The viewer on pic.gif (given as the argument) with the keys typed.
inline Outcome RunVindra(const giftest::Bytes& file, const std::string& keys) {
  auto machine = std::make_unique<pc::ScriptedMachine>(std::vector<std::string>{"pic.gif"}, keys);
  machine->Files["pic.gif"] = file;
  return RunOn(std::move(machine));
}

using testsupport::SameScreen;

}  // namespace vindratest
