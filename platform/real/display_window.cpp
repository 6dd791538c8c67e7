// The screen in an SDL window, its keys and the tone through SDL audio.
#include <SDL.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/real/colour_table.h"
#include "platform/real/display_modes.h"

namespace pc {
namespace {

// The screen is shown at 4:3: 320 x 240 at factor 1, the 200 rows stretched
// to 240 (x4 and x4.8 at the usual factor of 4).
constexpr int ShownHeight = 240;
constexpr int LargestFactor = 4;

// ------------------------------------------------------------ quiet opening

// Standard error sent nowhere while it lives: the sound and window
// libraries report every device they try and do not find, and a missing
// sound card or desktop is no news to the user, who gets the bell or the
// terminal picture instead.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && nowhere >= 0) dup2(nowhere, STDERR_FILENO);
    if (nowhere >= 0) close(nowhere);
  }
  ~QuietStandardError() {
    if (saved_ < 0) return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

// ------------------------------------------------------------ sharp scaling

// Where the 4:3 picture goes in a window of the given size: as large as
// fits, centred.
SDL_Rect PictureRect(int width, int height) {
  int w = width, h = width * 3 / 4;
  if (h > height) {
    h = height;
    w = height * 4 / 3;
  }
  return {(width - w) / 2, (height - h) / 2, std::max(w, 1), std::max(h, 1)};
}

// The whole-number enlargement of the screen that is at least as large as
// the picture both ways: the picture is then a smooth reduction of it, so
// that every screen row and column comes out equally thick.
int EnlargementFor(const SDL_Rect& picture) {
  const int across = (picture.w + ScreenWidth - 1) / ScreenWidth;
  const int down = (picture.h + ScreenHeight - 1) / ScreenHeight;
  return std::max({across, down, 1});
}

constexpr int SampleRate = 44100;
constexpr std::int16_t ToneAmplitude = 4000;

// ---------------------------------------------------------------- the keys

// The terminal's byte sequence for a key that types no text, or "" when it
// has none.
std::string SequenceForKey(const SDL_Keysym& key) {
  switch (key.sym) {
    case SDLK_UP:
      return "\x1b[A";
    case SDLK_DOWN:
      return "\x1b[B";
    case SDLK_RIGHT:
      return "\x1b[C";
    case SDLK_LEFT:
      return "\x1b[D";
    case SDLK_HOME:
      return "\x1b[H";
    case SDLK_END:
      return "\x1b[F";
    case SDLK_INSERT:
      return "\x1b[2~";
    case SDLK_DELETE:
      return "\x1b[3~";
    case SDLK_PAGEUP:
      return "\x1b[5~";
    case SDLK_PAGEDOWN:
      return "\x1b[6~";
    case SDLK_F1:
      return "\x1bOP";
    case SDLK_F2:
      return "\x1bOQ";
    case SDLK_F3:
      return "\x1bOR";
    case SDLK_F4:
      return "\x1bOS";
    case SDLK_F5:
      return "\x1b[15~";
    case SDLK_F6:
      return "\x1b[17~";
    case SDLK_F7:
      return "\x1b[18~";
    case SDLK_F8:
      return "\x1b[19~";
    case SDLK_F9:
      return "\x1b[20~";
    case SDLK_F10:
      return "\x1b[21~";
    case SDLK_F11:
      return "\x1b[23~";
    case SDLK_F12:
      return "\x1b[24~";
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return "\r";
    case SDLK_ESCAPE:
      return "\x1b";
    case SDLK_BACKSPACE:
      return "\x7f";
    case SDLK_TAB:
      return "\t";
    default:
      break;
  }
  // Ctrl with a letter: the control byte, as a terminal sends it.
  if ((key.mod & KMOD_CTRL) != 0 && key.sym >= SDLK_a && key.sym <= SDLK_z) {
    return std::string(1, static_cast<char>(key.sym - SDLK_a + 1));
  }
  return "";
}

// ---------------------------------------------------------------- the tone

// A square wave at the frequency in Hz (0: silence); the audio thread reads
// the frequency, the program's thread sets it.
struct SquareWave {
  std::atomic<std::uint32_t> Hz{0};
  std::uint64_t Phase = 0;  // in 1/SampleRate cycles, audio thread only

  static void Fill(void* self, Uint8* stream, int length) {
    auto& wave = *static_cast<SquareWave*>(self);
    auto* samples = reinterpret_cast<std::int16_t*>(stream);
    const int count = length / static_cast<int>(sizeof(std::int16_t));
    const std::uint32_t hz = wave.Hz.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i) {
      if (hz == 0) {
        samples[i] = 0;
        continue;
      }
      // Phase runs over one cycle in SampleRate steps of hz each.
      wave.Phase = (wave.Phase + hz) % SampleRate;
      samples[i] = wave.Phase < SampleRate / 2 ? ToneAmplitude : -ToneAmplitude;
    }
  }
};

// ---------------------------------------------------------------- the window

class WindowDisplay : public Display {
 public:
  explicit WindowDisplay(std::unique_ptr<Display> fallback) : fallback_(std::move(fallback)) {
    // Ctrl-C and the other stop signals belong to the platform's handlers.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  }
  ~WindowDisplay() override { Restore(); }

  void ModeChanged(const VideoState& video) override {
    if (usingFallback_) return fallback_->ModeChanged(video);
    if (video.Mode == VideoMode::Text) {
      if (window_ != nullptr) SDL_HideWindow(window_);
      return;
    }
    if (window_ == nullptr && !OpenWindow()) {
      usingFallback_ = true;
      return fallback_->ModeChanged(video);
    }
    SDL_ShowWindow(window_);
    Refresh(video);
  }

  void Refresh(const VideoState& video) override {
    if (usingFallback_) return fallback_->Refresh(video);
    if (window_ == nullptr || video.Mode == VideoMode::Text) return;
    Upload(video);
    Present();
  }

  bool Tone(std::uint16_t hz) override {
    if (!OpenAudio()) return false;
    wave_.Hz.store(hz, std::memory_order_relaxed);
    SDL_PauseAudioDevice(audio_, hz == 0 ? 1 : 0);
    return true;
  }

  void PollEvents(std::string& keys, bool& closed) override {
    if (usingFallback_) return fallback_->PollEvents(keys, closed);
    if (window_ == nullptr) return;
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) {
      switch (event.type) {
        case SDL_QUIT:
          closed = true;
          break;
        case SDL_WINDOWEVENT:
          if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed = true;
          if (event.window.event == SDL_WINDOWEVENT_EXPOSED ||
              event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            Present();
          }
          break;
        case SDL_KEYDOWN:
          TakeKey(event.key.keysym, keys, closed);
          break;
        case SDL_TEXTINPUT:
          TakeText(event.text.text, keys);
          break;
        default:
          break;
      }
    }
  }

  bool HasInput() const override { return usingFallback_ ? fallback_->HasInput() : true; }
  bool ShowsPicture() const override { return usingFallback_ ? fallback_->ShowsPicture() : true; }

  // The window stays while the program is stopped; a picture the fallback
  // shows in the terminal is left and comes back.
  void LeavePicture() override {
    if (usingFallback_) fallback_->LeavePicture();
  }
  void EnterAndRedraw(const VideoState& video) override {
    if (usingFallback_) fallback_->EnterAndRedraw(video);
  }

  void NamePicture(std::string_view title) override {
    title_ = title;
    if (window_ != nullptr) SDL_SetWindowTitle(window_, title_.c_str());
  }

  void Restore() override {
    if (fallback_ != nullptr) fallback_->Restore();
    if (audio_ != 0) SDL_CloseAudioDevice(audio_);
    audio_ = 0;
    if (audioStarted_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    audioStarted_ = false;
    CloseWindow();
    SDL_Quit();
  }

 private:
  bool OpenWindow() {
    if (triedWindow_) return false;
    triedWindow_ = true;
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    videoStarted_ = true;
    if (!ShowsOnADesktop()) {
      CloseWindow();
      return false;
    }
    const int factor = ScaleFactor();
    // The window's own framebuffer (shared memory on X11), not one drawn
    // through GL, which would load a GL driver just to show 64000 pixels.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (title_.empty()) title_ = program_invocation_short_name;
    window_ = SDL_CreateWindow(title_.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                               ScreenWidth * factor, ShownHeight * factor,
                               SDL_WINDOW_HIDDEN | SDL_WINDOW_RESIZABLE);
    if (window_ != nullptr) {
      // A 320 x 200 picture needs no graphics card: the software renderer
      // starts fast and loads no GL driver; any other one if it is missing.
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
      if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
    }
    if (renderer_ != nullptr) {
      texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_STREAMING,
                                   ScreenWidth, ScreenHeight);
    }
    if (texture_ == nullptr) {
      CloseWindow();
      return false;
    }
    SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
    SDL_StartTextInput();
    return true;
  }

  void CloseWindow() {
    if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
    enlarged_ = nullptr;
    enlargement_ = 0;
    if (texture_ != nullptr) SDL_DestroyTexture(texture_);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    texture_ = nullptr;
    renderer_ = nullptr;
    window_ = nullptr;
    if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    videoStarted_ = false;
  }

  // SDL falls back to drivers that draw nowhere a user can see when no
  // desktop is there; those count as no window unless asked for by name.
  static bool ShowsOnADesktop() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr) return false;
    const std::string_view name = driver;
    if (name != "offscreen" && name != "dummy") return true;
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    return asked != nullptr && name == asked;
  }

  // The largest integer factor, up to 4, at which the 4:3 screen fits the
  // desktop.
  static int ScaleFactor() {
    SDL_Rect bounds;
    if (SDL_GetDisplayUsableBounds(0, &bounds) != 0) return 2;
    int factor = LargestFactor;
    while (factor > 1 && (ScreenWidth * factor > bounds.w || ShownHeight * factor > bounds.h)) {
      --factor;
    }
    return factor;
  }

  void Upload(const VideoState& video) {
    const std::array<std::uint32_t, 256> colours = PackedColourTable(video);
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < ScreenHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
      const auto numbers = video.RowAt(y);
      for (int x = 0; x < ScreenWidth; ++x) row[x] = colours[numbers[x]];
    }
    SDL_UnlockTexture(texture_);
  }

  // The screen enlarged by a whole number (each pixel a sharp square of
  // factor x factor), then reduced smoothly to the 4:3 picture. Without a
  // target texture the screen is stretched straight into the picture.
  void Present() {
    if (renderer_ == nullptr) return;
    int width = 0, height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &width, &height) != 0) return;
    const SDL_Rect picture = PictureRect(width, height);
    SDL_Texture* shown = EnlargedScreen(EnlargementFor(picture));
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, shown != nullptr ? shown : texture_, nullptr, &picture);
    SDL_RenderPresent(renderer_);
  }

  // The screen drawn into the enlargement's texture; nullptr when the
  // renderer has no such texture.
  SDL_Texture* EnlargedScreen(int factor) {
    if (factor != enlargement_) {
      if (enlarged_ != nullptr) SDL_DestroyTexture(enlarged_);
      enlarged_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                    ScreenWidth * factor, ScreenHeight * factor);
      if (enlarged_ != nullptr) SDL_SetTextureScaleMode(enlarged_, SDL_ScaleModeLinear);
      enlargement_ = factor;
    }
    if (enlarged_ == nullptr || SDL_SetRenderTarget(renderer_, enlarged_) != 0) return nullptr;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    return enlarged_;
  }

  static void TakeKey(const SDL_Keysym& key, std::string& keys, bool& closed) {
    if ((key.mod & KMOD_CTRL) != 0 && key.sym == SDLK_c) {
      closed = true;  // Ctrl-C in the window stops the program as it does in the terminal
      return;
    }
    keys += SequenceForKey(key);
  }

  // Typed characters come as text; only plain ASCII has a single-byte form.
  static void TakeText(const char* text, std::string& keys) {
    for (const char* p = text; *p != '\0'; ++p) {
      const auto c = static_cast<unsigned char>(*p);
      if (c >= 0x20 && c < 0x7f) keys += static_cast<char>(c);
    }
  }

  bool OpenAudio() {
    if (audio_ != 0) return true;
    if (triedAudio_) return false;
    triedAudio_ = true;
    const QuietStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
    audioStarted_ = true;
    SDL_AudioSpec want{};
    want.freq = SampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 512;
    want.callback = &SquareWave::Fill;
    want.userdata = &wave_;
    SDL_AudioSpec have{};
    audio_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return audio_ != 0;
  }

  std::unique_ptr<Display> fallback_;
  bool usingFallback_ = false;
  bool triedWindow_ = false, triedAudio_ = false;
  bool videoStarted_ = false, audioStarted_ = false;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;   // the screen, 320 x 200
  SDL_Texture* enlarged_ = nullptr;  // the screen enlarged by enlargement_
  int enlargement_ = 0;
  std::string title_;
  SDL_AudioDeviceID audio_ = 0;
  SquareWave wave_;
};

}  // namespace

std::unique_ptr<Display> MakeWindowDisplay(std::unique_ptr<Display> fallback) {
  return std::make_unique<WindowDisplay>(std::move(fallback));
}

}  // namespace pc
