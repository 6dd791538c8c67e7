// Vindra's main flow: file name, signature check, screen report and fitting
// dialogue, the block loop over the file, the closing tone and the end.
#include "cgaview/vindra.h"
#include "gif/decoder.h"
#include "shared/extension_block.h"
#include "shared/gif_versions.h"
#include "shared/viewer_host.h"

namespace vindra {

std::string FileName;
pc::File* InputFile = nullptr;

namespace {

void ResetState() {
  FileName.clear();
  InputFile = nullptr;
  ResetPlacement();
  ResetAnimation();
}

// Per image, after its descriptor: first what the image before asked for
// (its pause and disposal), then the placement and the image's own graphic
// control block.
void StartEachImage() {
  FinishPreviousImage();
  StartImage();
  StartImageControl();
}

}  // namespace

void EndRun(int exitCode) {
  pc::CloseConsoleOutput();
  pc::SetTextMode();
  pc::EndProgram(exitCode);
}

void CloseAndEnd(int exitCode) {
  if (InputFile != nullptr && InputFile->IsOpen()) InputFile->Close();
  EndRun(exitCode);
}

void Main() {
  ResetState();
  viewerhost::StartRun();

  ShowBanner();
  if (pc::ArgumentCount() >= 1) {
    FileName = pc::Argument(1);
  } else {
    pc::WriteText("Enter GIF file name:  ");
    FileName = pc::ReadLine();
  }

  pc::File file;
  viewerhost::ForgetInput forget(InputFile);
  if (!FileName.empty()) {
    if (!viewerhost::OpenInput(file, FileName)) EndRun(pc::ExitFailed);
    InputFile = &file;

    mirpa::ReadSignature();
    if (!shared::IsAcceptedSignature()) {
      pc::WriteText("Invalid GIF ID");
      pc::EndLine();
      shared::HintAtVersions();
      CloseAndEnd(pc::ExitFailed);
    }
    mirpa::ReadScreenDescriptor();
    AskScreenFit();
    if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
    BuildDeviceColors();

    pc::WriteText("Press <Enter> to display");
    pc::EndLine();
    pc::WaitForEnter();
    pc::EnterCgaMode();
    viewerhost::ReadBlocks({StartEachImage, BuildDeviceColors, RasterStep},
                           viewerhost::ReadExtensionBlock);
  }

  viewerhost::SoundTone(440);
  pc::WaitForEnter();
  if (InputFile != nullptr) CloseAndEnd();
  EndRun();
}

}  // namespace vindra
