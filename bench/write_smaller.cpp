// Reads a GIF file and writes it with WriteOptions::Optimize, for
// bench/write.sh: write_smaller IN OUT. Exit status 1 when the file cannot
// be read whole or written.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: write_smaller IN OUT\n");
    return 2;
  }
  const mirpa::GifFile file = mirpa::ReadGifFile(argv[1]);
  if (file.Error) {
    std::fprintf(stderr, "write_smaller: %s: %s\n", argv[1], file.Error.Message.c_str());
    return 1;
  }
  const tolve::WriteResult written = tolve::WriteGif(file, tolve::WriteOptions{.Optimize = true});
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(written.Bytes.data()),
            static_cast<std::streamsize>(written.Bytes.size()));
  if (!written || !out) {
    std::fprintf(stderr, "write_smaller: %s: not written whole\n", argv[2]);
    return 1;
  }
  return 0;
}
