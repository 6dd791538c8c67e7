// The whole-file reader's one convenience that touches a file: the file's
// bytes read whole, then read as a stream.
#include <fstream>
#include <iterator>

#include "gif/gif_file.h"

namespace mirpa {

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

}  // namespace mirpa
