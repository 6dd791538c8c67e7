// Whether a raster that ended normally left data behind its end code.
#pragma once

namespace shared {

// After a raster that ended normally: true when it ended on its end code
// before the end of its data, with bytes of its sub-block unread or the end
// code's last byte not used up (the zero-length block that ends the data
// leaves neither). The rest is then to be skipped by the sub-blocks' lengths.
bool RasterLeftData();

}  // namespace shared
