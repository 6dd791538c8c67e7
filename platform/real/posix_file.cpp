#include "platform/real/posix_file.h"

#include "platform/real/write_all.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/real/stop_signals.h"

namespace pc {
namespace {

// Waits until fd can be read (or has ended); false when a stop signal came
// first. beforeWait is called when the bytes are not there at once. Other
// signals' wakes are taken here: what they noted waits for the machine's
// next wait.
bool WaitReadableUnlessStopped(int fd, const std::function<void()>& beforeWait) {
  for (int timeout = 0;; timeout = -1) {
    pollfd fds[2] = {{fd, POLLIN, 0}, {stopsignals::WakeFd(), POLLIN, 0}};
    const int ready = poll(fds, 2, timeout);
    if (ready == 0 && beforeWait) beforeWait();
    if (stopsignals::Pending() != 0) return false;
    if (ready < 0 && errno != EINTR) return true;  // the read reports what is wrong
    if (ready > 0 && fds[0].revents != 0) return true;
    if (ready > 0 && fds[1].revents != 0) stopsignals::DrainWake();
  }
}

class PosixFile final : public FileImpl {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  // A pipe, a terminal or a device, opened without blocking: its reads wait
  // for their bytes in poll, so that a stop signal ends them.
  PosixFile(int fd, std::function<void()> beforeWait)
      : fd_(fd), waits_(true), beforeWait_(std::move(beforeWait)) {}
  // A created file written under a temporary name until Close renames it.
  PosixFile(int fd, std::string temporary, std::string target)
      : fd_(fd), temporary_(std::move(temporary)), target_(std::move(target)) {
    stopsignals::SetTemporaryFile(temporary_.c_str());
  }
  ~PosixFile() override {
    if (fd_ >= 0) Discard();
  }

  // Fills the buffer as far as the file goes; from a stream, takes what has
  // arrived once a byte is there. A stop signal while it waits for bytes
  // makes it fail: the program then ends as stopped.
  long Read(std::uint8_t* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count && !(waits_ && done > 0)) {
      // A pipe read without blocking ends at once while it has no writer:
      // poll waits for the first one.
      if (waits_ && !WaitReadableUnlessStopped(fd_, beforeWait_)) return -1;
      ssize_t n = read(fd_, buffer + done, count - done);
      if (n < 0 && (errno == EINTR || errno == EAGAIN) && stopsignals::Pending() == 0) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  // A stop signal ends a write that waits for a pipe's reader.
  bool Write(const std::uint8_t* data, std::size_t count) override {
    return WriteAll(fd_, data, count, [] { return stopsignals::Pending() != 0; });
  }

  bool Streams() const override { return waits_; }

  bool AtEnd() override {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return lseek(fd_, 0, SEEK_CUR) >= info.st_size;
  }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    bool ok = close(fd) == 0;
    if (temporary_.empty()) return ok;
    ok = ok && rename(temporary_.c_str(), target_.c_str()) == 0;
    if (!ok) unlink(temporary_.c_str());
    Forget();
    return ok;
  }

  void Discard() override {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
    if (temporary_.empty()) return;
    unlink(temporary_.c_str());
    Forget();
  }

 private:
  void Forget() {
    temporary_.clear();
    stopsignals::SetTemporaryFile(nullptr);
  }

  int fd_;
  bool waits_ = false;
  std::function<void()> beforeWait_;
  std::string temporary_;  // "" when the file is written under its own name
  std::string target_;
};

// The name as a C string; false when it holds a NUL (it would name
// another file).
bool CName(std::string_view name, std::string& out) {
  if (name.find('\0') != std::string_view::npos) return false;
  out.assign(name);
  return true;
}

// An open that a signal interrupts is tried again, unless the signal asks
// the program to stop. (A stop that comes in the instant before a blocking
// open starts is not seen by it; a second one ends the program at once.)
int OpenRetrying(const char* path, int flags) {
  int fd;
  do {
    fd = open(path, flags, 0644);
  } while (fd < 0 && errno == EINTR && stopsignals::Pending() == 0);
  return fd;
}

// Opened without blocking, so that a pipe with no writer yet does not hold
// the open; its reads wait for the writer instead, where a stop is seen.
std::unique_ptr<FileImpl> OpenForReading(const std::string& path,
                                         std::function<void()> beforeWait) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  if (!S_ISREG(info.st_mode)) return std::make_unique<PosixFile>(fd, std::move(beforeWait));
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return std::make_unique<PosixFile>(fd);
}

// The file a name leads to: a symbolic link's target, so that the new file
// replaces what the link points to and the link stays.
std::string ReplacedFile(const std::string& path) {
  struct stat link {};
  if (lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return path;  // a dangling link: the link itself is replaced
  std::string target = real;
  std::free(real);
  return target;
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0644 & ~mask;
}

// A created file is written to a temporary file of its own (made as
// mkstemp does: a fresh name, created exclusively) in the folder of the file
// it replaces, and renamed over it at Close, so an old file of the name is
// lost only to a finished new one.
std::unique_ptr<FileImpl> CreateReplacing(const std::string& path) {
  const std::string target = ReplacedFile(path);
  struct stat info {};
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return nullptr;
  if (exists && !S_ISREG(info.st_mode)) {
    // A device or a pipe holds nothing to lose and cannot be renamed over.
    const int fd = OpenRetrying(target.c_str(), O_WRONLY | O_CLOEXEC);
    return fd < 0 ? nullptr : std::make_unique<PosixFile>(fd);
  }
  // A file the user may not write is not replaced either.
  if (exists && access(target.c_str(), W_OK) != 0) return nullptr;
  const auto slash = target.find_last_of('/');
  const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
  constexpr std::size_t LongestBase = 200;  // room for the suffix within a name's limit
  std::string temporary = FolderOfFile(target) + "/." + base.substr(0, LongestBase) + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return nullptr;
  fchmod(fd, exists ? (info.st_mode & 07777) : NewFileMode());
  return std::make_unique<PosixFile>(fd, std::move(temporary), target);
}

}  // namespace

std::string FolderOfFile(std::string_view path) {
  const auto slash = path.find_last_of('/');
  if (slash == std::string_view::npos) return ".";
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::unique_ptr<FileImpl> OpenPosixFile(std::string_view name, bool create,
                                        std::function<void()> beforeWait) {
  std::string path;
  if (!CName(name, path) || path.empty()) return nullptr;
  return create ? CreateReplacing(path) : OpenForReading(path, std::move(beforeWait));
}

std::unique_ptr<FileImpl> OpenPosixStandardStream(bool output, std::function<void()> beforeWait) {
  const int stream = output ? STDOUT_FILENO : STDIN_FILENO;
  if (isatty(stream) == 1) return nullptr;
  const int fd = fcntl(stream, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (output || (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)))
    return std::make_unique<PosixFile>(fd);
  // Left blocking, as the shell shares it: its reads wait in poll first.
  return std::make_unique<PosixFile>(fd, std::move(beforeWait));
}

bool SamePosixFile(std::string_view a, std::string_view b) {
  std::string pathA, pathB;
  if (!CName(a, pathA) || !CName(b, pathB)) return false;
  struct stat infoA {
  }, infoB{};
  if (stat(pathA.c_str(), &infoA) != 0 || stat(pathB.c_str(), &infoB) != 0) return false;
  return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
}

}  // namespace pc
