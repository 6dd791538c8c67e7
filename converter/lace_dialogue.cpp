// The dialogue of each image: its rectangle reported, and the question
// whether to write it interlaced.
#include "converter/lace_dialogue.h"

#include <cstdint>

#include "converter/row_store.h"
#include "converter/wevlin.h"
#include "gif/decoder.h"
#include "platform/pc.h"

namespace wevlin {

namespace {

bool IsYes(std::uint8_t key) {
  return key == 'y' || key == 'Y' || key == pc::KeyEnter;
}

// One key, not echoed. An extended key (0, then its scan code) is one key:
// its scan code is taken too, so it cannot answer the next image's question.
std::uint8_t ReadAnswerKey() {
  std::uint8_t key = pc::ReadKey();
  if (key == 0) pc::ReadKey();
  return key;
}

void PrintRectangle() {
  pc::EndLine();
  pc::WriteText("Left  =");
  pc::WriteNumber(FirstCol, 6);
  pc::WriteText("  Top=   ");
  pc::WriteNumber(FirstRow, 6);
  pc::EndLine();
  pc::WriteText("Right =");
  pc::WriteNumber(LastCol, 6);
  pc::WriteText("  Bottom=");
  pc::WriteNumber(LastRow, 6);
  pc::EndLine();
}

}  // namespace

void AskLaceChoice() {
  PrintRectangle();
  if (EveryImage != LaceAnswer::Ask) {
    LaceOutput = EveryImage == LaceAnswer::Interlace;
    return;
  }
  if (mirpa::Interlaced) {
    pc::WriteText("Image is interlaced.  Do you want to un-lace it? [Y/n]");
    LaceOutput = !IsYes(ReadAnswerKey());
  } else {
    pc::WriteText("Image is not interlaced.  Do you want to lace it? [Y/n]");
    LaceOutput = IsYes(ReadAnswerKey());
  }
  pc::EndLine();
}

}  // namespace wevlin
