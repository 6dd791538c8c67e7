// The program flow: file name, opening, signature (also after a 128-byte
// prefix), screen report, the block loop that decodes every image into the
// store, then the tone and the scroll loop.
#include "gif/decoder.h"
#include "shared/extension_block.h"
#include "shared/gif_versions.h"
#include "shared/viewer_host.h"
#include "vgaview/panorel.h"

namespace panorel {

std::string FileName;
pc::File* InputFile = nullptr;

namespace {

constexpr std::size_t MaxName = 255;
// Where a GIF stream may start after a prefix of other data.
constexpr std::uint16_t PrefixedSignatureAt = 128;

// Tests run the program many times in one process; each run starts from the
// state a fresh process has, the decoder's public state included.
void ResetState() {
  FileName.clear();
  InputFile = nullptr;
  ResetImageStore();
  Transparent = false;
  TransparentIndex = 0;
  ViewX = 0;
  ViewY = 0;
}

void GetFileName() {
  if (pc::ArgumentCount() == 0) {
    pc::WriteText("Enter GIF file name:  ");
    FileName = pc::ReadLine();
  } else {
    FileName = pc::Argument(1);
  }
  if (FileName.size() > MaxName) FileName.resize(MaxName);
}

// A name without any "." (also none in a directory part) gets ".gif".
void AddDefaultExtension() {
  if (FileName.find('.') != std::string::npos) return;
  FileName += ".gif";
  if (FileName.size() > MaxName) FileName.resize(MaxName);
}

void OpenInputFile(pc::File& file) {
  if (!viewerhost::OpenInput(file, FileName)) pc::EndProgram(pc::ExitFailed);
  InputFile = &file;
}

// The first block is still loaded after the first try, so moving InPos to 128
// re-reads the signature from file offset 128 without touching the file.
void CheckSignature() {
  mirpa::ReadSignature();
  if (shared::IsAcceptedSignature()) return;
  bytesource::InPos = PrefixedSignatureAt;
  mirpa::ReadSignature();
  if (shared::IsAcceptedSignature()) return;
  pc::WriteText("Invalid GIF signature");
  pc::EndLine();
  shared::HintAtVersions();
  pc::EndProgram(pc::ExitFailed);
}

void ReadScreen() {
  mirpa::ReadScreenDescriptor();
  ShowScreenInfo();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
}

void AskForEnter() {
  pc::WriteText("Press <Enter> to display and wait for beep");
  pc::EndLine();
  pc::WriteText("before scrolling image with arrow keys");
  pc::EndLine();
  pc::WaitForEnter();
}

// Per image, after its descriptor: the store, and the transparency its
// graphic control block asks for.
void StartEachImage() {
  SetupImage();
  const mirpa::GraphicControlRecord control = viewerhost::TakeImageControl();
  Transparent = control.HasTransparency;
  TransparentIndex = control.TransparentIndex;
}

}  // namespace

void ShowScreenInfo() {
  pc::WriteNumber(mirpa::GifInfo.ScreenWidth);
  pc::WriteText("x");
  pc::WriteNumber(mirpa::GifInfo.ScreenHeight);
  pc::WriteText("  ");
  pc::WriteNumber(mirpa::GifInfo.GlobalColors);
  pc::WriteText(" colors");
  pc::EndLine();
}

void Main() {
  ResetState();
  viewerhost::StartRun();
  GetFileName();
  // Open from here until the program ends; only AbortView closes it earlier.
  pc::File file;
  viewerhost::ForgetInput forget(InputFile);
  if (!FileName.empty()) {
    AddDefaultExtension();
    OpenInputFile(file);
    CheckSignature();
    ReadScreen();
    AskForEnter();
    EnterGraphicsMode();
    viewerhost::ReadBlocks({StartEachImage, LoadPalette, RasterStep},
                           viewerhost::ReadExtensionBlock);
    pc::ShowScreen();  // the last rows drawn, before the scroll loop waits for keys
  }
  viewerhost::SoundTone(1000);
  ScrollView();
  pc::SetTextMode();
  pc::EndProgram();
}

}  // namespace panorel
