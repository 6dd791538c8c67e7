// The interface between the services the programs call (platform/pc.h) and
// one implementation of the PC: the real machine (platform/real/) or the
// tests' scripted machine (platform/scripted/). Programs never include this.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pc.h"

namespace pc {

// One open file of a machine.
class FileImpl {
 public:
  virtual ~FileImpl() = default;
  // Returns the count read (0 at the end) or -1 on failure: a regular file
  // gives count bytes unless it ends first, a stream what has arrived.
  virtual long Read(std::uint8_t* buffer, std::size_t count) = 0;
  // A pipe, a FIFO or a terminal: a read waits only for its first byte, so a
  // short read does not mean the end.
  virtual bool Streams() const { return false; }
  // Returns false when the bytes could not all be written.
  virtual bool Write(const std::uint8_t* data, std::size_t count) = 0;
  virtual bool AtEnd() = 0;
  // Returns false when the close (and the last write) failed. A created file
  // takes its name only here: until then an old file of that name is
  // untouched.
  virtual bool Close() = 0;
  // A created file that is not to be kept: its bytes are dropped, no new
  // file is left and an old one stays as it was. Also what happens to a
  // created file that goes away without Close.
  virtual void Discard() {}
};

inline constexpr int InputEnd = -1;   // InputByte: end of standard input
inline constexpr int InputNone = -2;  // InputByte: no byte within the time

// What one implementation of the PC provides. The services
// (platform/services/) build the calls of platform/pc.h on it: number
// formatting, key decoding, the heap, the video memory, the refresh throttle
// and the program end.
class Machine {
 public:
  virtual ~Machine() = default;

  // Console text, shown at once.
  virtual void ConsoleWrite(std::string_view text) = 0;
  virtual void ConsoleClose() {}
  // The next byte of standard input (or of the window's keyboard, translated
  // to the same byte sequences), waiting at most timeoutMs (-1: forever).
  virtual int InputByte(int timeoutMs) = 0;
  // Line reads are echoed only on a terminal.
  virtual bool InputIsTerminal() const = 0;

  // Waits at most ms until an input byte can be read (it stays unread); true
  // when one can. When no more input can come, the whole time passes.
  virtual bool WaitForInput(std::uint32_t ms) = 0;

  virtual void Tone(std::uint16_t hz) = 0;  // 0 silences
  virtual void Sleep(std::uint16_t ms) = 0;
  // The clock the services time the screen's refreshes by.
  virtual std::chrono::steady_clock::time_point Now() { return std::chrono::steady_clock::now(); }

  virtual void ModeChanged(const VideoState& video) = 0;
  virtual void Refresh(const VideoState& video) = 0;
  // The program leaves a graphics mode: PC_CAPTURE. False when a capture
  // was asked for and could not be written.
  virtual bool Capture(const VideoState& video) = 0;
  // The file the picture comes from (NamePicture).
  virtual void PictureNamed(std::string_view) {}

  // The name the program runs under ("wevlin"), for its lines on standard
  // error.
  virtual std::string ProgramName() const = 0;
  virtual const std::vector<std::string>& Arguments() const = 0;
  virtual std::uint32_t HeapSize() const = 0;
  // The named setting of the program's environment, "" when unset.
  virtual std::string Setting(std::string_view name) const = 0;
  // Text for standard error, line end included.
  virtual void ErrorWrite(std::string_view text) = 0;

  // nullptr when the file cannot be opened or created.
  virtual std::unique_ptr<FileImpl> OpenFile(std::string_view name, bool create) = 0;
  // Standard input as a file to read, or standard output as one to write;
  // nullptr when it cannot be (a terminal holds no file).
  virtual std::unique_ptr<FileImpl> OpenStandardStream(bool output) = 0;
  // The console's text and the bell go to standard error from now on.
  virtual void ConsoleToErrors() = 0;
  // The console's text is held back (HoldConsole): a tone that no device
  // plays rings no bell either.
  virtual void ConsoleHeld() {}
  virtual bool SameFile(std::string_view a, std::string_view b) = 0;

  // 0, or the exit code (128 + signal) once the user asked the program to stop.
  virtual int PendingStop() = 0;
  // The program has ended: terminal, window and sound back as they were.
  virtual void Restore() = 0;
};

// "PROGRAM: NAME=VALUE is not accepted: NAME takes WHAT.", the line that
// refuses a setting, line end included.
std::string SettingRefusalLine(std::string_view program, std::string_view name,
                               std::string_view value, std::string_view takes);

}  // namespace pc
