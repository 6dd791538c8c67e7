// Either viewer on the scripted machine, for the tests that hold for both.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cgaview/vindra.h"
#include "platform/scripted/scripted_machine.h"
#include "tests/support/gif_builder.h"
#include "vgaview/panorel.h"

namespace viewertest {

struct Viewer {
  const char* Name;
  const char* ProgramName;  // as its lines on standard error name it
  void (*Main)();
  std::uint16_t Tone;
  pc::VideoMode Graphics;
  const char* Refusal;  // its console line for a signature it does not open
};

inline const Viewer Vindra{"Vindra",          "vindra", vindra::Main, 440, pc::VideoMode::Cga4,
                           "Invalid GIF ID\n"};
inline const Viewer Panorel{
    "Panorel", "panorel", panorel::Main, 1000, pc::VideoMode::Vga13, "Invalid GIF signature\n"};

// A guard against a run that never ends: the scripted user presses Ctrl-C.
constexpr long InputCallLimit = 200000;

struct ViewerRun {
  std::unique_ptr<pc::ScriptedMachine> Machine;
  int ExitCode = -1;
};

// The viewer on pic.gif with Enter typed at the display prompt; the input
// ends after it, which also ends the wait after the tone.
inline ViewerRun RunViewer(const Viewer& viewer, const giftest::Bytes& file,
                           const std::map<std::string, std::string>& settings = {}) {
  auto machine = std::make_unique<pc::ScriptedMachine>(std::vector<std::string>{"pic.gif"}, "\r");
  machine->Name = viewer.ProgramName;
  machine->Files["pic.gif"] = file;
  machine->Settings = settings;
  machine->StopAfterInputCalls = InputCallLimit;
  ViewerRun run;
  run.ExitCode = pc::Run(*machine, viewer.Main);
  run.Machine = std::move(machine);
  return run;
}

}  // namespace viewertest
