// The decoder target's byte source and pixel sink: the input, then zeros,
// and a checksum of the pixels. Built without comparison tracing (their
// comparisons are of read positions, never of input bytes), apart from the
// target's block loop, which keeps it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzdecoder {

// Starts reading a new input.
void StartInput(const std::uint8_t* data, std::size_t size);
// True while bytes of the input are left.
bool InputLeft();
// The next input byte, or 0 past its end; reading far past the end (more
// than a colour map, a descriptor and one sub-block of zeros) is a finding.
std::uint8_t ReadByte();
void PutPixel(std::uint16_t pixel);

}  // namespace fuzzdecoder
