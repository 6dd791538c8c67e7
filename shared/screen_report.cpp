// The screen report of Vindra and Wevlin.
#include "shared/screen_report.h"

#include "gif/decoder.h"
#include "platform/pc.h"

namespace shared {

namespace {
// Five digits hold the largest 16-bit GIF screen dimension, 65535, so the columns keep their
// place.
constexpr int FieldWidth = 5;
}  // namespace

void ReportScreen() {
  const auto& info = mirpa::GifInfo;
  pc::WriteText("Screen width =");
  pc::WriteNumber(info.ScreenWidth, FieldWidth);
  pc::WriteText("  Screen height   =");
  pc::WriteNumber(info.ScreenHeight, FieldWidth);
  pc::EndLine();
  // Labels match the lengths of those above, 14 and 19 characters with leading spaces, so the
  // equals signs of both lines align.
  pc::WriteText("Bits of color=");
  pc::WriteNumber(info.ColorBits, FieldWidth);
  pc::WriteText("  Number of colors=");
  pc::WriteNumber(info.GlobalColors, FieldWidth);
  pc::EndLine();
}

}  // namespace shared
