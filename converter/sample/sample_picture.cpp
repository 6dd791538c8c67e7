// gifsample: writes a sample GIF87a picture through the encoding library's
// own record writers and raster encoder.
//
//   gifsample [-s WIDTHxHEIGHT] [-b BITS] [-i] [-n IMAGES] [-l] [-p mandel|plasma] [--] OUT.gif
//
// Each image covers the whole logical screen; the images of one file are
// successive frames of the scene. -l gives every image its own colour map.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "gif/decoder.h"
#include "gif/encoder.h"
#include "sample_scenes.h"

namespace gifsample {

namespace {

// ParseOptions keeps Width and Height in 1..65535, Bits in 1..8 and Images in 1..64, so the later
// casts to 16 bits lose nothing.
struct Options {
  int Width = 320, Height = 200, Bits = 8, Images = 1;
  bool Interlaced = false, LocalMaps = false;
  Scene Drawing = Scene::Mandel;
  std::string OutPath;
};

std::FILE* OutFile = nullptr;
// Set by a failed fputc or fclose and not cleared again, so encoding runs on to the end and Main
// reports the failure once.
bool WriteFailed = false;

// The encoding library calls this through GifWriteByte and gets no result back, which is why an
// error is kept in WriteFailed. OutFile must be open by then.
void WriteOutByte(std::uint8_t byte) {
  if (std::fputc(byte, OutFile) == EOF) WriteFailed = true;
}

constexpr const char* UsageText =
    "usage: gifsample [-s WIDTHxHEIGHT] [-b BITS] [-i] [-n IMAGES] [-l]\n"
    "                 [-p mandel|plasma] [--] OUT.gif\n"
    "Draws a sample GIF87a picture through the encoding library.\n"
    "  -s  size of the screen and of every image (default 320x200, at most 65535)\n"
    "  -b  bits per pixel, 1..8 (default 8)\n"
    "  -i  store the rows in the four interlace passes\n"
    "  -n  number of images, 1..64 (default 1)\n"
    "  -l  a local colour map for every image\n"
    "  -p  the scene (default mandel)\n"
    "  -h, --help  this help;  --version  the version\n"
    "Exit codes:\n"
    "  0    the picture was written\n"
    "  1    the output could not be written\n"
    "  2    a wrong option\n";

[[noreturn]] void Usage(const char* why) {
  std::fprintf(stderr, "gifsample: %s (gifsample --help shows the options)\n", why);
  std::exit(2);
}

// The two tests on end refuse text without digits and text with something after them, such as
// "12a". A number too big for long comes back from strtol as the largest or smallest long, which
// the range test then refuses, so errno need not be read.
int ParseNumber(const char* text, int low, int high, const char* what) {
  char* end = nullptr;
  long v = std::strtol(text, &end, 10);
  if (end == text || *end != '\0' || v < low || v > high) Usage(what);
  return static_cast<int>(v);
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    // After "--" every word is a name; "-" alone is one too.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      if (!o.OutPath.empty()) Usage("only one output file");
      o.OutPath = a;
      continue;
    }
    // Moves i itself, so the loop does not read the value again as an option. The next word is
    // taken whatever it looks like: "-n -5" hands "-5" to ParseNumber, which refuses it as below
    // 1.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) Usage("an option lacks its value");
      return argv[++i];
    };
    if (a == "--") {
      optionsEnded = true;
    } else if (a == "-h" || a == "--help") {
      std::fputs(UsageText, stdout);
      std::exit(0);
    } else if (a == "--version") {
      std::puts("gifsample " GIF87SUITE_VERSION);
      std::exit(0);
    } else if (a == "-s") {
      std::string v = value();
      // Splits at the first x: "320x200" gives 320 and 200, while "3x4x5" leaves "4x5" for the
      // height, which ParseNumber refuses.
      auto x = v.find('x');
      if (x == std::string::npos) Usage("size must be WIDTHxHEIGHT");
      o.Width = ParseNumber(v.substr(0, x).c_str(), 1, 65535, "bad width");
      o.Height = ParseNumber(v.substr(x + 1).c_str(), 1, 65535, "bad height");
    } else if (a == "-b") {
      o.Bits = ParseNumber(value(), 1, 8, "bits must be 1..8");
    } else if (a == "-n") {
      o.Images = ParseNumber(value(), 1, 64, "images must be 1..64");
    } else if (a == "-i") {
      o.Interlaced = true;
    } else if (a == "-l") {
      o.LocalMaps = true;
    } else if (a == "-p") {
      if (!ParseScene(value(), o.Drawing)) Usage("unknown scene");
    } else {
      Usage(("unknown option " + std::string(a)).c_str());
    }
  }
  // An empty word given as the name ends here too, since it leaves OutPath empty.
  if (o.OutPath.empty()) Usage("no output file");
  return o;
}

// Loads a colour map into the decoder's map arrays, where the writer takes it.
void LoadMap(const std::vector<Rgb>& map) {
  for (std::size_t i = 0; i < map.size(); ++i) {
    mirpa::MapRed[i] = map[i].Red;
    mirpa::MapGreen[i] = map[i].Green;
    mirpa::MapBlue[i] = map[i].Blue;
  }
}

// The signature, the screen descriptor and the global map must follow each other in this order in
// a GIF file. The map is loaded just before WriteColorMap takes it.
void WriteHeader(const Options& o) {
  mirpa::GifSignature = "GIF87a";
  mirpa::PixelBits[0] = static_cast<std::uint16_t>(o.Bits);
  // 8 bits give 256 colours, one more than a byte can hold.
  mirpa::GifInfo.GlobalColors = static_cast<std::uint16_t>(1u << o.Bits);
  mirpa::ActiveMap = 0;
  tolve::WriteSignature();
  tolve::WriteScreenDescriptor(
      static_cast<std::uint16_t>(o.Width), static_cast<std::uint16_t>(o.Height), 0,
      static_cast<std::uint16_t>(o.Bits), static_cast<std::uint16_t>(o.Bits), true);
  // Variant 0 is also what frame 0 gets for its local map, so with -l the first image repeats the
  // global colours.
  LoadMap(MakePalette(o.Drawing, o.Bits, 0));
  tolve::WriteColorMap();
}

// Writes one image as separator, descriptor, local map if asked for, then raster. The whole frame
// is drawn first because interlacing takes its rows out of order.
void WriteImage(const Options& o, int frame) {
  auto pixels = DrawScene(o.Drawing, o.Width, o.Height, o.Bits, frame);
  tolve::GifWriteByte(',');
  tolve::WriteImageDescriptor(0, 0, static_cast<std::uint16_t>(o.Width),
                              static_cast<std::uint16_t>(o.Height),
                              static_cast<std::uint16_t>(o.Bits), o.LocalMaps, o.Interlaced);
  if (o.LocalMaps) {
    mirpa::PixelBits[1] = static_cast<std::uint16_t>(o.Bits);
    mirpa::GifInfo.LocalColors = static_cast<std::uint16_t>(1u << o.Bits);
    mirpa::ActiveMap = 1;
    // The frame number shifts the gradient. With 1 or 2 bits MakePalette ignores it, so those
    // local maps are all alike.
    LoadMap(MakePalette(o.Drawing, o.Bits, frame));
    tolve::WriteColorMap();
  } else {
    mirpa::ActiveMap = 0;
  }
  // Rows in the order of the passes: 1..4 when interlaced, else pass 5 alone.
  mirpa::PassRow<int> at{static_cast<std::uint16_t>(o.Interlaced ? 1 : 5), 0};
  // row only counts the rows sent, while at.Y says which one is sent: interlaced, a picture 200
  // rows high starts with rows 0, 8 and 16.
  for (int row = 0; row < o.Height; ++row) {
    // The index is widened to size_t before multiplying, since 65535 x 65535 pixels would overflow
    // an int.
    for (int x = 0; x < o.Width; ++x)
      tolve::EncodePixel(pixels[static_cast<std::size_t>(at.Y) * o.Width + x]);
    at = mirpa::NextPassRow(at, 0, o.Height, static_cast<std::uint32_t>(o.Height));
  }
  tolve::FinishRaster();
}

}  // namespace

int Main(int argc, char** argv) {
  // Options are checked before the file is opened, so a wrong one does not empty an existing
  // picture.
  Options o = ParseOptions(argc, argv);
  OutFile = std::fopen(o.OutPath.c_str(), "wb");
  if (OutFile == nullptr) {
    std::perror(o.OutPath.c_str());
    return 1;
  }
  tolve::InitEncoder();
  // Must be set before WriteHeader, whose writers already send their bytes through it.
  tolve::GifWriteByte = WriteOutByte;
  WriteHeader(o);
  for (int frame = 0; frame < o.Images; ++frame) WriteImage(o, frame);
  tolve::GifWriteByte(';');
  // Closing flushes what stdio still buffers, so a full disk may show only here; the result has to
  // count before the exit code is chosen.
  if (std::fclose(OutFile) != 0) WriteFailed = true;
  if (WriteFailed) {
    std::fprintf(stderr, "gifsample: writing %s failed\n", o.OutPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace gifsample

int main(int argc, char** argv) {
  return gifsample::Main(argc, argv);
}
