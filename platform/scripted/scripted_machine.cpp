// The tests' PC: keys from a script, files in memory, a console and a
// screen that only record what the program did.
#include "platform/scripted/scripted_machine.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace pc {
namespace {

// Reduces a name to one spelling by its text alone, without looking at a disk: "./a//b.txt" and
// "a/x/../b.txt" both become "a/b.txt". Upper and lower case stay distinct.
std::string Normalised(std::string_view name) {
  return std::filesystem::path(name).lexically_normal().generic_string();
}

}  // namespace

// One open file of the scripted machine: a position in one of its Files, or
// a created file whose bytes become Files[name] only at Close.
class MemoryFile final : public FileImpl {
 public:
  // Reading bytes.
  MemoryFile(ScriptedMachine& machine, std::string name, std::vector<std::uint8_t>& bytes)
      : machine_(machine), name_(std::move(name)), bytes_(&bytes) {
    // A name without an entry in Pieces leaves pieces_ null, and the file then reads as an
    // ordinary one.
    if (auto found = machine.Pieces.find(name_); found != machine.Pieces.end())
      pieces_ = &found->second;
  }
  // Creating name.
  MemoryFile(ScriptedMachine& machine, std::string name)
      : machine_(machine), name_(std::move(name)), bytes_(&created_), creating_(true) {}

  // Returns the number of bytes copied, 0 at the end, or -1 for the file named by FailingReadName,
  // whose position then stays put.
  long Read(std::uint8_t* buffer, std::size_t count) override {
    if (!machine_.FailingReadName.empty() &&
        Normalised(name_) == Normalised(machine_.FailingReadName))
      return -1;
    // The inner min keeps the subtraction from wrapping around if the bytes shrank below pos_:
    // Close on a created file of the same name replaces the contents a reader points at.
    std::size_t n = std::min(count, bytes_->size() - std::min(pos_, bytes_->size()));
    if (pieces_ != nullptr && piece_ < pieces_->size()) {
      // The hook runs as a later piece begins and gets its number counted from 1. With pieces {3,
      // 5}, Read of 10 returns 3; the next Read calls BeforePiece(2), then returns at most 5.
      if (piece_ > 0 && piecePos_ == 0 && machine_.BeforePiece) machine_.BeforePiece(piece_ + 1);
      // A read stops at the piece's boundary even when more was asked for. Once the pieces are
      // used up, the remaining bytes come uncut.
      n = std::min(n, (*pieces_)[piece_] - piecePos_);
      piecePos_ += n;
      if (piecePos_ == (*pieces_)[piece_]) {
        ++piece_;
        piecePos_ = 0;
      }
    }
    if (n > 0) std::memcpy(buffer, bytes_->data() + pos_, n);
    pos_ += n;
    return static_cast<long>(n);
  }

  bool Write(const std::uint8_t* data, std::size_t count) override {
    std::size_t n = count;
    // A negative WriteLimit means no limit. Otherwise it is one budget shared by the machine's
    // files, like a disk filling up: with limit 10 and 8 written, a Write of 5 stores 2 bytes and
    // returns false.
    if (machine_.WriteLimit >= 0) {
      const long room = std::max(0L, machine_.WriteLimit - machine_.written_);
      n = std::min(count, static_cast<std::size_t>(room));
    }
    bytes_->insert(bytes_->end(), data, data + n);
    machine_.written_ += static_cast<long>(n);
    return n == count;
  }

  bool Streams() const override { return pieces_ != nullptr; }

  bool AtEnd() override { return pos_ >= bytes_->size(); }

  bool Close() override {
    // Until this move, readers of the name still get the old contents. Clearing creating_
    // afterwards keeps a second Close from storing the emptied buffer.
    if (creating_) machine_.Files[name_] = std::move(created_);
    creating_ = false;
    return true;
  }

  // With creating_ cleared, a later Close stores nothing, and an earlier file of that name
  // survives.
  void Discard() override { creating_ = false; }

 private:
  ScriptedMachine& machine_;
  std::string name_;
  std::vector<std::uint8_t>* bytes_;
  std::vector<std::uint8_t> created_;
  bool creating_ = false;
  std::size_t pos_ = 0;
  const std::vector<std::size_t>* pieces_ = nullptr;  // a stream's pieces, else none
  std::size_t piece_ = 0;                             // the piece being read
  std::size_t piecePos_ = 0;                          // its bytes read so far
};

ScriptedMachine::ScriptedMachine(std::vector<std::string> args, std::string keys,
                                 std::uint32_t heapSize)
    : args_(std::move(args)), keys_(std::move(keys)), heapSize_(heapSize) {}

void ScriptedMachine::ConsoleWrite(std::string_view text) {
  (ConsoleToErrorOutput ? ErrorOutput : Output).append(text);
}

int ScriptedMachine::InputByte(int timeoutMs) {
  ++inputCalls_;
  // With StopAfterInputCalls at 3, three calls run normally and the fourth sets the stop that
  // PendingStop reports.
  if (StopAfterInputCalls >= 0 && inputCalls_ > StopAfterInputCalls) {
    stop_ = 130;  // Ctrl-C
    return InputNone;
  }
  if (next_ >= keys_.size() && !KeysWhenWaited.empty()) {
    // Late keys arrive here only in a wait without limit (negative timeout) or once a tone has
    // been recorded.
    if (timeoutMs >= 0 && Tones.empty()) return InputNone;  // not typed yet
    keys_ += KeysWhenWaited;
    KeysWhenWaited.clear();
  }
  if (next_ >= keys_.size()) return InputEnd;
  if (!PauseOver(timeoutMs)) return InputNone;
  return static_cast<std::uint8_t>(keys_[next_++]);
}

// Tells whether the pause before the next key is over, charging ms against it; a negative ms waits
// it out. A pause of 500 asked with 200 each time leaves 300, then 100, then ends.
bool ScriptedMachine::PauseOver(long ms) {
  const auto pause = PausesBefore.find(next_);
  if (pause == PausesBefore.end()) return true;
  if (ms >= 0 && ms < pause->second) {
    pause->second -= static_cast<std::uint32_t>(ms);
    return false;
  }
  PausesBefore.erase(pause);
  return true;
}

// Takes no key: next_ stays, so InputByte still delivers it. A pause that ended here is erased and
// does not delay that call again.
bool ScriptedMachine::WaitForInput(std::uint32_t ms) {
  InputWaits.push_back(ms);
  if (RecordPauseScreens) PauseScreens.push_back(Video());
  if (next_ >= keys_.size() && !KeysWhenWaited.empty()) {
    keys_ += KeysWhenWaited;  // typed while the program waits
    KeysWhenWaited.clear();
  }
  return next_ < keys_.size() && PauseOver(ms);
}

void ScriptedMachine::Tone(std::uint16_t hz) {
  Tones.push_back(hz);
}

void ScriptedMachine::Sleep(std::uint16_t ms) {
  Sleeps.push_back(ms);
}

std::chrono::steady_clock::time_point ScriptedMachine::Now() {
  if (ClockStep == std::chrono::steady_clock::duration::zero())
    return std::chrono::steady_clock::now();
  // Each call moves the time by one step, so elapsed time depends on the number of calls; Sleep
  // does not advance it.
  ScriptedTime += ClockStep;
  return ScriptedTime;
}

void ScriptedMachine::ModeChanged(const VideoState& video) {
  Modes.push_back(video.Mode);
}

void ScriptedMachine::Refresh(const VideoState&) {
  ++Refreshes;
}

bool ScriptedMachine::Capture(const VideoState& video) {
  if (RecordCaptures) Captures.push_back(video);
  return true;
}

std::unique_ptr<FileImpl> ScriptedMachine::OpenFile(std::string_view name, bool create) {
  const std::string wanted = Normalised(name);
  // Checked before create is looked at, so these names fail for reading and creating alike.
  for (const std::string& closed : Unopenable)
    if (Normalised(closed) == wanted) return nullptr;
  auto found = Files.find(std::string(name));
  if (found == Files.end())
    found = std::find_if(Files.begin(), Files.end(),
                         [&](const auto& file) { return Normalised(file.first) == wanted; });
  // Creating reuses the key already stored, so "./a.txt" replaces "a.txt" instead of adding a
  // second entry.
  if (create)
    return std::make_unique<MemoryFile>(*this,
                                        found != Files.end() ? found->first : std::string(name));
  if (found == Files.end()) return nullptr;
  return std::make_unique<MemoryFile>(*this, found->first, found->second);
}

std::unique_ptr<FileImpl> ScriptedMachine::OpenStandardStream(bool output) {
  // The output is collected like a created file and appears in Files under StandardOutput at
  // Close.
  if (output) return std::make_unique<MemoryFile>(*this, StandardOutput);
  auto found = Files.find(StandardInput);
  if (found == Files.end()) return nullptr;
  return std::make_unique<MemoryFile>(*this, found->first, found->second);
}

std::string ScriptedMachine::Setting(std::string_view name) const {
  auto found = Settings.find(std::string(name));
  return found == Settings.end() ? std::string() : found->second;
}

bool ScriptedMachine::SameFile(std::string_view a, std::string_view b) {
  return Normalised(a) == Normalised(b);
}

int ScriptedMachine::PendingStop() {
  return stop_;
}

void ScriptedMachine::Restore() {
  Restored = true;
}

}  // namespace pc
