#include "platform/real/posix_file.h"

#include "platform/real/write_all.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pc {
namespace {

class PosixFile final : public FileImpl {
 public:
  explicit PosixFile(int fd) : fd_(fd) {}
  ~PosixFile() override {
    if (fd_ >= 0) close(fd_);
  }

  // Fills the buffer as far as the file goes.
  long Read(std::uint8_t* buffer, std::size_t count) override {
    std::size_t done = 0;
    while (done < count) {
      ssize_t n = read(fd_, buffer + done, count - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
  }

  bool Write(const std::uint8_t* data, std::size_t count) override {
    return WriteAll(fd_, data, count);
  }

  bool AtEnd() override {
    struct stat info {};
    if (fstat(fd_, &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return lseek(fd_, 0, SEEK_CUR) >= info.st_size;
  }

  bool Close() override {
    const int fd = fd_;
    fd_ = -1;
    return close(fd) == 0;
  }

 private:
  int fd_;
};

// The name as a C string; false when it holds a NUL (it would name
// another file).
bool CName(std::string_view name, std::string& out) {
  if (name.find('\0') != std::string_view::npos) return false;
  out.assign(name);
  return true;
}

}  // namespace

std::unique_ptr<FileImpl> OpenPosixFile(std::string_view name, bool create) {
  std::string path;
  if (!CName(name, path)) return nullptr;
  const int flags = create ? O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC : O_RDONLY | O_CLOEXEC;
  int fd;
  do {
    fd = open(path.c_str(), flags, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<PosixFile>(fd);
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
