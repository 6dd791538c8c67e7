// The tests' PC: a scripted keyboard, a console that records everything
// written, files held in memory and a screen that lives in memory only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/machine.h"

namespace pc {

class ScriptedMachine : public Machine {
 public:
  // args: the words after the program name. keys: the bytes of standard input
  // (escape sequences, CR, LF as a terminal sends them); after them, end of input.
  ScriptedMachine(std::vector<std::string> args, std::string keys, std::uint32_t heapSize = 524288);

  // The in-memory file system, by name. Standard input read as a file is
  // Files[StandardInput]; standard output written as one becomes
  // Files[StandardOutput] when it is closed.
  std::map<std::string, std::vector<std::uint8_t>> Files;
  static constexpr const char* StandardInput = "<standard input>";
  static constexpr const char* StandardOutput = "<standard output>";
  // Names that exist but cannot be opened (a directory, an unreadable file).
  std::vector<std::string> Unopenable;
  // Fault injection: a write fails once this many bytes have been written to
  // files in all (-1: never); reads of this file name fail.
  long WriteLimit = -1;
  std::string FailingReadName;
  // Files read as a pipe's bytes arrive: each read gives at most the next of
  // these piece sizes, the rest of the file once they are used. BeforePiece
  // is called with the piece's number (from 1) as a read asks for each
  // piece after the first: the program has seen only the pieces before it.
  std::map<std::string, std::vector<std::size_t>> Pieces;
  std::function<void(std::size_t)> BeforePiece;
  // The clock the services read (Now): the real one while ClockStep is 0,
  // else a scripted one that moves on by ClockStep at each look.
  std::chrono::steady_clock::duration ClockStep{};
  std::chrono::steady_clock::time_point ScriptedTime{};
  // After this many InputByte calls the user presses Ctrl-C (-1: never).
  long StopAfterInputCalls = -1;
  bool Terminal = false;  // InputIsTerminal
  // The environment's settings, by name.
  std::map<std::string, std::string> Settings;
  // The name the program runs under (ProgramName).
  std::string Name = "program";

  // What the run produced.
  std::string Output;                // every console byte, in order
  std::vector<std::uint16_t> Tones;  // each Tone call (0 = off)
  std::vector<VideoState> Captures;  // the screen at each capture
  // Cleared by a caller that never looks at Captures (each is a whole
  // screen, copied).
  bool RecordCaptures = true;
  std::vector<VideoMode> Modes;       // each mode change
  std::vector<std::uint16_t> Sleeps;  // each Sleep (Pause) in ms; none waits
  // Each wait for input with a time limit (PauseUnlessKey), in ms asked;
  // none waits. The screen at each of them when RecordPauseScreens is set.
  std::vector<std::uint32_t> InputWaits;
  bool RecordPauseScreens = false;
  std::vector<VideoState> PauseScreens;
  std::string ErrorOutput;            // every byte written to standard error
  bool ConsoleToErrorOutput = false;  // the console goes to ErrorOutput (ConsoleToErrors)
  long Refreshes = 0;                 // Refresh calls
  bool Restored = false;

  // Keys the user types only once the program waits for them: after the
  // constructor's keys, they arrive at the first tone, at the first read
  // that waits or during the first timed wait for input; a poll (KeyWaiting)
  // before that finds no key.
  std::string KeysWhenWaited;

  // Pauses in the keys as they arrive: before the byte at this index of the
  // keys, nothing comes for this many ms. A read or a wait for input that
  // gives up sooner finds nothing there and takes its time off the pause; one
  // that waits longer (or forever) gets the byte.
  std::map<std::size_t, std::uint32_t> PausesBefore;

  // The part of the keys not yet read.
  std::string UnreadKeys() const { return keys_.substr(next_); }

  void ConsoleWrite(std::string_view text) override;
  int InputByte(int timeoutMs) override;
  bool InputIsTerminal() const override { return Terminal; }
  bool WaitForInput(std::uint32_t ms) override;
  void Tone(std::uint16_t hz) override;
  void Sleep(std::uint16_t ms) override;
  std::chrono::steady_clock::time_point Now() override;
  void ModeChanged(const VideoState& video) override;
  void Refresh(const VideoState& video) override;
  bool Capture(const VideoState& video) override;
  std::string ProgramName() const override { return Name; }
  const std::vector<std::string>& Arguments() const override { return args_; }
  std::uint32_t HeapSize() const override { return heapSize_; }
  std::string Setting(std::string_view name) const override;
  void ErrorWrite(std::string_view text) override { ErrorOutput.append(text); }
  std::unique_ptr<FileImpl> OpenFile(std::string_view name, bool create) override;
  std::unique_ptr<FileImpl> OpenStandardStream(bool output) override;
  void ConsoleToErrors() override { ConsoleToErrorOutput = true; }
  bool SameFile(std::string_view a, std::string_view b) override;
  int PendingStop() override;
  void Restore() override;

  long BytesWritten() const { return written_; }

 private:
  friend class MemoryFile;
  std::vector<std::string> args_;
  std::string keys_;
  std::size_t next_ = 0;
  std::uint32_t heapSize_;
  long inputCalls_ = 0;
  long written_ = 0;
  int stop_ = 0;

  // Waits up to ms (-1: forever) through a pause before the next byte: true
  // when the byte has arrived.
  bool PauseOver(long ms);
};

}  // namespace pc
