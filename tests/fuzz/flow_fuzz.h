// Runs one program flow against an arbitrary input file on the scripted
// machine. The first input byte picks the keys the user types, the heap
// size and whether GIF89a files are opened too; the rest is the file. A key script's part after a
// '|' is typed only when the program waits for keys (after the tone), so that type-ahead does not
// stop the drawing. Any end the programs define is fine; a crash, a sanitizer report or an exit
// code the programs do not define is a finding.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/scripted/scripted_machine.h"

namespace fuzzflow {

inline int RunFlow(pc::ProgramMain main, const std::uint8_t* data, std::size_t size,
                   const std::array<const char*, 8>& keyScripts, bool withOutput) {
  if (size < 1) return 0;
  std::string keys = keyScripts[data[0] % keyScripts.size()];
  std::string later;
  if (auto bar = keys.find('|'); bar != std::string::npos) {
    later = keys.substr(bar + 1);
    keys.resize(bar);
  }
  std::vector<std::string> args = {"in.gif"};
  if (withOutput) args.push_back("out.gif");
  // A small heap as well as the default one, so that the memory paths run.
  std::uint32_t heap = (data[0] & 0x80) ? 65536 : 524288;
  pc::ScriptedMachine machine(args, keys, heap);
  machine.KeysWhenWaited = later;
  machine.RecordCaptures = false;
  if (data[0] & 0x40) machine.Settings["GIF_VERSIONS"] = "87a,89a";
  machine.Files["in.gif"] = std::vector<std::uint8_t>(data + 1, data + size);
  int code = pc::Run(machine, main);
  switch (code) {
    case 0:
    case pc::ExitFailed:  // a file or raster refused
    case 100:
    case 101:
    case 106:
    case 203:
      break;
    default:
      std::abort();
  }
  return 0;
}

}  // namespace fuzzflow
