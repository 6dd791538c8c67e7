// What the README's examples call that is the reader's own: showing a frame
// and saving bytes. The test keeps what they were given.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "tests/support/giflib_io.h"

namespace readme {

struct Shown {
  std::vector<std::uint8_t> Rgba;
  int Delay;
};
inline std::vector<Shown> Frames;
// How many frames were shown, for a thread that waits on the example.
inline std::atomic<std::size_t> FramesShown = 0;

}  // namespace readme

inline void show(std::span<const std::uint8_t> rgba, int delay) {
  readme::Frames.push_back({{rgba.begin(), rgba.end()}, delay});
  ++readme::FramesShown;
}

inline void save(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  testsupport::WriteFileBytes(path, bytes);
}

bool Example_decode();
bool Example_roundtrip();
bool Example_stream();
bool Example_feed();
