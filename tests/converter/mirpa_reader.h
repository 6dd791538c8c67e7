// Reads a whole converted stream with our own decoding library (the shared
// test host), placing each image's pixels in natural row order; every raster
// must decode to its end, with no pixel beyond its image.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "tests/converter/wevlin_harness.h"
#include "tests/support/mirpa_host.h"

namespace wevlintest {

inline std::vector<decodertest::DecodedImage> DecodeWithMirpa(const Bytes& bytes) {
  decodertest::DecodedStream stream = decodertest::DecodeStream(bytes);
  EXPECT_FALSE(stream.Stopped) << "a raster ran past its image";
  for (const auto& image : stream.Images) EXPECT_EQ(image.Result, 0);
  return stream.Images;
}

}  // namespace wevlintest
