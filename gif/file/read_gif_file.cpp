// The whole-file reader's conveniences that touch a file: a Decoder that
// reads the file as it goes, and ReadGif on one. The file is never held
// whole, so a file past a limit is refused having cost the limit's memory,
// not the file's.
#include <fstream>
#include <memory>
#include <stdexcept>

#include "gif/file/gif_file.h"
#include "gif/file/parallel_read.h"

namespace mirpa {
namespace {

// Up to into.size() next bytes of the file; ReadFailed when reading fails
// (a directory, an I/O error), which the stream reports rather than throws.
std::size_t ReadSome(std::ifstream& file, std::span<std::uint8_t> into) {
  file.read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
  return file.bad() ? ReadFailed : static_cast<std::size_t>(file.gcount());
}

// A file's bytes for a Decoder. It is closed when its end is read, or when
// the last copy of the reader (the Decoder's) goes.
struct FileReader {
  std::shared_ptr<std::ifstream> File;
  std::string Path;
  bool Ended = false;

  std::size_t operator()(std::span<std::uint8_t> into) {
    if (Ended) return 0;
    if (!File->is_open()) throw std::runtime_error("cannot open " + Path);
    const std::size_t given = ReadSome(*File, into);
    if (given == ReadFailed) throw std::runtime_error("cannot read " + Path);
    if (given == 0) {
      Ended = true;
      File->close();
    }
    return given;
  }
};

}  // namespace

GifFile ReadGifFile(const std::string& path, ReadOptions options) {
  auto file = std::make_shared<std::ifstream>(path, std::ios::binary);
  if (!file->is_open()) {
    GifFile unread;
    unread.Error = {ErrorKind::Unreadable, "cannot read " + path, 0};
    return unread;
  }
  return ReadGifOnThreads(Decoder(FileReader{std::move(file), path}, options),
                          ReadThreads(options));
}

Decoder OpenGifFile(const std::string& path, ReadOptions options) {
  return Decoder(FileReader{std::make_shared<std::ifstream>(path, std::ios::binary), path},
                 options);
}

}  // namespace mirpa
