// The whole-file reader's conveniences that touch a file: the file's bytes
// read whole, then read as a stream; or a Decoder that reads the file as it
// goes.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "gif/file/gif_file.h"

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
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes;
  bool readable = in.is_open();
  // A regular file is read in one piece of its size and a byte more, whose
  // short read shows the end; anything else (a pipe, a file that grew) in
  // pieces that double. Each piece is resized down to what came.
  constexpr std::size_t SmallestPiece = 64 * 1024;
  std::error_code sizeUnknown;
  const std::uintmax_t size = std::filesystem::file_size(path, sizeUnknown);
  std::size_t piece = sizeUnknown ? SmallestPiece : static_cast<std::size_t>(size) + 1;
  for (bool more = readable; more;) {
    const std::size_t at = bytes.size();
    bytes.resize(at + piece);
    const std::size_t given = ReadSome(in, std::span(bytes).subspan(at));
    readable = given != ReadFailed;
    bytes.resize(at + (readable ? given : 0));
    more = readable && given == piece;
    piece = std::max(bytes.size(), SmallestPiece);
  }
  if (!readable) {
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
