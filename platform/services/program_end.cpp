// The program's run and its ends: Run installs the machine, runs the flow and
// cleans up on every path; EndProgram and RuntimeError unwind to it.
#include <optional>
#include <string>
#include <vector>

#include "platform/services/common.h"

namespace pc {
namespace {

// Stands in when no run is active (a test touching the video memory
// directly): no input, and output goes nowhere.
class IdleMachine final : public Machine {
 public:
  void ConsoleWrite(std::string_view) override {}
  int InputByte(int) override { return InputEnd; }
  bool InputIsTerminal() const override { return false; }
  bool WaitForInput(std::uint32_t) override { return false; }
  void Tone(std::uint16_t) override {}
  void Sleep(std::uint16_t) override {}
  void ModeChanged(const VideoState&) override {}
  void Refresh(const VideoState&) override {}
  bool Capture(const VideoState&) override { return true; }
  std::string ProgramName() const override { return {}; }
  const std::vector<std::string>& Arguments() const override { return args_; }
  std::uint32_t HeapSize() const override { return 0; }
  std::string Setting(std::string_view) const override { return {}; }
  void ErrorWrite(std::string_view) override {}
  std::unique_ptr<FileImpl> OpenFile(std::string_view, bool) override { return nullptr; }
  std::unique_ptr<FileImpl> OpenStandardStream(bool) override { return nullptr; }
  void ConsoleToErrors() override {}
  bool SameFile(std::string_view, std::string_view) override { return false; }
  int PendingStop() override { return 0; }
  void Restore() override {}

 private:
  std::vector<std::string> args_;
};

IdleMachine idleMachine;
Machine* currentMachine = nullptr;
// Set once the program is ending: a pending stop no longer interrupts the
// clean-up.
bool ending = false;
// The runtime error line, written after the screen is back in text mode.
std::optional<std::string> errorLine;
// The lines for standard error of NoteAtEnd and FailProgram, written at the
// same moment.
std::vector<std::string> endNotes;

}  // namespace

namespace detail {

namespace {
std::vector<void (*)(Machine&)>& ServiceStarts() {
  static std::vector<void (*)(Machine&)> starts;  // built before any static RunStart uses it
  return starts;
}
}  // namespace

RunStart::RunStart(void (*start)(Machine& machine)) {
  ServiceStarts().push_back(start);
}

void StartServices(Machine& machine) {
  for (auto start : ServiceStarts()) start(machine);
}

Machine& CurrentMachine() {
  return currentMachine ? *currentMachine : idleMachine;
}

void CheckStop() {
  if (ending) return;
  if (int code = CurrentMachine().PendingStop(); code != 0) throw ProgramEnd{code};
}

}  // namespace detail

void EndProgram(int exitCode) {
  throw ProgramEnd{exitCode};
}

void NoteAtEnd(std::string_view why) {
  endNotes.push_back(detail::CurrentMachine().ProgramName() + ": " + std::string(why));
}

void FailProgram(std::string_view why) {
  NoteAtEnd(why);
  throw ProgramEnd{ExitFailed};
}

void RefuseSetting(std::string_view name, std::string_view value, std::string_view takes) {
  detail::CurrentMachine().ErrorWrite(
      SettingRefusalLine(detail::CurrentMachine().ProgramName(), name, value, takes));
  throw ProgramEnd{ExitBadSetting};
}

// The first runtime error of a run is the one reported: one in the clean-up
// after another keeps the first line.
void RuntimeError(int number, std::string_view place) {
  if (!errorLine)
    errorLine = "Runtime error " + std::to_string(number) + " at " + std::string(place) + ".";
  throw ProgramEnd{number};
}

int Run(Machine& machine, ProgramMain main) {
  currentMachine = &machine;
  ending = false;
  errorLine.reset();
  endNotes.clear();
  detail::StartServices(machine);

  int exitCode = 0;
  // The clean-up runs to its end whatever happens in one of its steps.
  auto cleanUp = [&] {
    ending = true;
    const bool hadErrorLine = errorLine.has_value();
    try {
      detail::LeaveGraphicsAtEnd();
    } catch (const ProgramEnd& end) {
      // A capture that could not be written fails a run that had not failed;
      // a run that ended otherwise keeps its own end.
      if (exitCode == 0) {
        exitCode = end.ExitCode;
      } else if (!hadErrorLine) {
        errorLine.reset();
      }
    }
    detail::CloseAllFiles();
    detail::ReleaseHeap();
    machine.Restore();
    // After the display is back in text mode, so that the line is seen.
    detail::ReleaseConsole(exitCode != 0);
    if (errorLine) detail::WriteErrorLine(*errorLine);
    for (const std::string& note : endNotes) WriteNotice(note);
    machine.ConsoleClose();
  };
  try {
    main();
  } catch (const ProgramEnd& end) {
    exitCode = end.ExitCode;
  } catch (...) {
    // Not a program end: leave the terminal sound before passing it on.
    cleanUp();
    errorLine.reset();
    endNotes.clear();
    ending = false;
    currentMachine = nullptr;
    throw;
  }
  // A stop that came while the program was finishing still ends it as stopped.
  if (exitCode == 0) exitCode = machine.PendingStop();
  cleanUp();

  errorLine.reset();
  endNotes.clear();
  ending = false;
  currentMachine = nullptr;
  return exitCode;
}

}  // namespace pc
