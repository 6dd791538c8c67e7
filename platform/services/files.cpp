// Files of one-byte records over the machine's files. Reads and writes go
// through a buffer per open file, so that reading or writing one byte at a
// time costs a few instructions and the system is called once per buffer.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/services/common.h"

namespace pc {
namespace {

constexpr std::size_t BufferSize = 65536;
// Reads at least this large go straight into the caller's buffer.
constexpr std::size_t DirectReadSize = 16384;
constexpr std::size_t MaxOpenFiles = 256;  // a handle's low 8 bits are its slot

// Errors of a program that uses a file it has not opened for the purpose.
constexpr int ErrorFileNotOpen = 103;
constexpr int ErrorNotOpenForInput = 104;
constexpr int ErrorNotOpenForOutput = 105;

// Status codes of a failed open or create.
constexpr int StatusNotFound = 2;
constexpr int StatusAccessDenied = 5;
constexpr int StatusTooManyFiles = 4;

struct OpenFileSlot {
  int handle = -1;
  std::unique_ptr<FileImpl> impl;
  bool writing = false;
  bool failed = false;  // a write failed and was reported; the rest is dropped
  std::unique_ptr<std::uint8_t[]> buffer;
  std::size_t pos = 0;    // reading: next byte in the buffer
  std::size_t count = 0;  // reading: bytes in the buffer; writing: bytes waiting
};

std::array<OpenFileSlot, MaxOpenFiles> slots;
// Handles are never reused, not even across runs: a File left over from an
// earlier run refers to nothing.
int nextSerial = 1;

OpenFileSlot* Lookup(int handle) {
  if (handle < 0) return nullptr;
  OpenFileSlot& slot = slots[static_cast<std::size_t>(handle) % MaxOpenFiles];
  return slot.handle == handle ? &slot : nullptr;
}

OpenFileSlot& Require(int handle, bool writing, const char* place) {
  OpenFileSlot* slot = Lookup(handle);
  if (!slot) RuntimeError(ErrorFileNotOpen, place);
  if (slot->writing != writing)
    RuntimeError(writing ? ErrorNotOpenForOutput : ErrorNotOpenForInput, place);
  return *slot;
}

// Writes the waiting bytes; false when they could not all be written.
bool FlushSlot(OpenFileSlot& slot) {
  if (!slot.writing || slot.failed || slot.count == 0) return true;
  const bool ok = slot.impl->Write(slot.buffer.get(), slot.count);
  slot.count = 0;
  if (!ok) slot.failed = true;
  return ok;
}

// Flushes and closes; false when either failed. A created file whose
// writes failed is not kept.
bool CloseSlot(OpenFileSlot& slot) {
  bool ok = FlushSlot(slot) && !slot.failed;
  if (ok) {
    ok = slot.impl->Close();
  } else {
    slot.impl->Discard();
  }
  slot = OpenFileSlot{};
  return ok;
}

void DiscardSlot(OpenFileSlot& slot) {
  if (slot.writing) {
    slot.impl->Discard();
  } else {
    slot.impl->Close();
  }
  slot = OpenFileSlot{};
}

// A read or write that failed: a stop signal that cut it short ends the
// program as stopped, anything else is the runtime error.
[[noreturn]] void FileFailed(int error, const char* place) {
  detail::CheckStop();
  RuntimeError(error, place);
}

void Flush(OpenFileSlot& slot, const char* place) {
  if (!FlushSlot(slot)) FileFailed(ErrorWriteFailed, place);
  detail::CheckStop();
}

// Loads the next buffer; false at the end of the file.
bool Refill(OpenFileSlot& slot, const char* place) {
  detail::CheckStop();
  long got = slot.impl->Read(slot.buffer.get(), BufferSize);
  if (got < 0) FileFailed(ErrorReadPastEnd, place);
  slot.pos = 0;
  slot.count = static_cast<std::size_t>(got);
  return got > 0;
}

// Opens or creates (a standard stream when standard is set); the handle, or
// -1 with status set.
int OpenSlot(std::string_view name, bool create, int& status, bool standard = false) {
  auto free = std::find_if(slots.begin(), slots.end(), [](auto& s) { return s.handle < 0; });
  if (free == slots.end()) {
    status = StatusTooManyFiles;
    return -1;
  }
  Machine& machine = detail::CurrentMachine();
  std::unique_ptr<FileImpl> impl =
      standard ? machine.OpenStandardStream(create) : machine.OpenFile(name, create);
  if (!impl) {
    detail::CheckStop();  // an open that a stop signal cut short
    status = create ? StatusAccessDenied : StatusNotFound;
    return -1;
  }
  const int serial = nextSerial;
  nextSerial = nextSerial % (1 << 22) + 1;
  free->handle = serial * static_cast<int>(MaxOpenFiles) + static_cast<int>(free - slots.begin());
  free->impl = std::move(impl);
  free->writing = create;
  free->buffer = std::make_unique_for_overwrite<std::uint8_t[]>(BufferSize);
  status = 0;
  return free->handle;
}

}  // namespace

namespace detail {

void CloseAllFiles() {
  for (OpenFileSlot& slot : slots)
    if (slot.handle >= 0) DiscardSlot(slot);
}

}  // namespace detail

// A File still open when it goes away is closed with the others at the end
// of the run (a created one is discarded then).
File::~File() = default;

void File::Open(std::string_view name) {
  if (Lookup(handle_)) Close();
  handle_ = OpenSlot(name, false, status_);
}

void File::Create(std::string_view name) {
  if (Lookup(handle_)) Close();
  handle_ = OpenSlot(name, true, status_);
}

void File::OpenStandardInput() {
  if (Lookup(handle_)) Close();
  handle_ = OpenSlot({}, false, status_, true);
}

void File::CreateStandardOutput() {
  if (Lookup(handle_)) Close();
  handle_ = OpenSlot({}, true, status_, true);
}

int File::Status() {
  const int status = status_;
  status_ = 0;
  return status;
}

std::uint16_t File::ReadBlock(std::uint8_t* buffer, std::uint16_t count) {
  OpenFileSlot& slot = Require(handle_, false, "ReadBlock");
  std::size_t done = 0;
  // A block is filled as far as the file goes: a short block means its end.
  // A stream's block holds what has arrived: once it has a byte, no read
  // waits for more.
  const bool stream = slot.impl->Streams();
  while (done < count && !(stream && done > 0)) {
    if (slot.pos < slot.count) {
      const std::size_t n = std::min<std::size_t>(count - done, slot.count - slot.pos);
      std::memcpy(buffer + done, slot.buffer.get() + slot.pos, n);
      slot.pos += n;
      done += n;
    } else if (count - done >= DirectReadSize) {
      detail::CheckStop();
      long got = slot.impl->Read(buffer + done, count - done);
      if (got < 0) FileFailed(ErrorReadPastEnd, "ReadBlock");
      if (got == 0) break;
      done += static_cast<std::size_t>(got);
    } else if (!Refill(slot, "ReadBlock")) {
      break;
    }
  }
  return static_cast<std::uint16_t>(done);
}

bool File::Streams() {
  return Require(handle_, false, "ReadBlock").impl->Streams();
}

std::uint8_t File::ReadByte() {
  OpenFileSlot& slot = Require(handle_, false, "ReadByte");
  if (slot.pos >= slot.count && !Refill(slot, "ReadByte"))
    RuntimeError(ErrorReadPastEnd, "ReadByte");
  return slot.buffer[slot.pos++];
}

void File::WriteByte(std::uint8_t byte) {
  OpenFileSlot& slot = Require(handle_, true, "WriteByte");
  if (slot.count == BufferSize) Flush(slot, "WriteByte");
  slot.buffer[slot.count++] = byte;
}

std::span<const std::uint8_t> File::Buffered() {
  OpenFileSlot& slot = Require(handle_, false, "ReadByte");
  if (slot.pos >= slot.count && !Refill(slot, "ReadByte")) return {};
  return {slot.buffer.get() + slot.pos, slot.count - slot.pos};
}

void File::Consume(std::size_t count) {
  OpenFileSlot& slot = Require(handle_, false, "ReadByte");
  slot.pos += std::min(count, slot.count - slot.pos);
}

void File::WriteBytes(const std::uint8_t* bytes, std::size_t count) {
  OpenFileSlot& slot = Require(handle_, true, "WriteByte");
  while (count > 0) {
    // A full buffer goes out before the next byte goes in, as in WriteByte.
    if (slot.count == BufferSize) Flush(slot, "WriteByte");
    const std::size_t n = std::min(count, BufferSize - slot.count);
    std::memcpy(slot.buffer.get() + slot.count, bytes, n);
    slot.count += n;
    bytes += n;
    count -= n;
  }
}

bool File::AtEnd() {
  OpenFileSlot* slot = Lookup(handle_);
  if (!slot) RuntimeError(ErrorFileNotOpen, "AtEnd");
  if (slot->writing) return true;
  return slot->pos >= slot->count && !Refill(*slot, "AtEnd");
}

void File::Close() {
  OpenFileSlot* slot = Lookup(handle_);
  handle_ = -1;
  if (slot && !CloseSlot(*slot)) FileFailed(ErrorWriteFailed, "Close");
}

void File::Discard() {
  OpenFileSlot* slot = Lookup(handle_);
  handle_ = -1;
  if (slot) DiscardSlot(*slot);
}

bool SameFile(std::string_view a, std::string_view b) {
  return detail::CurrentMachine().SameFile(a, b);
}

}  // namespace pc
