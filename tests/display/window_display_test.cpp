// The window display under a private X server: it opens, shows the screen
// at 4:3, takes keys through PollEvents and sounds through SDL audio.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/real/display_modes.h"
#include "tests/support/giflib_io.h"
#include "tests/support/patience.h"
#include "tests/support/png_reader.h"
#include "tests/support/x_server.h"

namespace {

std::string RunCommand(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[256];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
  const int rc = pclose(f);
  if (status) *status = rc;
  return out;
}

// Sixteen blocks of 80 x 50 pixels, each in a colour register of its own
// with a clearly distinct colour (none black, the X server's background).
pc::VideoState ColourBlocks() {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Vga13;
  for (int i = 0; i < 16; ++i) {
    v.Dac[i + 1] = {static_cast<std::uint8_t>(16 + (i % 4) * 15),
                    static_cast<std::uint8_t>(16 + (i / 4) * 15),
                    static_cast<std::uint8_t>(63 - i)};
  }
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      v.VgaMemory[y * 320 + x] = static_cast<std::uint8_t>(1 + x / 80 + 4 * (y / 50));
    }
  }
  return v;
}

class WindowDisplay : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!testsupport::XServer::Installed()) GTEST_SKIP() << "Xvfb is not installed";
    ASSERT_TRUE(server_.Start()) << "Xvfb did not start";
    setenv("DISPLAY", server_.Display.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    display_ = pc::MakeDisplay("window", false);
  }
  void TearDown() override {
    if (display_) display_->Restore();
    display_.reset();
    unsetenv("DISPLAY");
  }

  // Polls the window for up to five seconds (stretched by Patience) until
  // keys holds want.
  std::string PollFor(const std::string& want, bool* closed = nullptr) {
    std::string keys;
    bool wasClosed = false;
    const auto until = std::chrono::steady_clock::now() + testsupport::Patient(5000);
    while (keys.size() < want.size() && !wasClosed && std::chrono::steady_clock::now() < until) {
      display_->PollEvents(keys, wasClosed);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (closed) *closed = wasClosed;
    return keys;
  }

  testsupport::XServer server_;
  std::unique_ptr<pc::Display> display_;
};

// The X server's whole screen as RGB, nullopt when the shot failed.
std::optional<testsupport::DecodedPng> Screenshot(const std::string& display) {
  const std::string shot = testing::TempDir() + "window_shot.png";
  int status = -1;
  RunCommand("import -display " + display + " -window root PNG24:" + shot + " 2>&1", &status);
  if (status != 0) return std::nullopt;
  const std::vector<std::uint8_t> bytes = testsupport::ReadFileBytes(shot);
  std::remove(shot.c_str());
  auto png = testsupport::DecodePng(bytes, nullptr);
  if (!png || png->ColorType != 2) return std::nullopt;
  return png;
}

using Rgb = std::array<std::uint8_t, 3>;

Rgb PixelOf(const testsupport::DecodedPng& png, int x, int y) {
  const std::uint8_t* p = &png.Pixels[(static_cast<std::size_t>(y) * png.Width + x) * 3];
  return {p[0], p[1], p[2]};
}

// The smallest box around everything not black (the desktop's background).
struct Box {
  int Left, Top, Width, Height;
};
Box PictureBox(const testsupport::DecodedPng& png) {
  int left = png.Width, right = -1, top = png.Height, bottom = -1;
  for (int y = 0; y < png.Height; ++y) {
    for (int x = 0; x < png.Width; ++x) {
      if (PixelOf(png, x, y) == Rgb{0, 0, 0}) continue;
      left = std::min(left, x), right = std::max(right, x);
      top = std::min(top, y), bottom = std::max(bottom, y);
    }
  }
  return {left, top, right - left + 1, bottom - top + 1};
}

TEST_F(WindowDisplay, ShowsTheScreenScaledTo4To3AndTakesKeys) {
  if (access("/usr/bin/import", X_OK) != 0 || access("/usr/bin/xdotool", X_OK) != 0) {
    GTEST_SKIP() << "ImageMagick's import or xdotool is not installed";
  }
  ASSERT_TRUE(display_->HasInput());
  const pc::VideoState v = ColourBlocks();
  display_->ModeChanged(v);
  // On a 1600 x 1200 desktop the factor is 4: 1280 x 960, 4:3. The window
  // may take a moment to be mapped and drawn.
  std::optional<testsupport::DecodedPng> png;
  Box box{};
  std::string keys;
  bool closed = false;
  const auto until = std::chrono::steady_clock::now() + testsupport::Patient(10000);
  do {
    display_->PollEvents(keys, closed);
    display_->Refresh(v);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    png = Screenshot(server_.Display);
    if (png) box = PictureBox(*png);
  } while (!(png && box.Width == 1280 && box.Height == 960) &&
           std::chrono::steady_clock::now() < until);
  EXPECT_FALSE(closed);
  ASSERT_TRUE(png) << "screenshot failed";
  EXPECT_EQ(box.Width, 1280);
  EXPECT_EQ(box.Height, 960);
  for (int by = 0; by < 4; ++by) {
    for (int bx = 0; bx < 4; ++bx) {
      const int x = box.Left + bx * 320 + 160, y = box.Top + by * 240 + 120;
      EXPECT_EQ(PixelOf(*png, x, y), v.ColourOf(static_cast<std::uint8_t>(1 + bx + 4 * by)))
          << "block " << bx << "," << by;
    }
  }
  // Rows 49 and 50 of the screen meet 4.8 window rows per screen row down:
  // at window row 240 (50 x 4.8).
  EXPECT_EQ(PixelOf(*png, box.Left + 10, box.Top + 239), v.ColourOf(1));
  EXPECT_EQ(PixelOf(*png, box.Left + 10, box.Top + 240), v.ColourOf(5));

  // A key typed into the window by the X server's test extension.
  const std::string ids = RunCommand("xdotool search --name display_tests 2>/dev/null");
  ASSERT_FALSE(ids.empty()) << "window not found by its title";
  const std::string id = ids.substr(0, ids.find('\n'));
  RunCommand("DISPLAY=" + server_.Display + " xdotool windowfocus --sync " + id +
             " key a Up Return 2>&1");
  EXPECT_EQ(PollFor("a\x1b[A\r"), "a\x1b[A\r");

  // Text mode hides the window.
  pc::VideoState text;
  display_->ModeChanged(text);
  display_->PollEvents(keys, closed);
  int status = -1;
  RunCommand("DISPLAY=" + server_.Display + " xdotool search --onlyvisible --name display_tests",
             &status);
  EXPECT_NE(status, 0) << "window still visible in text mode";
}

TEST_F(WindowDisplay, KeysArriveAsTerminalSequences) {
  display_->ModeChanged(ColourBlocks());
  struct Case {
    SDL_Keycode Key;
    Uint16 Mod;
    std::string Bytes;
  };
  const Case cases[] = {
      {SDLK_UP, 0, "\x1b[A"},      {SDLK_DOWN, 0, "\x1b[B"},     {SDLK_RIGHT, 0, "\x1b[C"},
      {SDLK_LEFT, 0, "\x1b[D"},    {SDLK_RETURN, 0, "\r"},       {SDLK_KP_ENTER, 0, "\r"},
      {SDLK_ESCAPE, 0, "\x1b"},    {SDLK_BACKSPACE, 0, "\x7f"},  {SDLK_F1, 0, "\x1bOP"},
      {SDLK_PAGEUP, 0, "\x1b[5~"}, {SDLK_d, KMOD_LCTRL, "\x04"}, {SDLK_a, 0, ""},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = c.Key;
    e.key.keysym.mod = c.Mod;
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::string keys;
    bool closed = false;
    display_->PollEvents(keys, closed);
    EXPECT_EQ(keys, c.Bytes) << SDL_GetKeyName(c.Key);
    EXPECT_FALSE(closed);
  }
  // Typed text: printable ASCII only.
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  std::snprintf(text.text.text, sizeof text.text.text, "%s", "7y\xc3\xa9");
  SDL_PushEvent(&text);
  std::string keys;
  bool closed = false;
  display_->PollEvents(keys, closed);
  EXPECT_EQ(keys, "7y");

  // Ctrl-C in the window and closing it both stop the program.
  SDL_Event ctrlC{};
  ctrlC.type = SDL_KEYDOWN;
  ctrlC.key.keysym.sym = SDLK_c;
  ctrlC.key.keysym.mod = KMOD_RCTRL;
  SDL_PushEvent(&ctrlC);
  keys.clear();
  display_->PollEvents(keys, closed);
  EXPECT_TRUE(closed);
  EXPECT_EQ(keys, "");

  closed = false;
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  display_->PollEvents(keys, closed);
  EXPECT_TRUE(closed);
}

// The disk audio driver writes what would be played to a file: mono 16-bit
// samples at 44100 Hz.
TEST(WindowTone, SquareWaveOfTheAskedFrequency) {
  const std::string raw = testing::TempDir() + "tone-" + std::to_string(getpid()) + ".raw";
  std::remove(raw.c_str());  // what the device writes is all there is
  setenv("SDL_AUDIODRIVER", "disk", 1);
  setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
  auto display = pc::MakeWindowDisplay(pc::MakeNoDisplay());
  ASSERT_TRUE(display->Tone(1000));
  // The tone sounds until the device has written half a second of samples,
  // however long a busy machine takes to write them (within a bound).
  constexpr std::uintmax_t HalfSecond = 44100 / 2 * sizeof(std::int16_t);
  const auto deadline = std::chrono::steady_clock::now() + testsupport::Patient(20000);
  auto written = [&raw] {
    std::error_code notYet;
    const std::uintmax_t size = std::filesystem::file_size(raw, notYet);
    return notYet ? 0 : size;
  };
  while (written() < HalfSecond && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(display->Tone(0));
  display->Restore();
  unsetenv("SDL_AUDIODRIVER");
  unsetenv("SDL_DISKAUDIOFILE");

  FILE* f = std::fopen(raw.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  std::vector<std::int16_t> samples;
  for (std::int16_t s; std::fread(&s, sizeof s, 1, f) == 1;) samples.push_back(s);
  std::fclose(f);
  std::remove(raw.c_str());
  // The device may write a buffer of silence before the tone starts (a busy
  // machine) and after it stops, before it closes: that is no part of the wave.
  while (!samples.empty() && samples.back() == 0) samples.pop_back();
  samples.erase(samples.begin(), std::find_if(samples.begin(), samples.end(),
                                              [](std::int16_t s) { return s != 0; }));
  ASSERT_GT(samples.size(), 4410u) << "at least 0.1 s written";
  int rises = 0, levels = 0;
  for (std::size_t i = 1; i < samples.size(); ++i) {
    if (samples[i - 1] < 0 && samples[i] >= 0) ++rises;
    if (samples[i] != samples[0] && samples[i] != -samples[0]) ++levels;
  }
  EXPECT_NE(samples[0], 0);
  EXPECT_EQ(levels, 0) << "two levels only: a square wave";
  EXPECT_NEAR(rises * 44100.0 / static_cast<double>(samples.size()), 1000.0, 10.0);
}

}  // namespace
