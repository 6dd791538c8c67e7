// The PC services the programs call: console, keyboard, speaker and timer,
// display, command line, files, heap and the program's end.
//
// These are free functions that forward to the Machine installed by Run():
// the real terminal, window and files (platform/real/real_machine.h) or the
// tests' scripted console, keyboard, memory files and screen
// (platform/scripted/scripted_machine.h). Programs never reach past them to
// the OS. What a machine has to provide is in platform/machine.h.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pc {

class Machine;

// ---------------------------------------------------------------- program end
// Thrown by EndProgram, RuntimeError and a pending stop (Ctrl-C, a signal, a
// closed window); caught by Run, which unwinds the program to main.
struct ProgramEnd {
  int ExitCode;
};

// Runs a program's main flow on the machine and returns its exit code: 0 when
// the flow returns, otherwise the code of the ProgramEnd that ended it. On
// every path it writes the capture when the display is still in a graphics
// mode (a capture that fails turns an exit code 0 into runtime error 101),
// closes the files still open and restores the terminal.
using ProgramMain = void (*)();
int Run(Machine& machine, ProgramMain main);

// Ends the program with exitCode: 0 when it did its job or the user ended
// it, ExitFailed when it could not do its job (its console message says why).
[[noreturn]] void EndProgram(int exitCode = 0);
// Ends with ExitFailed for a failure the console does not tell: "PROGRAM:
// why" as one line on standard error, written once the terminal and the
// display are restored, so that it is seen.
[[noreturn]] void FailProgram(std::string_view why);
// "PROGRAM: why" as one line on standard error at the end of the run, once
// the terminal and the display are restored and after the console's text,
// however the run ends: what happened, for a user who saw no console.
void NoteAtEnd(std::string_view why);
// Prints "Runtime error N at PLACE." as one line and ends with exit code N.
[[noreturn]] void RuntimeError(int number, std::string_view place);

inline constexpr int ExitFailed = 1;
inline constexpr int ErrorReadPastEnd = 100;
inline constexpr int ErrorWriteFailed = 101;
inline constexpr int ErrorNotANumber = 106;
inline constexpr int ErrorHeapExhausted = 203;

// ------------------------------------------------------------------ settings
// A setting from the program's environment ("" when it is not set).
std::string Setting(std::string_view name);
// One line on standard error, apart from the console's text: a hint for the
// user, or what is wrong with a setting.
void WriteNotice(std::string_view line);
// A setting the program cannot use: "PROGRAM: NAME=VALUE is not accepted:
// NAME takes WHAT." as one line on standard error, as the platform's own
// settings are refused, and the end with exit code 2, before the program
// does anything else.
[[noreturn]] void RefuseSetting(std::string_view name, std::string_view value,
                                std::string_view takes);

inline constexpr int ExitBadSetting = 2;

// ------------------------------------------------------------ console, keys
void WriteText(std::string_view text);
void WriteChar(char c);
// Decimal, "-" if negative, blanks on the left up to width; never cut.
void WriteNumber(std::int32_t value, int width = 0);
void EndLine();
// Waits for a line ended by Enter (echoed on a terminal); keeps at most 255
// characters. End of input gives an empty line.
std::string ReadLine();
// Skips blanks and empty lines, reads a 16-bit signed decimal and drops the
// rest of the line. Runtime error 106 for a non-number; end of input gives 0.
std::int16_t ReadNumber();
void WaitForEnter();
// Waits for a key, no echo. Extended keys give 0, then the scan code at the
// next call. End of input gives Esc.
std::uint8_t ReadKey();
// True when a key can be read without waiting; the key stays unread.
bool KeyWaiting();
void CloseConsoleOutput();
// From now on the console's text is held back: it is written at the end of
// the run only when the run fails (an exit code other than 0), before the
// error line, so that a quiet run that succeeds writes nothing.
void HoldConsole();
// From now on the console's text (and the bell) goes to standard error, as
// when standard output carries a file.
void ConsoleToStandardError();

inline constexpr std::uint8_t KeyEnter = 13;
inline constexpr std::uint8_t KeyEsc = 27;
inline constexpr std::uint8_t ScanUp = 72;
inline constexpr std::uint8_t ScanDown = 80;
inline constexpr std::uint8_t ScanLeft = 75;
inline constexpr std::uint8_t ScanRight = 77;

// ------------------------------------------------------------ speaker, timer
void ToneOn(std::uint16_t hz);
void ToneOff();
void Pause(std::uint16_t ms);
// Waits ms milliseconds, or less when a key is pressed meanwhile: true then,
// and the key stays unread. What was drawn is on the screen while it waits.
bool PauseUnlessKey(std::uint32_t ms);

// ------------------------------------------------------------------- display
// Both graphics modes show 320 x 200 pixels.
inline constexpr int ScreenWidth = 320;
inline constexpr int ScreenHeight = 200;

enum class VideoMode : std::uint8_t { Text, Cga4, Vga13 };

// The PC's video memory as the display shows it.
struct VideoState {
  VideoMode Mode = VideoMode::Text;
  // CGA mode 4: 2 bits per pixel, leftmost pixel in the top two bits, 80
  // bytes per row; even rows from offset 0, odd rows from offset 2000h.
  std::array<std::uint8_t, 0x4000> CgaMemory{};
  // VGA mode 13h: one byte per pixel, 320 per row.
  std::array<std::uint8_t, ScreenWidth * ScreenHeight> VgaMemory{};
  // The 256 DAC colour registers, 6-bit red, green, blue.
  std::array<std::array<std::uint8_t, 3>, 256> Dac{};

  // Colour number of screen pixel (x, y) in the current graphics mode.
  std::uint8_t PixelAt(int x, int y) const;
  // The colour numbers of screen row y, PixelAt(x, y) for every x, read a
  // byte of the memory at a time.
  std::array<std::uint8_t, ScreenWidth> RowAt(int y) const;
  // 8-bit RGB the display shows for a colour number in the current mode.
  std::array<std::uint8_t, 3> ColourOf(std::uint8_t number) const;
};

// Back to the text mode of the program's start (written as capture first
// when leaving graphics; runtime error 101 when the capture fails).
void SetTextMode();
// BIOS mode 4, palette 0, background black; clears the screen to colour 0.
void EnterCgaMode();
// Sets pixel (x, y) to colour 0..3; points outside 0..319 x 0..199 are dropped.
void CgaPlot(std::int16_t x, std::int16_t y, std::uint8_t colour);
// A run of points along row y, colours[i] at column x + i (a 16-bit
// coordinate, wrapping as CgaPlot's would): the same as CgaPlot for each point
// in turn, in one call.
void CgaPlotRow(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours);
// The same at half width: colours[i] lands on column (x + i) >> 1 (an
// arithmetic shift of the 16-bit coordinate), so two neighbours share a
// column and the later one stays.
void CgaPlotRowHalved(std::int16_t x, std::int16_t y, std::span<const std::uint8_t> colours);
// BIOS mode 13h: clears the frame buffer, loads the standard default palette.
void EnterVgaMode();
// The set-colour-register service: 6-bit components (higher bits dropped).
void SetColorRegister(std::uint8_t reg, std::uint8_t red, std::uint8_t green, std::uint8_t blue);
// The mode 13h frame buffer, 64000 bytes, pixel (x, y) at y * 320 + x.
std::uint8_t* VgaFrameBuffer();
// Tells the display that the frame buffer was written directly; the screen is
// redrawn when a refresh is due (not on every call).
void ScreenChanged();
// Redraw now (after a scroll step, for instance).
void ShowScreen();
const VideoState& Video();
// The file the picture comes from: a window's title names it.
void NamePicture(std::string_view fileName);

// -------------------------------------------------------------- command line
int ArgumentCount();              // words after the program name
std::string Argument(int index);  // 1-based; "" when absent

// ---------------------------------------------------------------------- heap
// A block of size bytes from the bounded heap (PC_HEAP); runtime error 203
// when size is above the free memory. Blocks live until the program ends;
// their contents are not cleared.
std::uint8_t* Allocate(std::uint16_t size);
std::int32_t FreeMemory();

// --------------------------------------------------------------------- files
// A file of one-byte records.
class File {
 public:
  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  // Does not close: a File still open when it goes away stays open until the
  // run ends, when Run closes it with the others. A created file still open
  // then is discarded. Close it to free its slot sooner.
  ~File();

  void Open(std::string_view name);  // for reading, at byte 0; sets the status
  // The program's standard input as a file to read, its standard output as
  // one to write (written as it comes: Discard cannot take it back); each
  // sets the status, which is not 0 when the stream is a terminal.
  void OpenStandardInput();
  void CreateStandardOutput();
  // A new file for writing; sets the status. It replaces an old file of that
  // name only at Close: a program that ends another way (an error, a signal,
  // Discard) leaves no new file and the old one untouched.
  void Create(std::string_view name);
  int Status();  // 0 after a good open or create; reading clears it
  // Up to count bytes; returns the count read, 0 at the end. Runtime error on
  // failure. A file gives as many as it still holds, so a short block is its
  // end; a stream (Streams) what has arrived, at least one byte.
  std::uint16_t ReadBlock(std::uint8_t* buffer, std::uint16_t count);
  // A pipe, a FIFO or a terminal: its bytes come as they are written.
  bool Streams();
  std::uint8_t ReadByte();            // runtime error 100 past the end
  void WriteByte(std::uint8_t byte);  // runtime error 101 when the write fails
  // The same reads and writes for a caller that handles its bytes a block at
  // a time: Buffered gives the bytes read ahead and not yet handed out,
  // loading the next ones when there are none (empty at the end of the
  // file); Consume(n) hands out the first n of them. Bytes taken so are the
  // bytes ReadByte would have given, and a failure is ReadByte's. WriteBytes
  // is WriteByte for each byte in turn.
  std::span<const std::uint8_t> Buffered();
  void Consume(std::size_t count);
  void WriteBytes(const std::uint8_t* bytes, std::size_t count);
  bool AtEnd();
  void Close();  // runtime error 101 when buffered output cannot be written
  // Drops a created file and closes it (a file open for reading is closed).
  void Discard();
  bool IsOpen() const { return handle_ >= 0; }

 private:
  int handle_ = -1;
  int status_ = 0;
};

// True when two names lead to the same file (the same name, another path to
// it, a link).
bool SameFile(std::string_view a, std::string_view b);

}  // namespace pc
