// The program flow: file name, opening, signature (also after a 128-byte
// prefix), screen report, the block loop that decodes every image into the
// store, then the tone and the scroll loop.
#include "cgaview/byte_source.h"
#include "gif/decoder.h"
#include "vgaview/panorel.h"

namespace panorel {

std::string FileName;
std::uint8_t BlockType = 0;
pc::File* GifFile = nullptr;

namespace {

constexpr std::size_t MaxName = 255;
// Where a GIF stream may start after a prefix of other data.
constexpr std::uint16_t PrefixedSignatureAt = 128;

// Tests run the program many times in one process; each run starts from the
// state a fresh process has, the decoder's public state included.
void ResetState() {
  FileName.clear();
  BlockType = 0;
  GifFile = nullptr;
  ResetImageStore();
  ViewX = 0;
  ViewY = 0;
  mirpa::GifSignature.clear();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {};
  mirpa::GifInfo = {};
  mirpa::HasGlobalMap = false;
  mirpa::HasLocalMap = false;
  mirpa::Interlaced = false;
  mirpa::MapRed.fill(0);
  mirpa::MapGreen.fill(0);
  mirpa::MapBlue.fill(0);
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

void OpenGifFile(pc::File& file) {
  file.Open(FileName);
  if (file.Status() != 0) {
    pc::WriteText("GIF datafile could not be found.");
    pc::EndLine();
    pc::EndProgram();
  }
  GifFile = &file;
  bytesource::InFile = &file;
  bytesource::InLastBlock = false;
  bytesource::InExhausted = false;
  bytesource::InPos = 999;  // not below InCount: the first read loads the first block
  bytesource::InCount = 0;
  mirpa::ActiveMap = 0;
}

// The first block is still loaded after the first try, so moving InPos to 128
// re-reads the signature from file offset 128 without touching the file.
void CheckSignature() {
  mirpa::ReadSignature();
  if (mirpa::GifSignature == "GIF87a") return;
  bytesource::InPos = PrefixedSignatureAt;
  mirpa::ReadSignature();
  if (mirpa::GifSignature == "GIF87a") return;
  pc::WriteText("Invalid GIF signature");
  pc::EndLine();
  pc::EndProgram();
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

// One "," block: descriptor, store, local map, raster. A refused raster ends
// the program at once, in the graphics mode. A raster that runs past the end
// of the file is kept as far as it was decoded.
void ShowImage() {
  mirpa::ReadImageDescriptor();
  SetupImage();
  if (mirpa::HasLocalMap) {
    mirpa::ActiveMap = 1;
    mirpa::ReadColorMap();
    LoadPalette();
  } else {
    mirpa::ActiveMap = 0;
  }
  const bool endedBefore = bytesource::InExhausted;
  std::int16_t result = 0;
  try {
    result = mirpa::DecodeRaster();
  } catch (const RasterInputEnded&) {
    return;
  }
  // Past the end of the file the decoder sees only zeros, which soon make a
  // corrupt string; a raster that ran out so is kept like one stopped at a
  // row's end, not refused.
  if (result != 0 && !(bytesource::InExhausted && !endedBefore)) pc::EndProgram();
}

// Every byte that starts no block, the trailer ";" included, is passed over;
// only the end of the file ends the loop.
void ReadBlocks() {
  while (!bytesource::InExhausted) {
    BlockType = bytesource::ReadBufferedByte();
    if (BlockType == ',')
      ShowImage();
    else if (BlockType == '!')
      mirpa::SkipExtension();
  }
}

void Beep() {
  pc::ToneOn(1000);
  pc::Pause(100);
  pc::ToneOff();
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
  mirpa::GifReadByte = bytesource::ReadBufferedByte;
  mirpa::GifPutPixel = StorePixel;
  GetFileName();
  // Open from here until the program ends; only AbortView closes it earlier.
  pc::File file;
  if (!FileName.empty()) {
    AddDefaultExtension();
    OpenGifFile(file);
    CheckSignature();
    ReadScreen();
    AskForEnter();
    EnterGraphicsMode();
    ReadBlocks();
    pc::ShowScreen();  // the last rows drawn, before the scroll loop waits for keys
  }
  Beep();
  ScrollView();
  pc::SetTextMode();
  pc::EndProgram();
}

}  // namespace panorel
