// The report of the logical screen that Vindra and Wevlin print after the
// screen descriptor.
#pragma once

namespace shared {

// "Screen width =  320  Screen height   =  200" and "Bits of color=    8
// Number of colors=  256", each a line, from mirpa::GifInfo.
void ReportScreen();

}  // namespace shared
