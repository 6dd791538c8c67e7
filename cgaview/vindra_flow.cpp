// Vindra's main flow: file name, signature check, screen report and fitting
// dialogue, the block loop over the file, the closing tone and the end.
#include "cgaview/byte_source.h"
#include "cgaview/vindra.h"
#include "gif/decoder.h"

namespace vindra {

std::string FileName;
char BlockType = 0;
pc::File* InputFile = nullptr;

namespace {

constexpr char ImageSeparator = ',';
constexpr char ExtensionIntroducer = '!';

void ResetState() {
  FileName.clear();
  BlockType = 0;
  InputFile = nullptr;
  ResetPlacement();
}

void StartByteSource(pc::File& file) {
  bytesource::InFile = &file;
  bytesource::InLastBlock = false;
  bytesource::InExhausted = false;
  bytesource::InPos = 999;  // not below InCount: the first read loads a block
  bytesource::InCount = 0;
}

// One image: descriptor, placement set-up, local map, raster. A raster the
// decoder refuses ends the program at once, leaving the screen as it is.
void ShowImage() {
  mirpa::ReadImageDescriptor();
  StartImage();
  if (mirpa::HasLocalMap) {
    mirpa::ActiveMap = 1;
    mirpa::ReadColorMap();
    BuildDeviceColors();
  } else {
    mirpa::ActiveMap = 0;
  }
  const bool endedBefore = bytesource::InExhausted;
  std::int16_t result;
  try {
    result = mirpa::DecodeRaster();
  } catch (const InputUsedUp&) {
    return;  // the file ended inside the raster: what was drawn stays
  }
  // Past the end of the file the decoder sees only zeros, which soon make a
  // corrupt string; a raster that ran out so is kept like one stopped at a
  // row's end, not refused.
  if (result != 0 && !(bytesource::InExhausted && !endedBefore)) pc::EndProgram();
}

// Every block of the file until the input is used up; the trailer is passed
// over like any byte that starts no block.
void ShowBlocks() {
  while (!bytesource::InExhausted) {
    BlockType = static_cast<char>(bytesource::ReadBufferedByte());
    if (BlockType == ImageSeparator) {
      ShowImage();
    } else if (BlockType == ExtensionIntroducer) {
      mirpa::SkipExtension();
    }
  }
}

// Forgets the input file when Main's own copy goes out of scope, however the
// run ends, so that no pointer to it outlives it.
struct ForgetInputFile {
  ~ForgetInputFile() {
    InputFile = nullptr;
    bytesource::InFile = nullptr;
  }
};

void SoundTone() {
  pc::ToneOn(440);
  pc::Pause(100);
  pc::ToneOff();
}

}  // namespace

void EndRun() {
  pc::CloseConsoleOutput();
  pc::SetTextMode();
  pc::EndProgram();
}

void CloseAndEnd() {
  if (InputFile != nullptr && InputFile->IsOpen()) InputFile->Close();
  EndRun();
}

void Main() {
  ResetState();
  mirpa::GifReadByte = bytesource::ReadBufferedByte;
  mirpa::GifPutPixel = CgaPutPixel;

  ShowBanner();
  if (pc::ArgumentCount() >= 1) {
    FileName = pc::Argument(1);
  } else {
    pc::WriteText("Enter GIF file name:  ");
    FileName = pc::ReadLine();
  }

  pc::File file;
  ForgetInputFile forget;
  if (!FileName.empty()) {
    file.Open(FileName);
    if (file.Status() != 0) {
      pc::WriteText("GIF datafile could not be found.");
      pc::EndLine();
      EndRun();
    }
    InputFile = &file;
    StartByteSource(file);
    mirpa::ActiveMap = 0;

    mirpa::ReadSignature();
    if (mirpa::GifSignature != "GIF87a") {
      pc::WriteText("Invalid GIF ID");
      pc::EndLine();
      CloseAndEnd();
    }
    mirpa::ReadScreenDescriptor();
    AskScreenFit();
    if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
    BuildDeviceColors();

    pc::WriteText("Press <Enter> to display");
    pc::EndLine();
    pc::WaitForEnter();
    pc::EnterCgaMode();
    ShowBlocks();
  }

  SoundTone();
  pc::WaitForEnter();
  if (InputFile != nullptr) CloseAndEnd();
  EndRun();
}

}  // namespace vindra
