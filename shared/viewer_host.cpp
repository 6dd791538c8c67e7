// The viewers' shared host: file opening, the block loop and the raster's end.
#include "shared/viewer_host.h"

#include <string>

#include "gif/decoder.h"
#include "shared/gif_versions.h"
#include "shared/raster_refusal.h"
#include "shared/raster_tail.h"

namespace viewerhost {

std::uint8_t BlockType = 0;

namespace {

constexpr std::uint8_t ImageSeparator = ',';
constexpr std::uint8_t ExtensionIntroducer = '!';
constexpr std::uint8_t Trailer = ';';

// The images met so far in the file, counted from 1.
int ImageNumber = 0;
// The file's name, as the lines on standard error give it.
std::string InputName;
// A trailer was read as a block's first byte; the file ended inside a
// raster.
bool TrailerSeen = false;
bool CutInRaster = false;

void StartByteSource(pc::File& file) {
  bytesource::InFile = &file;
  bytesource::InLastBlock = false;
  bytesource::InExhausted = false;
  bytesource::InBlockOpen = false;
  bytesource::InPos = 999;  // not below InCount: the first read loads the first block
  bytesource::InCount = 0;
}

// The state a fresh process has: block type and the decoder's public
// records and maps.
void ResetHostState() {
  BlockType = 0;
  ImageNumber = 0;
  InputName.clear();
  TrailerSeen = false;
  CutInRaster = false;
  mirpa::GifControl = {};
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

}  // namespace

void StartRun() {
  ResetHostState();
  shared::ReadVersionsSetting();
  mirpa::GifReadByte = bytesource::ReadBufferedByte;
}

bool OpenInput(pc::File& file, const std::string& name) {
  file.Open(name);
  if (file.Status() != 0) {
    pc::WriteText("GIF datafile could not be found.");
    pc::EndLine();
    return false;
  }
  StartByteSource(file);
  InputName = name;
  mirpa::ActiveMap = 0;
  pc::NamePicture(name);
  return true;
}

std::int16_t DecodeRasterByPixel(void (*place)(std::uint16_t)) {
  mirpa::GifReadByte = bytesource::ReadBufferedByte;
  mirpa::GifPutPixel = place;
  return mirpa::DecodeRaster();
}

bool DecodeImageRaster(std::int16_t (*raster)()) {
  try {
    return raster() == 0;
  } catch (const InputUsedUp&) {
    return true;
  }
}

namespace {

void ShowImage(const ImageSteps& steps) {
  ++ImageNumber;
  mirpa::ReadImageDescriptor();
  steps.Start();
  mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
  if (mirpa::HasLocalMap) {
    mirpa::ReadColorMap();
    steps.LocalMap();
  }
  const bool ended = DecodeImageRaster(steps.Raster);
  // The code size or the descriptor before it read past the end: the file
  // was cut there, which is what is said.
  if (!ended && bytesource::ReadPastEnd())
    pc::FailProgram(InputName + ": the file ends before image " + std::to_string(ImageNumber) +
                    "'s raster");
  if (!ended) shared::RefuseRaster(ImageNumber);
  CutInRaster = CutInRaster || bytesource::ReadPastEnd();
  shared::SkipRasterTail({bytesource::SkipBytes, bytesource::ReadBufferedByte});
}

// What the file lacked, said at the end of the run: the rest of a raster,
// or the trailer.
void NoteTheEnd() {
  if (CutInRaster) {
    pc::NoteAtEnd(InputName + ": the file ends inside image " + std::to_string(ImageNumber) +
                  "'s raster");
  } else if (!TrailerSeen) {
    pc::NoteAtEnd(InputName + ": the file ends before its trailer");
  }
}

}  // namespace

void ReadBlocks(const ImageSteps& steps, void (*readExtension)()) {
  while (!bytesource::InExhausted) {
    BlockType = bytesource::ReadBufferedByte();
    if (BlockType == Trailer) TrailerSeen = true;
    if (BlockType == ImageSeparator) {
      ShowImage(steps);
    } else if (BlockType == ExtensionIntroducer) {
      readExtension();
    }
  }
  NoteTheEnd();
}

void SoundTone(std::uint16_t hz) {
  pc::ToneOn(hz);
  pc::Pause(100);
  pc::ToneOff();
}

}  // namespace viewerhost
