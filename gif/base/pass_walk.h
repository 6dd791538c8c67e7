// The interlace passes' row walk, shared by the stream hosts, the whole-file
// reader and both writers: one rule of which row comes next.
#pragma once

#include <array>
#include <cstdint>

namespace mirpa {

// Interlace pass tables, indexed by pass 1..5 (element 0 is unused). Pass 5
// is the single pass of a non-interlaced image.
inline constexpr std::array<std::uint16_t, 6> PassStep = {0, 8, 8, 4, 2, 1};
inline constexpr std::array<std::uint16_t, 6> PassStart = {0, 0, 4, 2, 1, 0};

// A place in the row walk: the pass (1..4, or 5) and the row, in the host's
// own row numbers. PassEnded tells that the step to it left the bottom of a
// pass.
template <typename Row>
struct PassRow {
  std::uint16_t Pass;
  Row Y;
  bool PassEnded = false;
};

// The row after `at` in the walk over an image of `height` rows that run from
// `top` to just before `bottom`: the pass's step, and past the bottom the
// first row of the next pass that has a row in the image. Pass 5 is the last:
// past its bottom the walk starts again at its first row, where the hosts put
// the pixels of a raster that runs on. The row arithmetic is done in Row, so
// a host whose positions wrap at 16 bits keeps that wrap.
template <typename Row>
constexpr PassRow<Row> NextPassRow(PassRow<Row> at, Row top, Row bottom, std::uint32_t height) {
  at.Y = static_cast<Row>(at.Y + PassStep[at.Pass]);
  at.PassEnded = !(at.Y < bottom);
  if (!at.PassEnded) return at;
  if (at.Pass < 5) {
    do {
      ++at.Pass;
    } while (at.Pass < 5 && PassStart[at.Pass] >= height);
  }
  at.Y = static_cast<Row>(top + PassStart[at.Pass]);
  return at;
}

// Where row y (0 at the image's top) of an interlaced image of `height` rows
// comes in the walk above: how many rows the walk gives before it. Counted
// from the passes' starts and steps rather than by walking, as a cut frame
// asks it of every row (a walk each would cost rows x rows); the tests hold
// it to NextPassRow's walk.
constexpr std::uint32_t RasterRowOf(std::uint32_t y, std::uint32_t height) {
  std::uint32_t before = 0;
  for (std::uint16_t pass = 1; pass <= 4; ++pass) {
    const std::uint32_t start = PassStart[pass], step = PassStep[pass];
    if (y >= start && (y - start) % step == 0) return before + (y - start) / step;
    if (height > start) before += (height - start + step - 1) / step;
  }
  return before;
}

}  // namespace mirpa
