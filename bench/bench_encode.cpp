// Encoding speed and output size against giflib on the benchmark pictures.
// Each run writes a whole file into memory, frame by frame (bench/writers.h):
// ours through the record writers and either the public raster calls or the
// inline ones, or through a GifWriter made for each file; giflib through EGifOpen with a memory
// writer, EGifPutLine per row and EGifCloseFile. Runs alternate, and the medians are compared.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench/pictures.h"
#include "bench/runs.h"
#include "bench/writers.h"

namespace {

using bench::EncodePath;

// giflib reads our file back to the same frames, or the numbers mean nothing.
bool DecodesBack(const std::vector<std::uint8_t>& file, const bench::Picture& p) {
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos;
  } reader{&file, 0};
  auto read = [](GifFileType* gif, GifByteType* buf, int len) -> int {
    auto* r = static_cast<Reader*>(gif->UserData);
    const std::size_t n = std::min(r->bytes->size() - r->pos, static_cast<std::size_t>(len));
    std::memcpy(buf, r->bytes->data() + r->pos, n);
    r->pos += n;
    return static_cast<int>(n);
  };
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, read, &err);
  if (gif == nullptr) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == p.Frames;
  for (int f = 0; ok && f < p.Frames; ++f) {
    const SavedImage& image = gif->SavedImages[f];
    const auto frame = p.Frame(f);
    ok = image.ImageDesc.Width == p.Width && image.ImageDesc.Height == p.Height &&
         std::equal(frame.begin(), frame.end(), image.RasterBits);
  }
  DGifCloseFile(gif, &err);
  return ok;
}

template <typename F>
double TimeNs(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  const auto stop = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(stop - start).count();
}

// Sorts its own copy. An odd count gives a true middle, v[10] of 21 runs; v must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main() {
  const int runs = bench::Runs(21);
  for (const bench::Picture& p : bench::AllPictures()) {
    const std::size_t reserve = p.Pixels.size() * 2 + 4096;
    bench::Written.reserve(reserve);
    bench::WriteOurs(p, EncodePath::Public);  // warm-up, and the output to check
    if (!DecodesBack(bench::Written, p)) {
      std::fprintf(stderr, "encode %s: our output does not decode back\n", p.Name.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> publicOutput = bench::Written;
    bench::WriteOurs(p, EncodePath::Inline);
    if (bench::Written != publicOutput) {
      std::fprintf(stderr, "encode %s: the two paths wrote different bytes\n", p.Name.c_str());
      return 1;
    }
    const bench::WriterInput writerInput = bench::MakeWriterInput(p);
    bench::WriteWithWriter(writerInput);
    // The same rasters; only the image descriptors' unused bits differ.
    if (!DecodesBack(bench::Written, p) || bench::Written.size() != publicOutput.size()) {
      std::fprintf(stderr, "encode %s: the writer's output differs\n", p.Name.c_str());
      return 1;
    }
    const std::vector<std::uint8_t> giflibOutput = bench::WriteGiflib(p, reserve);
    if (!DecodesBack(giflibOutput, p)) {
      std::fprintf(stderr, "encode %s: giflib's output does not decode back\n", p.Name.c_str());
      return 1;
    }

    const double pixels = static_cast<double>(p.Pixels.size());
    for (EncodePath path : {EncodePath::Public, EncodePath::Inline, EncodePath::Writer}) {
      std::vector<double> ours, theirs;
      for (int r = 0; r < runs; ++r) {
        ours.push_back(TimeNs([&] {
          if (path == EncodePath::Writer)
            bench::WriteWithWriter(writerInput);
          else
            bench::WriteOurs(p, path);
        }));
        theirs.push_back(TimeNs([&] { bench::WriteGiflib(p, reserve); }));
      }
      const double oursNs = Median(ours) / pixels, giflibNs = Median(theirs) / pixels;
      std::printf("encode %s %s ours=%.2f ns/px giflib=%.2f ns/px ratio=%.2f\n", p.Name.c_str(),
                  bench::EncodePathName(path), oursNs, giflibNs, oursNs / giflibNs);
    }
    std::printf("size %s ours=%zu bytes giflib=%zu bytes\n", p.Name.c_str(), publicOutput.size(),
                giflibOutput.size());
  }
  return 0;
}
