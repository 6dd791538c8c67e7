// The end on a refused raster, and the line that says why.
#include "shared/raster_refusal.h"

#include <string>

#include "gif/lzw_decode.h"
#include "platform/pc.h"

namespace shared {

void RefuseRaster(int imageNumber) {
  std::string why = "image " + std::to_string(imageNumber) + ": ";
  const unsigned codeSize = mirpa::InitCodeSize;
  if (codeSize < 2 || codeSize > 9)
    why += "LZW minimum code size " + std::to_string(codeSize) + " is outside 2..9";
  else
    why += "LZW data is corrupt (a string longer than the code table allows)";
  pc::FailProgram(why);
}

}  // namespace shared
