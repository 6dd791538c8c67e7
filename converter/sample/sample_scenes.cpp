/*
 * Computes sample pictures as colour indices and builds the colour maps that turn those indices
 * into colours. DrawScene picks one of two pixel loops, and MakePalette fills the matching map
 * from a gradient or, for two and four colours, from fixed entries. The two sides share no state
 * but must agree on the scene and the bits: index 0 is the inside of the Mandelbrot set, and the
 * map makes it black. The same arguments give the same picture.
 */
#include "sample_scenes.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace gifsample {

namespace {

// The four colours of the colour-graphics screen in its palette 0.
constexpr std::array<Rgb, 4> FourColours = {Rgb{0x00, 0x00, 0x00}, Rgb{0x00, 0xAA, 0x00},
                                            Rgb{0xAA, 0x00, 0x00}, Rgb{0xAA, 0x55, 0x00}};

std::uint8_t Channel(double v) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// A cyclic gradient, t in [0, 1): a + b cos(2 pi (t + d)) per channel.
Rgb Gradient(Scene scene, double t) {
  constexpr double tau = 2.0 * std::numbers::pi;
  if (scene == Scene::Mandel) {
    // Deep blue through gold to white and back.
    return Rgb{Channel(0.5 + 0.5 * std::cos(tau * (t + 0.50))),
               Channel(0.5 + 0.45 * std::cos(tau * (t + 0.60))),
               Channel(0.55 + 0.45 * std::cos(tau * (t + 0.75)))};
  }
  // A rainbow for the plasma.
  return Rgb{Channel(0.5 + 0.5 * std::cos(tau * t)),
             Channel(0.5 + 0.5 * std::cos(tau * (t - 1.0 / 3.0))),
             Channel(0.5 + 0.5 * std::cos(tau * (t - 2.0 / 3.0)))};
}

// Escape time of c with a smooth fraction; -1 inside the set.
double EscapeTime(std::complex<double> c, int limit) {
  double zr = 0, zi = 0;
  for (int n = 0; n < limit; ++n) {
    double zr2 = zr * zr, zi2 = zi * zi;
    // The logarithms take off the part of a step by which z overshot the radius 16, so
    // neighbouring bands join without a jump. |z| just over 16 at step n gives about n - 1; |z|
    // near 256 gives n - 2, the same as 16 one step earlier.
    if (zr2 + zi2 > 256.0) return n + 1.0 - std::log2(0.5 * std::log2(zr2 + zi2));
    // zi goes first because it needs the old zr; zr then uses only the saved squares.
    zi = 2.0 * zr * zi + c.imag();
    zr = zr2 - zi2 + c.real();
  }
  return -1.0;
}

std::vector<std::uint8_t> DrawMandel(int width, int height, int bits, int frame) {
  const int colours = 1 << bits;
  // Every frame zooms further into the valley between the two main bulbs.
  const std::complex<double> target(-0.7436438870371587, 0.1318259042053);
  const std::complex<double> start(-0.6, 0.0);
  const double zoom = std::pow(1.8, frame);
  // The centre's distance from the target shrinks by the same factor as the view, so the target
  // keeps its place in the picture from frame to frame. Frame 0 has pull 0 and is centred on
  // start.
  const double pull = 1.0 - 1.0 / zoom;
  const std::complex<double> centre = start + (target - start) * pull;
  const double span = 3.2 / zoom;  // width of the view
  // The same step serves both axes, so pixels are square and the height only decides how much is
  // seen.
  const double step = span / std::max(width, 1);
  // Deeper views show points that take longer to escape: frame 0 allows 200 steps, frame 1 260.
  const int limit = 200 + 60 * frame;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      std::complex<double> c(centre.real() + (x - width / 2.0) * step,
                             centre.imag() + (y - height / 2.0) * step);
      double t = EscapeTime(c, limit);
      std::uint8_t index = 0;
      if (t >= 0 && colours > 1) {
        // Bands of the smooth escape time, cycling through the colours but 0.
        double band = colours >= 16 ? std::sqrt(t) * (colours - 1) / 5.0 : t / 2.0;
        // The remainder is below colours - 1, so adding 1 keeps index 0 for the inside. With 256
        // colours t = 25 gives band 255, remainder 0 and index 1.
        index = static_cast<std::uint8_t>(1 + static_cast<long>(band) % (colours - 1));
      }
      pixels[static_cast<std::size_t>(y) * width + x] = index;
    }
  return pixels;
}

std::vector<std::uint8_t> DrawPlasma(int width, int height, int bits, int frame) {
  const int colours = 1 << bits;
  const double phase = frame * 0.7;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      double fx = x, fy = y;
      // Four sines add up to -4..4, which the next step scales to 0..1.
      double v = std::sin(fx / 23.0 + phase) + std::sin(fy / 13.0 - phase) +
                 std::sin((fx + fy) / 29.0) +
                 std::sin(std::hypot(fx - width * 0.3, fy - height * 0.6) / 11.0 + phase);
      double t = (v + 4.0) / 8.0;  // 0..1
      // Runs through the colours twice. With 256 colours t = 0.75 gives 384, so index 128, and t =
      // 1 gives 512, which wraps to 0.
      auto index = static_cast<int>(t * colours * 2) % colours;
      pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(index);
    }
  return pixels;
}

}  // namespace

std::vector<Rgb> MakePalette(Scene scene, int bits, int variant) {
  const int colours = 1 << bits;
  std::vector<Rgb> map(static_cast<std::size_t>(colours));
  if (colours == 2) {
    map = {Rgb{0, 0, 0}, Rgb{0xFF, 0xFF, 0xFF}};
  } else if (colours == 4) {
    map.assign(FourColours.begin(), FourColours.end());
  } else {
    const double shift = variant * 0.17;
    for (int i = 0; i < colours; ++i) {
      // The shift can carry t past 1, as variant 6 does with 1.02, so only its fraction goes to
      // Gradient.
      double t = static_cast<double>(i) / colours + shift;
      map[static_cast<std::size_t>(i)] = Gradient(scene, t - std::floor(t));
    }
    // The inside of the set is black.
    if (scene == Scene::Mandel) map[0] = Rgb{0, 0, 0};
  }
  return map;
}

std::vector<std::uint8_t> DrawScene(Scene scene, int width, int height, int bits, int frame) {
  return scene == Scene::Mandel ? DrawMandel(width, height, bits, frame)
                                : DrawPlasma(width, height, bits, frame);
}

// Names must match exactly, in lower case; any other returns false and leaves scene as it was.
bool ParseScene(std::string_view name, Scene& scene) {
  if (name == "mandel") {
    scene = Scene::Mandel;
    return true;
  }
  if (name == "plasma") {
    scene = Scene::Plasma;
    return true;
  }
  return false;
}

}  // namespace gifsample
