// The screen report and the fitting dialogue: a picture taller than 200 rows
// or wider than 320 columns may be halved, and one still too big is shown
// from a line or column the user chooses.
#include "cgaview/vindra.h"
#include "gif/decoder.h"
#include "shared/screen_report.h"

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

// One dimension of the dialogue: a size above the limit (unsigned) may be
// halved; if what remains is still above it (signed: a size above 32767
// counts as negative), the start line or column is asked for.
struct FitQuestion {
  int Limit;
  const char* Asking;    // in front of the size
  const char* Question;  // behind it
  const char* Halving;   // the answer's echo when halved
  const char* StartPrompt;
};

constexpr FitQuestion HeightQuestion{200, "Screen Height is ", " do you want to Smash it? [Y]  ",
                                     "Smashing",
                                     "Screen too tall.  What line should I begin with? "};
constexpr FitQuestion WidthQuestion{320, "Screen width ", " do you want to squeeze it? [Y]  ",
                                    "Squeezing",
                                    "Screen too wide.  What column should I begin with? "};

void Fit(const FitQuestion& q, std::uint16_t size, bool& halved, std::int16_t& offset) {
  if (size <= q.Limit) return;
  pc::WriteText(q.Asking);
  pc::WriteNumber(size, FieldWidth);
  pc::WriteText(q.Question);
  halved = AskYes();
  std::int16_t left = static_cast<std::int16_t>(size);
  if (halved) {
    pc::WriteText(q.Halving);
    pc::EndLine();
    left = static_cast<std::int16_t>(size / 2);
  }
  if (left > q.Limit) offset = AskStart(q.StartPrompt);
}

}  // namespace

void AskScreenFit() {
  shared::ReportScreen();
  const auto& info = mirpa::GifInfo;

  ColOffset = 0;
  RowOffset = 0;
  Smash = false;
  Squeeze = false;
  Fit(HeightQuestion, info.ScreenHeight, Smash, RowOffset);
  Fit(WidthQuestion, info.ScreenWidth, Squeeze, ColOffset);
}

}  // namespace vindra
