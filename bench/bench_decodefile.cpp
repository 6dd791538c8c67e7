// Whole-file decoding against giflib and stb_image: a photo and an animation
// of 40 frames, written by our writer. ReadGif (indices of every frame)
// against giflib's DGifSlurp; composed RGBA frames against stb_image's
// stbi_load_gif_from_memory, four ways: frame by frame (Decoder and
// Composer, one canvas, each frame's read as it is shown), which is what a
// viewer or a converter pays; the same from a reader ("-streamed", the bytes
// handed over from memory as a file would give them); and every canvas kept,
// which is what stb_image's one call gives, by ReadGif and ComposeAll
// ("-kept", every frame's indices held too, a vector a canvas) and in one
// call by ComposeGif ("-onecall", the canvases in large blocks). stb_image
// has no call for a frame at a time, so all four lines take its one call. Each side is timed
// several times, runs interleaved; the line gives the fastest run of each, per frame pixel, as the
// least disturbed by other work on the machine. All on one thread, but for the animation's lines of
// ReadGif on 1, 2, 4 and 8 threads against DGifSlurp (whose time the threads do not change), and
// ReadGif with the threads it picks itself against one thread ("threads=default", peer "one"), on
// small frames, on 100,000 frames of a pixel and on the large animation.
#include <gif_lib.h>
#include <stb_image.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/pictures.h"
#include "bench/runs.h"
#include "gif/gif_file.h"
#include "gif/gif_writer.h"

namespace {

const int Runs = bench::Runs(15);

mirpa::Palette GreyRamp() {
  mirpa::Palette map(256);
  for (int i = 0; i < 256; ++i)
    map[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                        static_cast<std::uint8_t>(255 - i / 2),
                                        static_cast<std::uint8_t>(i / 3)};
  return map;
}

mirpa::Frame FullFrame(int width, int height, std::vector<std::uint8_t> pixels) {
  mirpa::Frame frame;
  frame.Width = static_cast<std::uint16_t>(width);
  frame.Height = static_cast<std::uint16_t>(height);
  frame.Indices = std::move(pixels);
  return frame;
}

std::vector<std::uint8_t> PhotoFile() {
  const bench::Picture p = bench::PhotoPicture();
  mirpa::GifFile gif;
  gif.Screen = {static_cast<std::uint16_t>(p.Width), static_cast<std::uint16_t>(p.Height), 0, 8,
                GreyRamp()};
  gif.Frames.push_back(FullFrame(p.Width, p.Height, p.Pixels));
  return tolve::WriteGif(gif).Bytes;
}

// 40 frames of 640x480: a smooth field that drifts, each frame after the
// first leaving the pixels that did not change transparent, as optimised
// animations do.
std::vector<std::uint8_t> AnimationFile() {
  constexpr int W = 640, H = 480, Frames = 40;
  constexpr std::uint8_t Unchanged = 255;
  mirpa::GifFile gif;
  gif.Screen = {W, H, 0, 8, GreyRamp()};
  gif.LoopCount = 0;
  std::vector<std::uint8_t> previous;
  for (int f = 0; f < Frames; ++f) {
    std::vector<std::uint8_t> shown(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
      for (int x = 0; x < W; ++x) {
        const double v = 127 + 60 * std::sin((x + 4 * f) / 57.0) * std::cos(y / 41.0) +
                         50 * std::sin((x - y + 9 * f) / 90.0);
        shown[static_cast<std::size_t>(y) * W + x] =
            static_cast<std::uint8_t>(std::clamp(v, 0.0, 254.0)) & 0xFC;
      }
    mirpa::Frame frame = FullFrame(W, H, shown);
    frame.Control = mirpa::FrameControl{4, 1, false, std::nullopt};
    if (f > 0) {
      frame.Control->Transparent = Unchanged;
      for (std::size_t i = 0; i < shown.size(); ++i)
        if (shown[i] == previous[i]) frame.Indices[i] = Unchanged;
    }
    gif.Frames.push_back(std::move(frame));
    previous = std::move(shown);
  }
  return tolve::WriteGif(gif).Bytes;
}

// An animation of small frames: the 100 frames of 96x64 of pictures.h, one
// after another on their screen.
std::vector<std::uint8_t> SmallFramesFile() {
  const bench::Picture p = bench::AnimationPicture();
  mirpa::GifFile gif;
  gif.Screen = {static_cast<std::uint16_t>(p.Width), static_cast<std::uint16_t>(p.Height), 0, 8,
                GreyRamp()};
  const std::size_t size = static_cast<std::size_t>(p.Width) * p.Height;
  for (int f = 0; f < p.Frames; ++f) {
    const auto from = p.Pixels.begin() + static_cast<std::ptrdiff_t>(f * size);
    gif.Frames.push_back(
        FullFrame(p.Width, p.Height, {from, from + static_cast<std::ptrdiff_t>(size)}));
  }
  return tolve::WriteGif(gif).Bytes;
}

// 100,000 frames of one pixel each: what a frame costs beyond its pixels
// (10,000 in a quick run, which a sanitizer build would spend seconds on).
const std::uint32_t TinyFrames = bench::QuickRun() ? 10000 : 100000;

std::vector<std::uint8_t> TinyFramesFile() {
  mirpa::GifFile gif;
  gif.Screen = {1, 1, 0, 8, GreyRamp()};
  gif.Frames.assign(TinyFrames, FullFrame(1, 1, {7}));
  return tolve::WriteGif(gif).Bytes;
}

struct MemoryIn {
  const std::vector<std::uint8_t>* Bytes;
  std::size_t Pos;
};

int ReadMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* in = static_cast<MemoryIn*>(gif->UserData);
  const std::size_t n =
      std::min<std::size_t>(in->Bytes->size() - in->Pos, static_cast<std::size_t>(length));
  std::memcpy(buffer, in->Bytes->data() + in->Pos, n);
  in->Pos += n;
  return static_cast<int>(n);
}

// Frame pixels giflib read, or 0 when it failed.
std::size_t DecodeGiflib(const std::vector<std::uint8_t>& bytes) {
  MemoryIn in{&bytes, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&in, ReadMemory, &err);
  if (gif == nullptr) return 0;
  std::size_t pixels = 0;
  if (DGifSlurp(gif) == GIF_OK)
    for (int i = 0; i < gif->ImageCount; ++i)
      pixels += static_cast<std::size_t>(gif->SavedImages[i].ImageDesc.Width) *
                static_cast<std::size_t>(gif->SavedImages[i].ImageDesc.Height);
  DGifCloseFile(gif, &err);
  return pixels;
}

mirpa::ReadOptions OnThreads(unsigned threads) {
  mirpa::ReadOptions options;
  options.Threads = threads;
  return options;
}

std::size_t DecodeOurs(const std::vector<std::uint8_t>& bytes, unsigned threads = 1) {
  mirpa::ReadOptions options = OnThreads(threads);
  options.Budget.Frames = TinyFrames;
  const mirpa::GifFile gif = mirpa::ReadGif(bytes, options);
  std::size_t pixels = 0;
  if (!gif.Error)
    for (const mirpa::Frame& frame : gif.Frames) pixels += frame.Indices.size();
  return pixels;
}

// Composed frames, the sum of the canvases' middle bytes as a check. Frame
// by frame: each canvas is looked at while it is the one shown.
std::size_t ComposeFrameByFrame(mirpa::Decoder decoder, unsigned* check) {
  if (!decoder.Open()) return 0;
  mirpa::Composer composer(decoder.Screen());
  mirpa::Frame frame;
  std::size_t pixels = 0;
  *check = 0;
  while (decoder.NextFrame(frame)) {
    const auto canvas = composer.Draw(frame);
    *check += canvas[canvas.size() / 2];
    pixels += canvas.size() / 4;
  }
  return decoder.Error() ? 0 : pixels;
}

std::size_t ComposeFrameByFrame(const std::vector<std::uint8_t>& bytes, unsigned* check) {
  return ComposeFrameByFrame(mirpa::Decoder(bytes), check);
}

// The same from a reader, which hands the bytes over as a file would.
std::size_t ComposeStreamed(const std::vector<std::uint8_t>& bytes, unsigned* check) {
  std::size_t given = 0;
  return ComposeFrameByFrame(mirpa::Decoder([&](std::span<std::uint8_t> into) {
                               const std::size_t n = std::min(into.size(), bytes.size() - given);
                               std::memcpy(into.data(), bytes.data() + given, n);
                               given += n;
                               return n;
                             }),
                             check);
}

// Every canvas kept, as stb_image keeps them.
std::size_t ComposeAllKept(const std::vector<std::uint8_t>& bytes, unsigned* check) {
  const mirpa::GifFile gif = mirpa::ReadGif(bytes, OnThreads(1));
  if (gif.Error) return 0;
  const auto canvases = mirpa::ComposeAll(gif);
  *check = 0;
  for (const auto& canvas : canvases) *check += canvas[canvas.size() / 2];
  return canvases.size() * gif.Screen.Width * gif.Screen.Height;
}

// Every canvas kept, in one call.
std::size_t ComposeOneCall(const std::vector<std::uint8_t>& bytes, unsigned* check) {
  const mirpa::ComposedGif gif = mirpa::ComposeGif(bytes, OnThreads(1));
  if (gif.Error) return 0;
  *check = 0;
  for (std::size_t f = 0; f < gif.Frames(); ++f) {
    const auto canvas = gif.Canvas(f);
    *check += canvas[canvas.size() / 2];
  }
  return gif.Frames() * gif.Screen.Width * gif.Screen.Height;
}

std::size_t ComposeStb(const std::vector<std::uint8_t>& bytes, unsigned* check) {
  int* delays = nullptr;
  int width = 0, height = 0, frames = 0, channels = 0;
  stbi_uc* rgba = stbi_load_gif_from_memory(bytes.data(), static_cast<int>(bytes.size()), &delays,
                                            &width, &height, &frames, &channels, 4);
  if (rgba == nullptr) return 0;
  const std::size_t canvas = static_cast<std::size_t>(width) * height * 4;
  *check = 0;
  for (int f = 0; f < frames; ++f)
    *check += rgba[static_cast<std::size_t>(f) * canvas + canvas / 2];
  stbi_image_free(rgba);
  stbi_image_free(delays);
  return static_cast<std::size_t>(frames) * width * height;
}

template <typename F>
double NanosPerPixel(F&& run) {
  const auto start = std::chrono::steady_clock::now();
  const std::size_t pixels = run();
  const auto end = std::chrono::steady_clock::now();
  if (pixels == 0) {
    std::fprintf(stderr, "decodefile: a decode failed\n");
    std::exit(1);
  }
  return std::chrono::duration<double, std::nano>(end - start).count() /
         static_cast<double>(pixels);
}

void Compare(const std::string& name, const char* peer, auto&& ours, auto&& theirs) {
  double o = INFINITY, t = INFINITY;
  for (int r = 0; r < Runs; ++r) {
    o = std::min(o, NanosPerPixel(ours));
    t = std::min(t, NanosPerPixel(theirs));
  }
  std::printf("decodefile %s ours=%.2f ns/px %s=%.2f ns/px ratio=%.2f\n", name.c_str(), o, peer, t,
              o / t);
}

}  // namespace

int main() {
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files = {
      {"photo1024x768", PhotoFile()}, {"anim640x480x40", AnimationFile()}};
  for (const auto& [name, bytes] : files) {
    // Both sides must read the same frames before they are timed.
    unsigned frameCheck = 0, keptCheck = 0, streamedCheck = 0, stbCheck = 0;
    const std::size_t composed = ComposeStb(bytes, &stbCheck);
    if (DecodeOurs(bytes) != DecodeGiflib(bytes) ||
        ComposeFrameByFrame(bytes, &frameCheck) != composed ||
        ComposeAllKept(bytes, &keptCheck) != composed ||
        ComposeStreamed(bytes, &streamedCheck) != composed || frameCheck != stbCheck ||
        keptCheck != stbCheck || streamedCheck != stbCheck) {
      std::fprintf(stderr, "decodefile %s: the decoders disagree\n", name.c_str());
      return 1;
    }
    Compare(
        name, "giflib", [&] { return DecodeOurs(bytes); }, [&] { return DecodeGiflib(bytes); });
    unsigned check = 0;
    Compare(
        name, "stb", [&] { return ComposeFrameByFrame(bytes, &check); },
        [&] { return ComposeStb(bytes, &check); });
    Compare(
        name + "-streamed", "stb", [&] { return ComposeStreamed(bytes, &check); },
        [&] { return ComposeStb(bytes, &check); });
    Compare(
        name + "-kept", "stb", [&] { return ComposeAllKept(bytes, &check); },
        [&] { return ComposeStb(bytes, &check); });
    if (name.starts_with("anim"))
      for (unsigned threads : {1u, 2u, 4u, 8u})
        Compare(
            name + " threads=" + std::to_string(threads), "giflib",
            [&] { return DecodeOurs(bytes, threads); }, [&] { return DecodeGiflib(bytes); });
  }
  // ReadGif with the threads it picks against ReadGif on one: a default that
  // costs shows as a ratio above 1.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> threaded = {
      {"anim96x64x100", SmallFramesFile()},
      {"tiny1x1x" + std::to_string(TinyFrames), TinyFramesFile()},
      {"anim640x480x40", files[1].second}};
  for (const auto& [name, bytes] : threaded) {
    if (DecodeOurs(bytes, 0) != DecodeOurs(bytes, 1) || DecodeOurs(bytes, 1) == 0) {
      std::fprintf(stderr, "decodefile %s: the thread counts disagree\n", name.c_str());
      return 1;
    }
    Compare(
        name + " threads=default", "one", [&] { return DecodeOurs(bytes, 0); },
        [&] { return DecodeOurs(bytes, 1); });
  }
  // Last, as its large blocks raise the allocator's threshold for handing
  // memory back to the system, which would spare the lines after it the
  // page faults of fresh memory.
  for (const auto& [name, bytes] : files) {
    unsigned oneCallCheck = 0, stbCheck = 0, check = 0;
    if (ComposeOneCall(bytes, &oneCallCheck) != ComposeStb(bytes, &stbCheck) ||
        oneCallCheck != stbCheck) {
      std::fprintf(stderr, "decodefile %s: the decoders disagree\n", name.c_str());
      return 1;
    }
    Compare(
        name + "-onecall", "stb", [&] { return ComposeOneCall(bytes, &check); },
        [&] { return ComposeStb(bytes, &check); });
  }
  return 0;
}
