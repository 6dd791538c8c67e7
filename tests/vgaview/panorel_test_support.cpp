/*
 * Builds GIF byte streams from test descriptions and works out, apart from the viewer, the screen
 * that should result. BuildGif writes head, maps, descriptors and rasters in file order, with
 * rasters from GiflibRaster unless raw bytes are given. ViewerMachine holds back the later keys
 * until a tone sounds. ModelStore scales pixels into a store and Window cuts the screen from it,
 * for comparison with LastCapture.
 */
#include "tests/vgaview/panorel_test_support.h"

#include <algorithm>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "vgaview/panorel.h"

namespace panoreltest {

std::string Repeat(const std::string& keys, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += keys;
  return out;
}

namespace {

void PutMap(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& map, int bits) {
  std::vector<std::uint8_t> full = map;
  // Pads a short map with zeros and cuts a long one, so its length matches the size field: 12
  // bytes for 2 bits.
  full.resize(3u << bits, 0);
  out.insert(out.end(), full.begin(), full.end());
}

}  // namespace

std::vector<std::uint8_t> GiflibRaster(const TestImage& image) {
  std::vector<std::uint8_t> file = testsupport::EncodeWithGiflib(
      image.Width, image.Height, image.Bits, image.Pixels, image.Interlaced);
  // Signature, screen descriptor, the global map, "," and the descriptor.
  const std::size_t start = 6 + 7 + (3u << image.Bits) + 10;
  EXPECT_GT(file.size(), start + 1);
  EXPECT_EQ(file.back(), ';');
  // The expectations above do not stop the function, so this return keeps the range below valid.
  if (file.size() <= start + 1) return {};
  return {file.begin() + static_cast<std::ptrdiff_t>(start), file.end() - 1};
}

std::vector<std::uint8_t> BuildGif(const TestGif& gif) {
  const bool global = !gif.GlobalMap.empty();
  std::vector<std::uint8_t> out =
      giftest::ScreenHead(static_cast<unsigned>(gif.ScreenWidth),
                          static_cast<unsigned>(gif.ScreenHeight), gif.GlobalBits, global);
  if (global) PutMap(out, gif.GlobalMap, gif.GlobalBits);
  for (const TestImage& image : gif.Images) {
    out.insert(out.end(), image.Before.begin(), image.Before.end());
    const bool local = !image.LocalMap.empty();
    // Size 0 goes with an empty LocalMap, whatever LocalBits says, since no map bytes follow then.
    giftest::Append(out, giftest::ImageDescriptor(static_cast<unsigned>(image.Left),
                                                  static_cast<unsigned>(image.Top),
                                                  static_cast<unsigned>(image.Width),
                                                  static_cast<unsigned>(image.Height),
                                                  image.Interlaced, local ? image.LocalBits : 0));
    if (local) PutMap(out, image.LocalMap, image.LocalBits);
    std::vector<std::uint8_t> raster =
        image.RawRaster.empty() ? GiflibRaster(image) : image.RawRaster;
    out.insert(out.end(), raster.begin(), raster.end());
  }
  out.insert(out.end(), gif.Trailer.begin(), gif.Trailer.end());
  return out;
}

std::vector<std::uint8_t> Pattern(int width, int height, int seed) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((x * 31) ^ (y * 17) ^ (x / 7 + y / 5 + seed * 41));
  return pixels;
}

std::vector<std::uint8_t> GreyMap(int bits) {
  std::vector<std::uint8_t> map;
  const int colors = 1 << bits;
  for (int i = 0; i < colors; ++i) {
    // Two bits give 0, 85, 170, 255; bits must be at least 1, or the divisor is 0.
    auto v = static_cast<std::uint8_t>(i * 255 / (colors - 1));
    map.insert(map.end(), {v, v, v});
  }
  return map;
}

TestGif PatternGif(int width, int height, bool interlaced) {
  TestGif gif;
  gif.GlobalMap = GreyMap(8);
  TestImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels = Pattern(width, height);
  image.Interlaced = interlaced;
  gif.Images.push_back(image);
  return gif;
}

std::vector<std::uint8_t> TrickyExtension() {
  return {'!', 0xFE, 3, ',', '!', ';', 0};
}

ViewerMachine::ViewerMachine(std::vector<std::string> args, std::string keys,
                             std::string keysAfterBeep, std::uint32_t heapSize)
    : pc::ScriptedMachine(std::move(args), std::move(keys), heapSize),
      later_(std::move(keysAfterBeep)) {}

int ViewerMachine::InputByte(int timeoutMs) {
  int byte = pc::ScriptedMachine::InputByte(timeoutMs);
  if (byte != pc::InputEnd) return byte;
  // Before the tone, a read with a timeout sees only a quiet keyboard, so the viewer can go on to
  // its beep; a negative timeout gets the end of input.
  if (!beeped_) return timeoutMs >= 0 ? pc::InputNone : pc::InputEnd;
  if (laterPos_ < later_.size()) return static_cast<std::uint8_t>(later_[laterPos_++]);
  return pc::InputEnd;
}

void ViewerMachine::Tone(std::uint16_t hz) {
  // Tone 0 does not release the later keys, and once set the flag stays set.
  if (hz != 0) beeped_ = true;
  pc::ScriptedMachine::Tone(hz);
}

int RunPanorel(pc::ScriptedMachine& machine) {
  return pc::Run(machine, panorel::Main);
}

StoreModel ModelStore(int width, int height, const std::vector<std::uint8_t>& pixels,
                      bool interlaced, int scale) {
  StoreModel store;
  store.Width = width * scale / 1024;
  store.Height = height * scale / 1024;
  store.Pixels.assign(static_cast<std::size_t>(store.Width) * store.Height, 0);
  // Order decides shared rows: at scale 573 rows 13 and 14 both go to stored row 7, where 14 wins
  // in plain order but 13, from the last pass, when interlaced.
  for (int y : giftest::RowsInStreamOrder(height, interlaced)) {
    const int sy = y * scale / 1024;
    // Rounding can put the last row past the end: 300 rows at scale 573 store 167, and row 299
    // maps to 167, so it is dropped.
    if (sy >= store.Height) continue;
    for (int x = 0; x < width; ++x) {
      const int sx = x * scale / 1024;
      if (sx < store.Width)
        store.Pixels[static_cast<std::size_t>(sy) * store.Width + sx] =
            pixels[static_cast<std::size_t>(y) * width + x];
    }
  }
  return store;
}

std::vector<std::uint8_t> Window(const StoreModel& store, int viewX, int viewY) {
  std::vector<std::uint8_t> screen(64000, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const int sx = viewX + x, sy = viewY + y;
      // Without the column test, a narrow store would show pixels of its next row; viewX and viewY
      // must not be negative.
      if (sx < store.Width && sy < store.Height)
        screen[static_cast<std::size_t>(y) * 320 + x] =
            store.Pixels[static_cast<std::size_t>(sy) * store.Width + sx];
    }
  return screen;
}

const pc::VideoState& LastCapture(const pc::ScriptedMachine& machine) {
  // Static, so the reference returned for a machine without captures stays valid; otherwise it
  // points into the machine and lasts no longer than its Captures.
  static const pc::VideoState none{};
  EXPECT_FALSE(machine.Captures.empty()) << "no screen was captured";
  return machine.Captures.empty() ? none : machine.Captures.back();
}

}  // namespace panoreltest
