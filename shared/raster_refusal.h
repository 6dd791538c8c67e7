// The end on a raster the decoder refused (DecodeRaster gave -1): the
// program cannot read the file on, and says why on standard error.
#pragma once

namespace shared {

// Ends the program with exit code 1 and "PROGRAM: image N: WHY" on standard
// error, where N counts the file's images from 1 and WHY is the raster's
// minimum code size when it lies outside 2..9, or else the corrupt string
// the decoder stopped at.
[[noreturn]] void RefuseRaster(int imageNumber);

}  // namespace shared
