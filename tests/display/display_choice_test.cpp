// Which display PC_DISPLAY and the session give, and the terminal picture
// on the real standard output.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/real/display_modes.h"

namespace {

TEST(DisplayChoice, NoWindowWithoutAGraphicalSession) {
  const char* saved = std::getenv("DISPLAY");
  const std::string keep = saved ? saved : "";
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  unsetenv("SDL_VIDEODRIVER");
  for (const char* setting : {"", "none", "bogus"}) {
    auto d = pc::MakeDisplay(setting, false);
    EXPECT_FALSE(d->HasInput()) << setting;
    EXPECT_FALSE(d->Tone(440)) << setting << ": no sound device, the bell rings instead";
  }
  // A window asked for where none can open: the fallback shows the screen
  // instead (here: nothing, standard output being no terminal), no crash.
  auto d = pc::MakeDisplay("window", false);
  pc::VideoState v;
  v.Mode = pc::VideoMode::Cga4;
  d->ModeChanged(v);
  d->Refresh(v);
  EXPECT_FALSE(d->HasInput());
  d->Restore();
  if (saved) setenv("DISPLAY", keep.c_str(), 1);
}

// What a display writes to standard output while fn runs.
template <typename Fn>
std::string StandardOutputOf(Fn fn) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  FILE* capture = std::tmpfile();
  dup2(fileno(capture), STDOUT_FILENO);
  fn();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::string out;
  std::rewind(capture);
  for (int c; (c = std::fgetc(capture)) != EOF;) out += static_cast<char>(c);
  std::fclose(capture);
  return out;
}

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(DisplayChoice, TerminalPictureGoesToStandardOutput) {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  pc::VideoState v;
  v.Mode = pc::VideoMode::Cga4;
  // Asked for by name, and chosen when output is a terminal and no desktop is there.
  for (const char* setting : {"terminal", ""}) {
    const std::string out = StandardOutputOf([&] {
      auto d = pc::MakeDisplay(setting, true);
      d->ModeChanged(v);
      d->Restore();
    });
    EXPECT_EQ(out.rfind("\x1b[?1049h", 0), 0u) << setting;
    EXPECT_NE(out.find("\x1b[?1049l"), std::string::npos) << setting;
    // Not a terminal here: drawn for 80 x 24, 64 x 24 cells.
    EXPECT_EQ(Count(out, "\xe2\x96\x80"), 64u * 24u) << setting;
  }
}

}  // namespace
