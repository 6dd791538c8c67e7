// The screen report and the fitting dialogue: a picture taller than 200 rows
// or wider than 320 columns may be halved, and one still too big is shown
// from a line or column the user chooses.
#include "cgaview/vindra.h"
#include "gif/decoder.h"

namespace vindra {

namespace {

constexpr int FieldWidth = 5;

// One key, no echo: Enter, "Y" and "y" mean yes. An extended key is one key
// too: its scan code is taken with it, so it cannot answer a later question.
bool AskYes() {
  std::uint8_t key = pc::ReadKey();
  if (key == 0) {
    pc::ReadKey();
    return false;
  }
  return key == pc::KeyEnter || key == 'Y' || key == 'y';
}

// The line or column to begin with, as a negative offset (16-bit, wrapping).
std::int16_t AskStart(const char* prompt) {
  pc::WriteText(prompt);
  return static_cast<std::int16_t>(-pc::ReadNumber());
}

void FitHeight() {
  const std::uint16_t height = mirpa::GifInfo.ScreenHeight;
  if (height <= 200) return;
  pc::WriteText("Screen Height is ");
  pc::WriteNumber(height, FieldWidth);
  pc::WriteText(" do you want to Smash it? [Y]  ");
  Smash = AskYes();
  std::int16_t h;
  if (Smash) {
    pc::WriteText("Smashing");
    pc::EndLine();
    h = static_cast<std::int16_t>(height / 2);
  } else {
    h = static_cast<std::int16_t>(height);  // a height above 32767 counts as negative here
  }
  if (h > 200) RowOffset = AskStart("Screen too tall.  What line should I begin with? ");
}

void FitWidth() {
  const std::uint16_t width = mirpa::GifInfo.ScreenWidth;
  if (width <= 320) return;
  pc::WriteText("Screen width ");
  pc::WriteNumber(width, FieldWidth);
  pc::WriteText(" do you want to squeeze it? [Y]  ");
  Squeeze = AskYes();
  std::int16_t w;
  if (Squeeze) {
    pc::WriteText("Squeezing");
    pc::EndLine();
    w = static_cast<std::int16_t>(width / 2);
  } else {
    w = static_cast<std::int16_t>(width);
  }
  if (w > 320) ColOffset = AskStart("Screen too wide.  What column should I begin with? ");
}

}  // namespace

void AskScreenFit() {
  const auto& info = mirpa::GifInfo;
  pc::WriteText("Screen width =");
  pc::WriteNumber(info.ScreenWidth, FieldWidth);
  pc::WriteText("  Screen height   =");
  pc::WriteNumber(info.ScreenHeight, FieldWidth);
  pc::EndLine();
  pc::WriteText("Bits of color=");
  pc::WriteNumber(info.ColorBits, FieldWidth);
  pc::WriteText("  Number of colors=");
  pc::WriteNumber(info.GlobalColors, FieldWidth);
  pc::EndLine();

  ColOffset = 0;
  RowOffset = 0;
  Smash = false;
  Squeeze = false;
  FitHeight();
  FitWidth();
}

}  // namespace vindra
