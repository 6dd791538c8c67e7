// The image protocols' payloads as the programs send them, decoded: the
// picture is the screen scaled nearest-neighbour at 4:3, as large as the
// terminal allows, centred, and leaving takes it off the terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "tests/support/child_process.h"
#include "tests/support/scratch_dir.h"
#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

struct Sent {
  Image Picture;
  int Columns = 0, Rows = 0;  // cells the picture is placed on
  int Row = 0, Column = 0;    // where the cursor was put for it, 1-based
  std::size_t End = 0;        // just after it in the output
};

int Key(std::string_view keys, std::string_view name) {
  // Appended piece by piece: "," + std::string(...) draws a false overflow
  // warning from GCC 12's optimiser.
  std::string all(1, ',');
  all.append(keys).push_back(',');
  std::string field(1, ',');
  field.append(name).push_back('=');
  const std::size_t at = all.find(field);
  if (at == std::string::npos) return -1;
  return std::atoi(all.c_str() + at + name.size() + 2);
}

// The cursor position set last before offset at.
void CursorBefore(const std::string& out, std::size_t at, Sent& sent) {
  const std::size_t h = out.rfind('H', at);
  const std::size_t csi = out.rfind("\x1b[", h);
  if (h == std::string::npos || csi == std::string::npos) return;
  std::sscanf(out.c_str() + csi, "\x1b[%d;%dH", &sent.Row, &sent.Column);
}

// The last kitty image: APC G sequences, the first with the keys, the
// payload in chunks, f=32 RGBA.
std::optional<Sent> LastKittyImage(const std::string& out) {
  const std::size_t start = out.rfind("\x1b_Ga=T,");
  if (start == std::string::npos) return std::nullopt;
  Sent sent;
  CursorBefore(out, start, sent);
  std::vector<std::uint8_t> rgba;
  std::string_view keys;
  std::size_t at = start;
  for (;;) {
    const std::size_t end = out.find("\x1b\\", at);
    if (end == std::string::npos) return std::nullopt;
    std::string_view chunk(out.data() + at + 3, end - at - 3);  // after ESC _ G
    const std::size_t semi = chunk.find(';');
    const std::string_view head = chunk.substr(0, semi);
    if (keys.empty()) keys = head;
    if (semi != std::string_view::npos) {  // each chunk is base64 of its own
      const std::vector<std::uint8_t> bytes = Base64Decode(chunk.substr(semi + 1));
      rgba.insert(rgba.end(), bytes.begin(), bytes.end());
    }
    at = end + 2;
    if (Key(head, "m") != 1 || out.compare(at, 3, "\x1b_G") != 0) break;
  }
  sent.End = at;
  EXPECT_EQ(Key(keys, "f"), 32) << keys;
  sent.Picture.Width = Key(keys, "s");
  sent.Picture.Height = Key(keys, "v");
  sent.Columns = Key(keys, "c");
  sent.Rows = Key(keys, "r");
  if (sent.Picture.Width <= 0 ||
      rgba.size() != static_cast<std::size_t>(sent.Picture.Width) * sent.Picture.Height * 4)
    return std::nullopt;
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    EXPECT_EQ(rgba[i + 3], 255) << "opaque";
    sent.Picture.Pixels.insert(sent.Picture.Pixels.end(), rgba.begin() + i, rgba.begin() + i + 3);
  }
  return sent;
}

std::uint32_t Little(const std::vector<std::uint8_t>& b, std::size_t at, int size) {
  std::uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | b.at(at + i);
  return v;
}

// The last iTerm2 inline image: OSC 1337 File=...:BASE64 BEL, the file an
// uncompressed little-endian TIFF, one strip of RGB or RGBA.
std::optional<Sent> LastItermImage(const std::string& out) {
  const std::size_t start = out.rfind("\x1b]1337;File=");
  if (start == std::string::npos) return std::nullopt;
  Sent sent;
  CursorBefore(out, start, sent);
  const std::size_t colon = out.find(':', start);
  const std::size_t end = out.find_first_of("\a\x1b", colon);
  if (colon == std::string::npos || end == std::string::npos) return std::nullopt;
  std::string keys(out.data() + start + 12, colon - start - 12);
  std::replace(keys.begin(), keys.end(), ';', ',');
  sent.Columns = Key(keys, "width");
  sent.Rows = Key(keys, "height");
  EXPECT_NE(keys.find("inline=1"), std::string::npos) << keys;
  sent.End = end + (out[end] == '\a' ? 1 : 2);
  const std::vector<std::uint8_t> tiff =
      Base64Decode(std::string_view(out).substr(colon + 1, end - colon - 1));
  if (tiff.size() < 8 || tiff[0] != 'I' || tiff[1] != 'I' || Little(tiff, 2, 2) != 42)
    return std::nullopt;
  const std::size_t ifd = Little(tiff, 4, 4);
  std::uint32_t width = 0, height = 0, strip = 0, samples = 1, compression = 1;
  for (std::uint32_t i = 0, n = Little(tiff, ifd, 2); i < n; ++i) {
    const std::size_t e = ifd + 2 + 12 * i;
    const std::uint32_t tag = Little(tiff, e, 2), type = Little(tiff, e + 2, 2);
    const std::uint32_t value = type == 3 ? Little(tiff, e + 8, 2) : Little(tiff, e + 8, 4);
    if (tag == 256) width = value;
    if (tag == 257) height = value;
    if (tag == 259) compression = value;
    if (tag == 273) strip = value;
    if (tag == 277) samples = value;
  }
  EXPECT_EQ(compression, 1u);
  if (samples < 3 || strip + std::size_t{width} * height * samples > tiff.size())
    return std::nullopt;
  sent.Picture.Width = static_cast<int>(width);
  sent.Picture.Height = static_cast<int>(height);
  for (std::size_t p = 0; p < std::size_t{width} * height; ++p) {
    const auto pixel = tiff.begin() + static_cast<std::ptrdiff_t>(strip + p * samples);
    sent.Picture.Pixels.insert(sent.Picture.Pixels.end(), pixel, pixel + 3);
  }
  return sent;
}

// A terminal of Columns x Rows cells of CellWidth x CellHeight pixels; a
// pipe instead (Terminal false) is taken as 80 x 24 cells of 8 x 16.
struct Window {
  bool Terminal;
  int Columns, Rows, CellWidth, CellHeight;
};
constexpr Window Pipe{false, 80, 24, 8, 16};

struct Case {
  const char* Kind;
  const char* Binary;
  bool Cga;
  Window Size;
};

std::optional<Sent> LastImage(const Case& c, const std::string& out) {
  return std::string_view(c.Kind) == "kitty" ? LastKittyImage(out) : LastItermImage(out);
}

// Pixels of the picture in the image that are not the screen pixel they
// fall on (nearest neighbour), the picture being the box of what is not
// black (the frame is not).
int WrongPixels(const Image& image, bool cga, const Box& box) {
  int wrong = 0;
  for (int y = 0; y < box.Height; ++y) {
    for (int x = 0; x < box.Width; ++x) {
      const Rgb want =
          ShownColour(PictureColour(x * 320 / box.Width, y * 200 / box.Height, cga), cga);
      if (image.At(box.Left + x, box.Top + y) != want) ++wrong;
    }
  }
  return wrong;
}

std::string CaseName(const Case& c) {
  const Window& w = c.Size;
  return std::string(c.Kind) + (c.Cga ? "Vindra" : "Panorel") +
         (w.Terminal ? "On" + std::to_string(w.Columns) + "x" + std::to_string(w.Rows) + "Cells" +
                           std::to_string(w.CellWidth) + "x" + std::to_string(w.CellHeight)
                     : "OnAPipe");
}
void PrintTo(const Case& c, std::ostream* os) {
  *os << CaseName(c);
}

class ImagePayload : public testing::TestWithParam<Case> {};

TEST_P(ImagePayload, IsTheScreenScaledSharpAtFourToThree) {
  const Case c = GetParam();
  testsupport::ScratchDir dir("terminal-payload");
  WriteBlockPicture(dir.Path("blocks.gif"), c.Cga);
  const Window& w = c.Size;
  testsupport::ChildOptions options;
  options.Env = {"PC_DISPLAY=terminal", std::string("PC_TERMINAL=") + c.Kind,
                 "PC_CAPTURE=" + dir.Path("shot.png")};
  options.Terminal = w.Terminal;
  options.Window = {static_cast<unsigned short>(w.Rows), static_cast<unsigned short>(w.Columns),
                    static_cast<unsigned short>(w.Columns * w.CellWidth),
                    static_cast<unsigned short>(w.Rows * w.CellHeight)};
  testsupport::ChildProcess program(c.Binary, {dir.Path("blocks.gif")}, options);
  if (w.Terminal) {
    ASSERT_TRUE(program.WaitFor("Press <Enter>", 30000));
  }
  program.Send("\r");
  // Drawn, the picture waits for a key; the frame sent before that wait is the whole screen.
  // The newest complete image is decoded, once, and the output looked at
  // at most every 300 ms: a slow build must not spend its time on the frames
  // drawn on the way.
  std::size_t checked = std::string::npos;
  auto lastLook = std::chrono::steady_clock::now() - std::chrono::seconds(1);
  const bool shown = program.WaitUntil(
      [&](const std::string& out) {
        if (std::chrono::steady_clock::now() - lastLook < std::chrono::milliseconds(300))
          return false;
        lastLook = std::chrono::steady_clock::now();
        const bool kitty = std::string_view(c.Kind) == "kitty";
        const std::size_t start = out.rfind(kitty ? "\x1b_Ga=T," : "\x1b]1337;File=");
        if (start == std::string::npos || start == checked ||
            out.find(kitty ? "\x1b_Gm=0\x1b\\" : "\a", start) == std::string::npos)
          return false;
        checked = start;
        const auto sent = LastImage(c, out);
        if (!sent) return false;
        const Box box = BoxOfPixelsOtherThan(sent->Picture, {0, 0, 0}, {0, 0, 0}, 0);
        return box.Width > 0 && WrongPixels(sent->Picture, c.Cga, box) == 0;
      },
      120000);
  // A key (any for vindra, Esc for panorel), or the end of the keys, ends the program.
  if (w.Terminal) {
    program.Send(c.Cga ? "\r" : "\x1b");
  } else {
    program.CloseInput();
  }
  EXPECT_EQ(program.Finish(30000), 0);
  const std::string& out = program.Output();
  const auto sent = LastImage(c, out);
  ASSERT_TRUE(sent) << "no image in the output";
  const Image& image = sent->Picture;
  const Box box = BoxOfPixelsOtherThan(image, {0, 0, 0}, {0, 0, 0}, 0);
  EXPECT_TRUE(shown) << WrongPixels(image, c.Cga, box) << " pixels of the last image are wrong";

  // The screen the program captured is the one expected.
  const auto capture = ReadCapture(dir.Path("shot.png"));
  ASSERT_TRUE(capture);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x)
      ASSERT_EQ(capture->At(x, y), ShownColour(PictureColour(x, y, c.Cga), c.Cga)) << x << "," << y;
  }

  // The canvas: whole cells, centred across, above the last row.
  EXPECT_EQ(image.Width, sent->Columns * w.CellWidth);
  EXPECT_EQ(image.Height, sent->Rows * w.CellHeight);
  EXPECT_LE(std::abs(w.Columns - 2 * (sent->Column - 1) - sent->Columns), 1) << "centred";
  EXPECT_GE(sent->Row, 1);
  EXPECT_LE(sent->Row - 1 + sent->Rows, w.Rows - 1);
  // The picture in it: 4:3, as large as the room above the last row, centred.
  EXPECT_LE(std::abs(3 * box.Width - 4 * box.Height), 4) << box.Width << "x" << box.Height;
  const int room = std::min((w.Rows - 1) * w.CellHeight, w.Columns * w.CellWidth * 3 / 4);
  EXPECT_GE(box.Height, room - 3);
  EXPECT_LE(std::abs(image.Width - 2 * box.Left - box.Width), 1) << "centred in the canvas";

  // Leaving: the picture is taken off before the alternate screen is left.
  const std::string rest = out.substr(sent->End);
  const std::size_t leave = rest.find("\x1b[?1049l");
  ASSERT_NE(leave, std::string::npos);
  EXPECT_NE(rest.find("\x1b[?25h"), std::string::npos) << "cursor shown";
  EXPECT_LT(rest.find("\x1b[2J"), leave);
  if (std::string_view(c.Kind) == "kitty") {
    EXPECT_LT(rest.find("\x1b_Ga=d,d=A\x1b\\"), leave);
  }
}

// Canvas widths odd and even, not all multiples of four: 640 (8 x 16 cells
// assumed), 483 (69 cells of 7), 245 (49 cells of 5).
constexpr Window Odd{true, 81, 25, 7, 15};
constexpr Window Narrow{true, 80, 24, 5, 8};
INSTANTIATE_TEST_SUITE_P(Programs, ImagePayload,
                         testing::Values(Case{"kitty", VINDRA_BINARY, true, Pipe},
                                         Case{"kitty", PANOREL_BINARY, false, Odd},
                                         Case{"kitty", VINDRA_BINARY, true, Narrow},
                                         Case{"iterm", PANOREL_BINARY, false, Pipe},
                                         Case{"iterm", VINDRA_BINARY, true, Odd},
                                         Case{"iterm", PANOREL_BINARY, false, Narrow}),
                         [](const auto& info) { return CaseName(info.param); });

}  // namespace
}  // namespace terminaltest
