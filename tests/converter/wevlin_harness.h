// Runs Wevlin on the scripted machine and builds the small GIF87a streams
// its tests feed it: every record under the test's control, and rasters made
// of root codes only (a clear code often enough that the width never grows).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "converter/wevlin.h"
#include "platform/scripted_machine.h"

namespace wevlintest {

using Bytes = std::vector<std::uint8_t>;

struct RunResult {
  int Code = -1;
  std::string Output;
  std::map<std::string, Bytes> Files;
  std::vector<std::uint16_t> Tones;
  std::string UnreadKeys;
};

struct RunSetup {
  std::vector<std::string> Args = {"in.gif", "out.gif"};
  std::string Keys;
  std::map<std::string, Bytes> Files;
  std::uint32_t Heap = 524288;
  long WriteLimit = -1;
  std::vector<std::string> Unopenable;
};

inline RunResult RunWevlin(const RunSetup& setup) {
  pc::ScriptedMachine machine(setup.Args, setup.Keys, setup.Heap);
  machine.Files = setup.Files;
  machine.WriteLimit = setup.WriteLimit;
  machine.Unopenable = setup.Unopenable;
  RunResult r;
  r.Code = pc::Run(machine, wevlin::Main);
  r.Output = machine.Output;
  r.Files = machine.Files;
  r.Tones = machine.Tones;
  r.UnreadKeys = machine.UnreadKeys();
  return r;
}

// One input file in.gif, converted to out.gif with the given answer keys.
inline RunResult Convert(const Bytes& input, const std::string& keys) {
  RunSetup s;
  s.Keys = keys;
  s.Files["in.gif"] = input;
  return RunWevlin(s);
}

inline void PutWord(Bytes& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>((value >> 8) & 0xFF));
}

inline void Append(Bytes& out, const Bytes& more) {
  out.insert(out.end(), more.begin(), more.end());
}

// 2^bits entries, every component different.
inline Bytes ColorMap(int bits, int seed = 0) {
  Bytes map;
  for (int i = 0; i < (1 << bits); ++i) {
    map.push_back(static_cast<std::uint8_t>(i + seed));
    map.push_back(static_cast<std::uint8_t>(255 - i - seed));
    map.push_back(static_cast<std::uint8_t>(i * 7 + seed));
  }
  return map;
}

// Signature and screen descriptor; a global map of 2^bits entries when asked.
inline Bytes Header(unsigned width, unsigned height, int bits, bool globalMap = true,
                    int background = 0, const std::string& signature = "GIF87a") {
  Bytes out(signature.begin(), signature.end());
  PutWord(out, width);
  PutWord(out, height);
  out.push_back(static_cast<std::uint8_t>((globalMap ? 0x80 : 0) | ((bits - 1) << 4) | (bits - 1)));
  out.push_back(static_cast<std::uint8_t>(background));
  out.push_back(0);
  if (globalMap) Append(out, ColorMap(bits));
  return out;
}

// "," and the image descriptor; a local map of 2^localBits entries when
// localBits > 0.
inline Bytes ImageHead(unsigned left, unsigned top, unsigned width, unsigned height,
                       bool interlaced, int localBits = 0) {
  Bytes out = {','};
  PutWord(out, left);
  PutWord(out, top);
  PutWord(out, width);
  PutWord(out, height);
  int bits = localBits > 0 ? localBits : 1;
  out.push_back(
      static_cast<std::uint8_t>((localBits > 0 ? 0x80 : 0) | (interlaced ? 0x40 : 0) | (bits - 1)));
  if (localBits > 0) Append(out, ColorMap(localBits, 3));
  return out;
}

// Codes of one width, least significant bit first, in sub-blocks of at most
// 255 bytes; no terminator.
inline Bytes PackCodes(const std::vector<unsigned>& codes, int width) {
  Bytes data;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (unsigned code : codes) {
    buffer |= code << bits;
    bits += width;
    while (bits >= 8) {
      data.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
      buffer >>= 8;
      bits -= 8;
    }
  }
  if (bits > 0) data.push_back(static_cast<std::uint8_t>(buffer & 0xFF));
  Bytes out;
  for (std::size_t i = 0; i < data.size(); i += 255) {
    std::size_t n = std::min<std::size_t>(255, data.size() - i);
    out.push_back(static_cast<std::uint8_t>(n));
    out.insert(out.end(), data.begin() + static_cast<long>(i),
               data.begin() + static_cast<long>(i + n));
  }
  return out;
}

// A raster of the pixels in stream order: the code size byte, root codes with
// a clear code before every clear - 2 of them, the end code unless left out,
// and the zero-length terminator.
inline Bytes Raster(int codeSize, const std::vector<std::uint8_t>& pixels, bool withEnd = true) {
  const unsigned clear = 1u << codeSize;
  std::vector<unsigned> codes;
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    if (i % (clear - 2) == 0) codes.push_back(clear);
    codes.push_back(pixels[i]);
  }
  if (codes.empty()) codes.push_back(clear);
  if (withEnd) codes.push_back(clear + 1);
  Bytes out = {static_cast<std::uint8_t>(codeSize)};
  Append(out, PackCodes(codes, codeSize + 1));
  if (withEnd) out.push_back(0);
  return out;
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
