// Wevlin's main flow: the banner, the two file names, the opening of both
// files, the header copy, the block loop and every way the program ends; the
// raster work done in place, its one-thread form.
#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "converter/input_ahead.h"
#include "converter/lace_dialogue.h"
#include "converter/output.h"
#include "converter/raster_work.h"
#include "converter/row_store.h"
#include "converter/wevlin.h"
#include "converter/work_ahead.h"
#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/file/thread_pool.h"
#include "gif/lzw_decode.h"
#include "shared/gif_versions.h"
#include "shared/raster_refusal.h"
#include "shared/raster_tail.h"
#include "shared/screen_report.h"

namespace wevlin {

LaceAnswer EveryImage = LaceAnswer::Ask;
bool QuietRows = false;
unsigned EncodeThreads = 0;

pc::File* OutFile = nullptr;

namespace {

std::string InName;   // at most 255 characters
std::string OutName;  // at most 255 characters
pc::File* InFile = nullptr;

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

// With every answer known (-i, -s) Wevlin is a filter: its names are given,
// "-" is standard input or output, and a failure the console says is also
// one line on standard error that names the file.
bool IsFilter() {
  return EveryImage != LaceAnswer::Ask;
}

constexpr std::string_view StandardStream = "-";

bool IsStandardStream(const std::string& name) {
  return IsFilter() && name == StandardStream;
}

// A file as the lines on standard error name it.
std::string InLabel() {
  return IsStandardStream(InName) ? "standard input" : InName;
}
std::string OutLabel() {
  return IsStandardStream(OutName) ? "standard output" : OutName;
}

// The console's message for a failure; in a filter, also "wevlin: FILE:
// MESSAGE" on standard error at the end (with `more` after it).
void SayFailure(std::string_view message, const std::string& file, std::string_view more = {}) {
  WriteLine(message);
  if (!IsFilter()) return;
  std::string note = file + ": " + std::string(message);
  if (!more.empty()) note += ". " + std::string(more);
  pc::NoteAtEnd(note);
}

// In a filter, a run-time error is also said on standard error, naming the
// file it came from.
void SayRunTimeError(int code) {
  if (!IsFilter()) return;
  if (code == pc::ErrorReadPastEnd)
    pc::NoteAtEnd(InLabel() + ": the file ends inside a record (run-time error 100)");
  if (code == pc::ErrorWriteFailed)
    pc::NoteAtEnd(OutLabel() + ": the output could not be written (run-time error 101)");
  if (code == pc::ErrorHeapExhausted)
    pc::NoteAtEnd(InLabel() + ": out of memory, PC_HEAP holds too little (run-time error 203)");
}

// A filter whose output is standard output writes its console to standard
// error; a quiet filter writes it only when it fails.
void StartFilter() {
  if (!IsFilter()) return;
  if (pc::Argument(2) == StandardStream) pc::ConsoleToStandardError();
  if (QuietRows) pc::HoldConsole();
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

[[noreturn]] void OutputFailed() {
  SayFailure("GIF output file could not be opened.", OutLabel());
  pc::EndProgram(pc::ExitFailed);
}

void OpenFiles() {
  const bool fromStandard = IsStandardStream(InName), toStandard = IsStandardStream(OutName);
  if (fromStandard) {
    InFile->OpenStandardInput();
  } else {
    InFile->Open(InName);
  }
  if (InFile->Status() != 0) {
    SayFailure("GIF datafile could not be found.", InLabel());
    pc::EndProgram(pc::ExitFailed);
  }
  // Creating the output empties it: never when it is the input under another
  // name, which would destroy the picture being read.
  if (!fromStandard && !toStandard && pc::SameFile(InName, OutName)) OutputFailed();
  if (toStandard) {
    OutFile->CreateStandardOutput();
  } else {
    OutFile->Create(OutName);
  }
  if (OutFile->Status() != 0) OutputFailed();
}

// Closes both files (the output takes its name) and ends with exitCode.
[[noreturn]] void CloseFilesAndEnd(int exitCode = 0) {
  OutFile->Close();
  InFile->Close();
  pc::EndProgram(exitCode);
}

// A refused input leaves no output: what was written is dropped, and a file
// that had the output's name stays as it was. The program failed: exit code 1.
[[noreturn]] void DropOutputAndFail() {
  OutFile->Discard();
  CloseFilesAndEnd(pc::ExitFailed);
}

void CopyHeader() {
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  if (!shared::IsAcceptedSignature()) {
    SayFailure("Invalid GIF ID", InLabel(), shared::VersionsHint());
    // A filter's line says the hint already.
    if (!IsFilter()) shared::HintAtVersions();
    DropOutputAndFail();
  }
  tolve::WriteSignature();
  mirpa::ReadScreenDescriptor();
  if (!AllocateScreenRows()) {
    WriteLine("Screen too big");
    // The limit is said whether or not Wevlin is a filter: the console
    // does not say it.
    const auto& info = mirpa::GifInfo;
    pc::NoteAtEnd(InLabel() + ": Screen too big: " + std::to_string(info.ScreenWidth) + " x " +
                  std::to_string(info.ScreenHeight) + ", at most " +
                  std::to_string(MaxScreenWidth) + " x " + std::to_string(MaxScreenHeight));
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

// Passes over count bytes of the input, a buffer at a time; false when it
// ends before them or with them.
bool SkipInput(std::size_t count) {
  while (count > 0) {
    const std::span<const std::uint8_t> bytes = Input.Buffered();
    if (bytes.empty()) return false;
    const std::size_t n = std::min(count, bytes.size());
    Input.Consume(n);
    count -= n;
  }
  return !Input.AtEnd();
}

// The one-thread form of the raster work: the raster decoded from the input
// through the row store's sink, the rectangle encoded from the screen copy,
// each as the image comes.
class WorkInPlace final : public RasterWork {
 public:
  void Decode(const RasterShape&) override {
    // A raster the decoder refuses leaves a broken output: it is not kept,
    // and standard error says which image it was.
    FileRasterSource source{{Input.Buffered()}, &Input};
    RowStoreSink sink = RowStoreSink::AtCursor();
    const std::int16_t result = mirpa::DecodeRaster(source, sink);
    source.Finish();
    sink.Finish();
    FlushRow();
    if (result != 0) shared::RefuseRaster(ImageNumber);
    shared::SkipRasterTail({SkipInput, ReadFileByte});
  }
  void Encode() override { EncodeImage(); }
};

// The current image's shape, as its raster is decoded and encoded.
RasterShape CurrentShape() {
  return ShapeOf(mirpa::GifInfo, mirpa::Interlaced,
                 static_cast<std::uint8_t>(mirpa::PixelBits[mirpa::ActiveMap == 0 ? 0 : 1]),
                 LaceOutput);
}

void CopyImage(RasterWork& work) {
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
  work.Decode(CurrentShape());
  pc::EndLine();
  pc::WriteNumber(PixelCount, 10);
  WriteLine(" Pixels read.");
  WriteLine("Encoding...");
  work.Encode();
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

[[noreturn]] void EndAtTerminator() {
  WriteLine("GIF Terminator \";\" found.");
  WriteFileByte(';');
  pc::ToneOn(440);
  pc::Pause(100);
  pc::ToneOff();
  CloseFilesAndEnd();
}

// The banner, the names, the files and the copy, to the program's end.
// With every answer known and more than one thread, the rasters are worked
// ahead; not those of a pipe, which are converted as their bytes arrive
// rather than after the walk ahead has waited for the images that follow.
[[noreturn]] void ConvertFile(WorkInPlace& inPlace, std::optional<WorkAhead>& ahead,
                              unsigned threads) {
  StartFilter();
  PrintBanner();
  InName = AskName(1, "Enter GIF input file name:  ");
  OutName = AskName(2, "Enter GIF output input file name:  ");
  if (InName.empty() || OutName.empty()) pc::EndProgram();
  OpenFiles();
  if (EveryImage != LaceAnswer::Ask && threads > 1 && !InFile->Streams())
    ahead.emplace(inPlace, threads);
  RasterWork& work = ahead ? static_cast<RasterWork&>(*ahead) : inPlace;
  CopyHeader();

  while (!Input.AtEnd()) {
    switch (static_cast<char>(ReadFileByte())) {
      case ',':
        CopyImage(work);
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
  ImageNumber = 0;
  ResetRowStore();
  tolve::InitEncoder();
}

}  // namespace

void WriteFileByte(std::uint8_t byte) {
  WriteOutput({&byte, 1});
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
  // The input read ahead is given back on every way out, after the workers
  // (below) have ended.
  struct InputGivenBack {
    ~InputGivenBack() { Input.Reset(nullptr); }
  } inputGivenBack;
  // The workers of the rasters worked ahead end before the files, on every
  // way out.
  WorkInPlace inPlace;
  const unsigned threads = EncodeThreads != 0 ? EncodeThreads : mirpa::UsableProcessors();
  std::optional<WorkAhead> ahead;

  tolve::GifWriteByte = WriteFileByte;
  mirpa::GifReadByte = ReadFileByte;
  try {
    ConvertFile(inPlace, ahead, threads);
  } catch (const pc::ProgramEnd& end) {
    SayRunTimeError(end.ExitCode);
    throw;
  }
}

}  // namespace wevlin
