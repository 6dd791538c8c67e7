// Decoding speed against giflib: each picture is encoded once in memory, with
// giflib's encoder (an animation with ours); then our decoder (stream records plus a raster into an
// image buffer) and giflib's DGifSlurp decode the same bytes, runs
// interleaved. Our raster goes either through the public callbacks (one call
// per byte and per pixel) or through the inline form with a memory source
// and a sink into the image. Prints the median time per pixel of each and
// their ratio.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/pictures.h"
#include "bench/runs.h"
#include "bench/writers.h"
#include "gif/decoder.h"
#include "gif/lzw_decode.h"

namespace {

const int Runs = bench::Runs(9);

// --- giflib in memory ---

struct MemoryIn {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<MemoryIn*>(gif->UserData);
  std::size_t n =
      std::min<std::size_t>(in->bytes->size() - in->pos, static_cast<std::size_t>(length));
  std::memcpy(buffer, in->bytes->data() + in->pos, n);
  in->pos += n;
  return static_cast<int>(n);
}

// An animation is written by our encoder, the other pictures by giflib's.
std::vector<std::uint8_t> Encode(const bench::Picture& p) {
  if (p.Frames == 1) return bench::WriteGiflib(p);
  bench::WriteOurs(p, bench::EncodePath::Public);
  return bench::Written;
}

bool DecodeGiflib(const std::vector<std::uint8_t>& bytes, const bench::Picture& p) {
  MemoryIn in{&bytes, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadMemory, &err);
  if (gif == nullptr) return false;
  bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == p.Frames;
  for (int i = 0; ok && i < gif->ImageCount; ++i)
    ok = gif->SavedImages[i].ImageDesc.Width == p.Width &&
         gif->SavedImages[i].ImageDesc.Height == p.Height;
  DGifCloseFile(gif, &err);
  return ok;
}

// --- ours: a memory byte source and a sink that fills the image buffer ---

const std::uint8_t* Source = nullptr;
std::size_t SourceSize = 0;
std::size_t SourcePos = 0;

std::uint8_t ReadMemoryByte() {
  return SourcePos < SourceSize ? Source[SourcePos++] : 0;
}

std::vector<std::uint8_t> Image;
std::uint8_t* ImageNext = nullptr;
std::uint8_t* ImageEnd = nullptr;

// Rows top to bottom, one after the other: the pictures are not interlaced.
void StorePixel(std::uint16_t pixel) {
  if (ImageNext != ImageEnd) *ImageNext++ = static_cast<std::uint8_t>(pixel);
}

// The public form, the inline form, and the inline form with every table
// taken one way only (which measures what each way costs alone).
enum class Path { Public, Inline, CopyOnly, PlaceOnly, FollowOnly };
constexpr const char* PathName(Path path) {
  switch (path) {
    case Path::Public:
      return "public";
    case Path::Inline:
      return "inline";
    case Path::CopyOnly:
      return "inline-copy-only";
    case Path::PlaceOnly:
      return "inline-place-only";
    case Path::FollowOnly:
      return "inline-follow-only";
  }
  return "";
}

template <int Way>
struct OneWay : mirpa::lzw::NoHooks {
  static constexpr int OnlyWay = Way;
};

// The inline form: the rest of the file as the memory source, the image's
// place in the buffer as the sink; the records around the raster read
// through the callback, which follows the memory source's position.
template <class Hooks = mirpa::lzw::NoHooks>
std::int16_t DecodeRasterInline() {
  mirpa::MemorySource source{{Source + SourcePos, SourceSize - SourcePos}};
  const std::size_t image = std::size_t{mirpa::GifInfo.ImageWidth} * mirpa::GifInfo.ImageHeight;
  mirpa::SpanSink sink;
  sink.Pixels = {ImageNext, std::min(image, static_cast<std::size_t>(ImageEnd - ImageNext))};
  const std::int16_t result = mirpa::DecodeRaster<Hooks>(source, sink);
  SourcePos += source.Pos;
  ImageNext += std::min(sink.Count, static_cast<std::size_t>(ImageEnd - ImageNext));
  return result;
}

bool DecodeOurs(const std::vector<std::uint8_t>& bytes, Path path) {
  Source = bytes.data();
  SourceSize = bytes.size();
  SourcePos = 0;
  ImageNext = Image.data();
  ImageEnd = Image.data() + Image.size();
  mirpa::GifReadByte = ReadMemoryByte;
  mirpa::GifPutPixel = StorePixel;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  while (SourcePos < SourceSize) {
    std::uint8_t block = ReadMemoryByte();
    if (block == ',') {
      mirpa::ReadImageDescriptor();
      mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
      if (mirpa::HasLocalMap) mirpa::ReadColorMap();
      const std::int16_t result =
          path == Path::Public      ? mirpa::DecodeRaster()
          : path == Path::Inline    ? DecodeRasterInline()
          : path == Path::CopyOnly  ? DecodeRasterInline<OneWay<mirpa::lzw::CopyWay>>()
          : path == Path::PlaceOnly ? DecodeRasterInline<OneWay<mirpa::lzw::PlaceWay>>()
                                    : DecodeRasterInline<OneWay<mirpa::lzw::FollowWay>>();
      if (result != 0) return false;
    } else if (block == '!') {
      mirpa::SkipExtension();
    } else if (block == ';') {
      break;
    }
  }
  return ImageNext == ImageEnd;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

template <typename F>
double NanosPerPixel(F&& run, std::size_t pixels) {
  auto start = std::chrono::steady_clock::now();
  bool ok = run();
  auto end = std::chrono::steady_clock::now();
  if (!ok) {
    std::fprintf(stderr, "decode failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::nano>(end - start).count() /
         static_cast<double>(pixels);
}

}  // namespace

int main() {
  for (const bench::Picture& p : bench::AllPictures()) {
    std::vector<std::uint8_t> file = Encode(p);
    // Held in a buffer of its own size: where the file lies against the
    // image buffer moves the inline lines by up to a tenth (stores and loads
    // 4 KiB apart alias), and a grown vector's spare room left that to chance.
    file.shrink_to_fit();
    std::size_t pixels = p.Pixels.size();
    Image.assign(pixels, 0);

    // Both decoders must agree with the picture before they are timed.
    const Path paths[] = {Path::Public, Path::Inline, Path::CopyOnly, Path::PlaceOnly,
                          Path::FollowOnly};
    for (Path path : paths) {
      std::fill(Image.begin(), Image.end(), 0);
      if (!DecodeOurs(file, path) || Image != p.Pixels || !DecodeGiflib(file, p)) {
        std::fprintf(stderr, "decode %s %s: wrong result\n", p.Name.c_str(), PathName(path));
        return 1;
      }
    }

    for (Path path : paths) {
      std::vector<double> ours, giflib;
      for (int r = 0; r < Runs; ++r) {
        ours.push_back(NanosPerPixel([&] { return DecodeOurs(file, path); }, pixels));
        giflib.push_back(NanosPerPixel([&] { return DecodeGiflib(file, p); }, pixels));
      }
      double o = Median(ours), g = Median(giflib);
      std::printf("decode %s %s ours=%.2f ns/px giflib=%.2f ns/px ratio=%.2f\n", p.Name.c_str(),
                  PathName(path), o, g, o / g);
    }
  }
  return 0;
}
