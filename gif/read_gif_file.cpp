// The whole-file reader's conveniences that touch a file: the file's bytes
// read whole, then read as a stream; or a Decoder that reads the file as it
// goes.
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

#include "gif/gif_file.h"

namespace mirpa {
namespace {

// A file's bytes for a Decoder. It is closed when its end is read, or when
// the last copy of the reader (the Decoder's) goes.
struct FileReader {
  std::shared_ptr<std::ifstream> File;
  std::string Path;
  bool Ended = false;

  std::size_t operator()(std::span<std::uint8_t> into) {
    if (Ended) return 0;
    if (!File->is_open()) throw std::runtime_error("cannot open " + Path);
    File->read(reinterpret_cast<char*>(into.data()), static_cast<std::streamsize>(into.size()));
    if (File->bad()) throw std::runtime_error("cannot read " + Path);
    const auto given = static_cast<std::size_t>(File->gcount());
    if (given == 0) {
      Ended = true;
      File->close();
    }
    return given;
  }
};

}  // namespace

GifFile ReadGifFile(const std::string& path, ReadOptions options) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    GifFile file;
    file.Error = {ErrorKind::Unreadable, "cannot read " + path, 0};
    return file;
  }
  return ReadGif(bytes, options);
}

Decoder OpenGifFile(const std::string& path, ReadOptions options) {
  return Decoder(FileReader{std::make_shared<std::ifstream>(path, std::ios::binary), path},
                 options);
}

}  // namespace mirpa
