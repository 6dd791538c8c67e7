// Wevlin's main flow: the banner, the two file names, the opening of both
// files, the header copy, the block loop and every way the program ends.
#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

#include "converter/wevlin.h"
#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/file/thread_pool.h"
#include "gif/lzw_decode.h"
#include "gif/stream/decoder_internal.h"  // BlockLeft: what the raster left of its sub-block
#include "shared/gif_versions.h"
#include "shared/raster_refusal.h"
#include "shared/raster_tail.h"
#include "shared/screen_report.h"

namespace wevlin {

LaceAnswer EveryImage = LaceAnswer::Ask;
bool QuietRows = false;

std::string InName;
std::string OutName;
pc::File* InFile = nullptr;
pc::File* OutFile = nullptr;
char BlockType = 0;

namespace {

// The images met so far in the file, counted from 1.
int ImageNumber = 0;

constexpr std::array<std::string_view, 9> Banner = {
    "Wevlin 0.1 - a demonstration of the MIRPA decoding and TOLVE encoding GIF libraries",
    "   Interlaces or De-interlaces and re-encodes GIF images",
    "     Copyright (c) the author of Wevlin.  All rights reserved.",
    "",
    "The Graphics Interchange Format name \"GIF\" is a trademark of its owner.",
    "It is used here only to name the file format that this program reads",
    "and writes.",
    "",
    ""};

void WriteLine(std::string_view text) {
  pc::WriteText(text);
  pc::EndLine();
}

void PrintBanner() {
  for (std::string_view line : Banner) WriteLine(line);
}

// A name from the command line, or typed at the prompt.
std::string AskName(int argument, std::string_view prompt) {
  if (pc::ArgumentCount() >= argument) return pc::Argument(argument).substr(0, 255);
  pc::WriteText(prompt);
  return pc::ReadLine().substr(0, 255);
}

void OpenFiles() {
  InFile->Open(InName);
  if (InFile->Status() != 0) {
    WriteLine("GIF datafile could not be found.");
    pc::EndProgram(pc::ExitFailed);
  }
  // Creating the output empties it: never when it is the input under another
  // name, which would destroy the picture being read.
  if (pc::SameFile(InName, OutName)) {
    WriteLine("GIF output file could not be opened.");
    pc::EndProgram(pc::ExitFailed);
  }
  OutFile->Create(OutName);
  if (OutFile->Status() != 0) {
    WriteLine("GIF output file could not be opened.");
    pc::EndProgram(pc::ExitFailed);
  }
}

// A refused input leaves no output: what was written is dropped, and a file
// that had the output's name stays as it was. The program failed: exit code 1.
[[noreturn]] void DropOutputAndFail() {
  if (Encodes != nullptr) Encodes->Drop();
  OutFile->Discard();
  CloseFilesAndEnd(pc::ExitFailed);
}

void CopyHeader() {
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  if (!shared::IsAcceptedSignature()) {
    WriteLine("Invalid GIF ID");
    shared::HintAtVersions();
    DropOutputAndFail();
  }
  tolve::WriteSignature();
  mirpa::ReadScreenDescriptor();
  if (!AllocateScreenRows()) {
    WriteLine("Screen too big");
    DropOutputAndFail();
  }
  shared::ReportScreen();
  const auto& info = mirpa::GifInfo;
  tolve::WriteScreenDescriptor(info.ScreenWidth, info.ScreenHeight, info.Background, info.ColorBits,
                               mirpa::PixelBits[0], mirpa::HasGlobalMap);
  if (mirpa::HasGlobalMap) {
    mirpa::ReadColorMap();
    tolve::WriteColorMap();
  }
}

// Passes over count bytes of the input; false when it ends first.
bool SkipInput(std::size_t count) {
  while (count > 0) {
    const std::span<const std::uint8_t> bytes = Input.Buffered();
    if (bytes.empty()) return false;
    const std::size_t n = std::min(count, bytes.size());
    Input.Consume(n);
    count -= n;
  }
  return true;
}

// The rest of a raster's data after its end code: the unread bytes of its
// sub-block, then whole sub-blocks by their lengths through the zero-length
// one, so that no data byte is taken for a block; an input that ends inside
// them ends as between blocks.
void SkipRasterTail() {
  if (!shared::RasterLeftData()) return;
  std::size_t left = mirpa::BlockLeft;
  while (SkipInput(left) && !Input.AtEnd()) {
    left = ReadFileByte();
    if (left == 0) return;
  }
}

void DecodeInPlace() {
  // A raster the decoder refuses leaves a broken output: it is not kept, and
  // standard error says which image it was.
  FileRasterSource source{&Input, Input.Buffered()};
  RowStoreSink sink = RowStoreSink::AtCursor();
  const std::int16_t result = mirpa::DecodeRaster(source, sink);
  source.Finish();
  sink.Finish();
  FlushRow();
  if (result != 0) shared::RefuseRaster(ImageNumber);
  SkipRasterTail();
}

// The current image's shape, as its raster is decoded and encoded.
RasterShape CurrentShape() {
  const auto& info = mirpa::GifInfo;
  return {std::uint64_t{info.ImageWidth} * info.ImageHeight,
          mirpa::lzw::RunOnBound(info),
          info.ImageWidth,
          mirpa::Interlaced,
          LaceOutput,
          static_cast<std::uint8_t>(mirpa::PixelBits[mirpa::ActiveMap == 0 ? 0 : 1])};
}

void CopyImage() {
  WriteLine("Image separator \",\" found.");
  WriteFileByte(',');
  ++ImageNumber;
  mirpa::ReadImageDescriptor();
  StartImageRows();
  AskLaceChoice();
  const auto& info = mirpa::GifInfo;
  tolve::WriteImageDescriptor(info.ImageLeft, info.ImageTop, info.ImageWidth, info.ImageHeight,
                              mirpa::PixelBits[1], mirpa::HasLocalMap, LaceOutput);
  if (mirpa::HasLocalMap) {
    mirpa::ActiveMap = 1;
    mirpa::ReadColorMap();
    tolve::WriteColorMap();
  } else {
    mirpa::ActiveMap = 0;
  }
  WriteLine("Decoding...");
  PixelCount = 0;
  if (Decodes == nullptr || !Decodes->Decode(CurrentShape())) DecodeInPlace();
  pc::EndLine();
  pc::WriteNumber(PixelCount, 10);
  WriteLine(" Pixels read.");
  WriteLine("Encoding...");
  EncodeImage();
  pc::EndLine();
  pc::WriteNumber(PixelCount, 10);
  WriteLine(" Pixels written.");
}

// The extension goes to the output whole, "!" included, so that the output
// keeps what the input carried and stays a valid stream.
void CopyExtensionBlock() {
  WriteFileByte('!');
  tolve::CopyExtension();
  WriteLine("Expansion block \"!\" found.");
}

// What the images on threads still hold, before the tone at the terminator
// and before the flow's end: written and shown as by one thread, a write
// that fails taking the place of that end.
void WriteWhatWaits() {
  if (Encodes != nullptr) Encodes->WriteAll();
}

[[noreturn]] void EndAtTerminator() {
  WriteLine("GIF Terminator \";\" found.");
  WriteFileByte(';');
  // The tone follows the last byte handed to the file, as by one thread: a
  // write that fails before it ends the program first.
  WriteWhatWaits();
  pc::ToneOn(440);
  pc::Pause(100);
  pc::ToneOff();
  CloseFilesAndEnd();
}

// The banner, the names, the files and the copy, to the program's end.
[[noreturn]] void ConvertFile() {
  PrintBanner();
  InName = AskName(1, "Enter GIF input file name:  ");
  OutName = AskName(2, "Enter GIF output input file name:  ");
  if (InName.empty() || OutName.empty()) pc::EndProgram();
  OpenFiles();
  CopyHeader();

  while (!Input.AtEnd()) {
    BlockType = static_cast<char>(ReadFileByte());
    switch (BlockType) {
      case ',':
        CopyImage();
        break;
      case '!':
        CopyExtensionBlock();
        break;
      case ';':
        EndAtTerminator();
      default:
        break;  // the tail of a raster, or a stray byte between blocks
    }
  }
  // The input ended without a terminator: the output keeps what it has,
  // every block the input holds.
  CloseFilesAndEnd();
}

void ResetFlow() {
  InName.clear();
  OutName.clear();
  InFile = nullptr;
  OutFile = nullptr;
  BlockType = 0;
  ImageNumber = 0;
  ResetRowStore();
  tolve::InitEncoder();
}

}  // namespace

std::uint8_t FileRasterSource::NextBlock() {
  File->Consume(Used);
  Used = 0;
  Block = File->Buffered();
  if (Block.empty()) pc::RuntimeError(pc::ErrorReadPastEnd, "ReadByte");
  return Block[Used++];
}

std::uint8_t ReadFileByte() {
  return Input.ReadByte();
}

void WriteFileByte(std::uint8_t byte) {
  if (Encodes != nullptr)
    Encodes->Write(&byte, 1);
  else
    OutFile->WriteByte(byte);
}

void CloseFilesAndEnd(int exitCode) {
  WriteWhatWaits();
  OutFile->Close();
  InFile->Close();
  pc::EndProgram(exitCode);
}

void Main() {
  ResetFlow();
  shared::ReadVersionsSetting();
  // The files live here, so they are closed on every way out of the program.
  pc::File inFile;
  pc::File outFile;
  InFile = &inFile;
  OutFile = &outFile;
  Input.Reset(InFile);
  // With every answer known, images are encoded on threads; the queue ends
  // before the files, on every way out.
  const unsigned threads = EncodeThreads != 0 ? EncodeThreads : mirpa::UsableProcessors();
  std::optional<EncodeQueue> encodes;
  std::optional<DecodeAhead> decodes;
  if (EveryImage != LaceAnswer::Ask && threads > 1) {
    encodes.emplace(threads);
    decodes.emplace(*encodes, threads);
  }

  tolve::GifWriteByte = WriteFileByte;
  mirpa::GifReadByte = ReadFileByte;
  pc::RunCatchingUp(ConvertFile, WriteWhatWaits);
}

}  // namespace wevlin
