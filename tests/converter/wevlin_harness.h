// Runs Wevlin on the scripted machine on the small GIF87a streams its tests
// build (tests/support/gif_builder.h).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "converter/wevlin.h"
#include "platform/scripted/scripted_machine.h"
#include "tests/support/gif_builder.h"

namespace wevlintest {

using giftest::Append;
using giftest::Bytes;
using giftest::ColorMap;
using giftest::Header;
using giftest::ImageHead;
using giftest::PackCodes;
using giftest::Raster;
using giftest::RowsInStreamOrder;

struct RunResult {
  int Code = -1;
  std::string Output;
  std::map<std::string, Bytes> Files;
  std::vector<std::uint16_t> Tones;
  std::string UnreadKeys;
  std::string ErrorOutput;  // standard error
};

struct RunSetup {
  std::vector<std::string> Args = {"in.gif", "out.gif"};
  std::string Keys;
  std::map<std::string, Bytes> Files;
  std::uint32_t Heap = 524288;
  long WriteLimit = -1;
  std::vector<std::string> Unopenable;
  std::map<std::string, std::string> Settings;  // the environment
};

inline RunResult RunWevlin(const RunSetup& setup) {
  pc::ScriptedMachine machine(setup.Args, setup.Keys, setup.Heap);
  machine.Name = "wevlin";
  machine.Files = setup.Files;
  machine.WriteLimit = setup.WriteLimit;
  machine.Unopenable = setup.Unopenable;
  machine.Settings = setup.Settings;
  RunResult r;
  r.Code = pc::Run(machine, wevlin::Main);
  r.Output = machine.Output;
  r.Files = machine.Files;
  r.Tones = machine.Tones;
  r.UnreadKeys = machine.UnreadKeys();
  r.ErrorOutput = machine.ErrorOutput;
  return r;
}

// One input file in.gif, converted to out.gif with the given answer keys.
inline RunResult Convert(const Bytes& input, const std::string& keys,
                         const std::string& versions = "") {
  RunSetup s;
  s.Keys = keys;
  if (!versions.empty()) s.Settings["GIF_VERSIONS"] = versions;
  s.Files["in.gif"] = input;
  return RunWevlin(s);
}

// Pixels 0, 1, 2, ... modulo colours.
inline std::vector<std::uint8_t> Ramp(std::size_t count, int colours) {
  std::vector<std::uint8_t> p(count);
  for (std::size_t i = 0; i < count; ++i) p[i] = static_cast<std::uint8_t>(i % colours);
  return p;
}

// The text between two markers of the console output ("" when absent).
inline std::string Between(const std::string& text, const std::string& from,
                           const std::string& to) {
  auto a = text.find(from);
  if (a == std::string::npos) return "";
  a += from.size();
  auto b = text.find(to, a);
  return text.substr(a, b == std::string::npos ? std::string::npos : b - a);
}

}  // namespace wevlintest
