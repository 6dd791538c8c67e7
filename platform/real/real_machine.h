// The PC on Linux: the terminal, the files, and the display chosen by
// PC_DISPLAY (window, terminal or none), PC_CAPTURE and PC_HEAP.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/machine.h"

namespace pc {

class Display;  // one of the display modes

// The graphics side of the real machine: the displays PC_DISPLAY chooses
// from and the capture's PNG encoder. Programs that show pictures pass
// GraphicsDisplays() (platform/real/graphics_kit.h, library `pc_real_displays`); a
// text-only program passes nothing and links neither the window nor the PNG
// libraries.
struct GraphicsKit {
  std::unique_ptr<Display> (*MakeDisplay)(std::string_view setting, bool stdoutIsTerminal);
  std::vector<std::uint8_t> (*EncodeCapture)(const VideoState& video);
};

class RealMachine : public Machine {
 public:
  // Reads and checks the settings (a wrong one ends the program with exit
  // code 2 before anything else), puts the terminal in key mode and installs
  // the signal handlers; Restore() (or the destructor) undoes all of it.
  // arguments: the words after the program name.
  explicit RealMachine(std::vector<std::string> arguments, const GraphicsKit* graphics = nullptr);
  RealMachine(int argc, char** argv, const GraphicsKit* graphics = nullptr);
  ~RealMachine() override;
  RealMachine(const RealMachine&) = delete;
  RealMachine& operator=(const RealMachine&) = delete;

  void ConsoleWrite(std::string_view text) override;
  void ConsoleClose() override;
  int InputByte(int timeoutMs) override;
  bool WaitForInput(std::uint32_t ms) override;
  bool InputIsTerminal() const override;
  void Tone(std::uint16_t hz) override;
  void Sleep(std::uint16_t ms) override;
  void ModeChanged(const VideoState& video) override;
  void Refresh(const VideoState& video) override;
  bool Capture(const VideoState& video) override;
  void PictureNamed(std::string_view fileName) override;
  std::string ProgramName() const override;
  const std::vector<std::string>& Arguments() const override { return args_; }
  std::uint32_t HeapSize() const override { return heapSize_; }
  std::string Setting(std::string_view name) const override;
  void ErrorWrite(std::string_view text) override;
  std::unique_ptr<FileImpl> OpenFile(std::string_view name, bool create) override;
  std::unique_ptr<FileImpl> OpenStandardStream(bool output) override;
  void ConsoleToErrors() override;
  void ConsoleHeld() override;
  bool SameFile(std::string_view a, std::string_view b) override;
  int PendingStop() override;
  void Restore() override;

 private:
  std::vector<std::string> args_;
  std::uint32_t heapSize_ = 524288;
  std::string capturePath_;
  const GraphicsKit* graphics_ = nullptr;
  std::unique_ptr<Display> display_;
  bool restored_ = false;
  // PC_DISPLAY and PC_CAPTURE unset: the display was chosen for the user.
  bool displayChosen_ = false;
  bool unseen_ = false;                // a graphics mode that the chosen display did not show
  const VideoState* shown_ = nullptr;  // the video memory the display shows
  // InputByte's wait: the next byte (taken, or only looked at when take is
  // false: then any byte gives 0), InputNone or InputEnd.
  int NextInput(int timeoutMs, bool take);
  void ServeTerminalSignals();
  void ShowBeforeWait();
  void SayNothingShown();
  // The terminal, the console buffer and the input queues (real_machine.cpp).
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace pc
