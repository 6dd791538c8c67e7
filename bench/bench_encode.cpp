// Encoding speed and output size against giflib on the benchmark pictures.
// Each run writes a whole file into memory: ours through the record writers
// and either the public raster calls (EncodePixel per pixel, GifWriteByte per
// byte) or the inline ones (EncodePixels per row into a vector sink, as the
// converter does); giflib through EGifOpen with a memory writer, EGifPutLine
// per row and EGifCloseFile. Runs alternate, and the medians are compared.
#include <gif_lib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "bench/pictures.h"
#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/lzw_encode.h"

namespace {

// Shared by both raster paths: CollectByte appends here and the inline sink is built over it.
// EncodeOurs clears it first, so it holds only the latest file and a caller that needs an older
// one must copy it.
std::vector<std::uint8_t> Output;

void CollectByte(std::uint8_t b) {
  Output.push_back(b);
}

// giflib takes a return value other than length as a failed write, so the full count goes back.
int CollectBlock(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// Spreads the greys evenly over 0 to 255: with 4 bits, entry 1 gets 1 * 255 / 15 = 17 and entry 15
// gets 255. bits must be at least 1, or the divisor is zero.
void SetGreyMap(int bits) {
  const int colors = 1 << bits;
  for (int i = 0; i < colors; ++i) {
    const auto v = static_cast<std::uint8_t>(i * 255 / (colors - 1));
    mirpa::MapRed[i] = mirpa::MapGreen[i] = mirpa::MapBlue[i] = v;
  }
}

enum class Path { Public, Inline };
constexpr const char* PathName(Path path) {
  return path == Path::Public ? "public" : "inline";
}

void EncodeOurs(const bench::Picture& p, Path path) {
  Output.clear();
  tolve::GifWriteByte = CollectByte;
  const auto w = static_cast<std::uint16_t>(p.Width), h = static_cast<std::uint16_t>(p.Height);
  const auto bits = static_cast<std::uint16_t>(p.Bits);
  mirpa::GifSignature = "GIF87a";
  tolve::WriteSignature();
  tolve::WriteScreenDescriptor(w, h, 0, bits, bits, true);
  // WriteColorMap takes no arguments, so the active map, its depth, its colour count and the greys
  // are set before the call.
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = bits;
  mirpa::GifInfo.GlobalColors = static_cast<std::uint16_t>(1u << bits);
  SetGreyMap(p.Bits);
  tolve::WriteColorMap();
  tolve::GifWriteByte(',');
  tolve::WriteImageDescriptor(0, 0, w, h, bits, false, false);
  if (path == Path::Public) {
    for (std::uint8_t px : p.Pixels) tolve::EncodePixel(px);
    tolve::FinishRaster();
  } else {
    // The sink shares Output with CollectByte, so raster bytes land right behind the descriptor.
    // FinishRaster must come before the ';' or the end of the raster would follow the trailer.
    tolve::VectorSink sink{Output};
    const std::span<const std::uint8_t> pixels(p.Pixels);
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.Height); ++y)
      tolve::EncodePixels(
          pixels.subspan(y * static_cast<std::size_t>(p.Width), static_cast<std::size_t>(p.Width)),
          sink);
    tolve::FinishRaster(sink);
  }
  tolve::GifWriteByte(';');
}

// The vector is new on each call, while Output keeps its capacity through clear(); reserving up
// front spares giflib's side the cost of regrowing.
std::vector<std::uint8_t> EncodeGiflib(const bench::Picture& p, std::size_t reserve) {
  std::vector<std::uint8_t> out;
  out.reserve(reserve);
  int err = 0;
  GifFileType* gif = EGifOpen(&out, CollectBlock, &err);
  if (gif == nullptr) std::abort();
  EGifSetGifVersion(gif, false);
  const int colors = 1 << p.Bits;
  ColorMapObject* map = GifMakeMapObject(colors, nullptr);
  for (int i = 0; i < colors; ++i) {
    const auto v = static_cast<GifByteType>(i * 255 / (colors - 1));
    map->Colors[i] = {v, v, v};
  }
  EGifPutScreenDesc(gif, p.Width, p.Height, p.Bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, p.Width, p.Height, false, nullptr);
  // EGifPutLine wants a writable row, so each one is copied out of the const picture; that copy
  // counts in giflib's time.
  std::vector<GifPixelType> line(static_cast<std::size_t>(p.Width));
  for (int y = 0; y < p.Height; ++y) {
    std::memcpy(line.data(), p.Pixels.data() + static_cast<std::size_t>(y) * p.Width, line.size());
    EGifPutLine(gif, line.data(), p.Width);
  }
  // Closing writes the trailer, so out is complete only after this call. The map is still ours to
  // free, as giflib made its own copy.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// giflib reads our file back to the same pixels, or the numbers mean nothing.
bool DecodesBack(const std::vector<std::uint8_t>& file, const bench::Picture& p) {
  struct Reader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t pos;
  } reader{&file, 0};
  // Without captures the lambda converts to giflib's plain function pointer; its position travels
  // through UserData. At the end of the bytes it returns a short count or 0.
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
  // The order matters: SavedImages[0] is touched only after the slurp succeeded and found one
  // image, and the comparison ends before DGifCloseFile frees the raster.
  const bool ok = DGifSlurp(gif) == GIF_OK && gif->ImageCount == 1 &&
                  std::equal(p.Pixels.begin(), p.Pixels.end(), gif->SavedImages[0].RasterBits);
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
  constexpr int Runs = 21;
  for (const bench::Picture& p : bench::AllPictures()) {
    // A pixel costs at most one 12-bit code, 1.5 bytes, so two bytes a pixel plus slack keeps
    // reallocation out of the timings.
    const std::size_t reserve = p.Pixels.size() * 2 + 4096;
    Output.reserve(reserve);
    EncodeOurs(p, Path::Public);  // warm-up, and the output to check
    if (!DecodesBack(Output, p)) {
      std::fprintf(stderr, "encode %s: our output does not decode back\n", p.Name.c_str());
      return 1;
    }
    // Copied because the next EncodeOurs clears Output. Only this version was decoded; equal bytes
    // extend that check to the inline path.
    const std::vector<std::uint8_t> publicOutput = Output;
    EncodeOurs(p, Path::Inline);
    if (Output != publicOutput) {
      std::fprintf(stderr, "encode %s: the two paths wrote different bytes\n", p.Name.c_str());
      return 1;
    }
    const std::size_t ourSize = Output.size();
    const std::size_t giflibSize = EncodeGiflib(p, reserve).size();

    const double pixels = static_cast<double>(p.Pixels.size());
    for (Path path : {Path::Public, Path::Inline}) {
      std::vector<double> ours, theirs;
      // Alternating lets a slow spell of the machine fall on both sides rather than on one.
      for (int r = 0; r < Runs; ++r) {
        ours.push_back(TimeNs([&] { EncodeOurs(p, path); }));
        theirs.push_back(TimeNs([&] { EncodeGiflib(p, reserve); }));
      }
      // A ratio below 1 means ours is faster: 6 ns against 8 ns prints 0.75.
      const double oursNs = Median(ours) / pixels, giflibNs = Median(theirs) / pixels;
      std::printf("encode %s %s ours=%.2f ns/px giflib=%.2f ns/px ratio=%.2f\n", p.Name.c_str(),
                  PathName(path), oursNs, giflibNs, oursNs / giflibNs);
    }
    std::printf("size %s ours=%zu bytes giflib=%zu bytes\n", p.Name.c_str(), ourSize, giflibSize);
  }
  return 0;
}
