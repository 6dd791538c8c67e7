// The main screen after the picture, in a terminal that rewraps its main
// screen when its window is resized while the alternate screen shows
// (kitty): the cursor the alternate screen saved is moved with the text
// only when it stands on text; on an empty line below the text it keeps
// its place. Resized and stopped (Ctrl-Z), the shell's lines must come
// below the program's, none over them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/real/display_modes.h"
#include "platform/services/vga_palette.h"

namespace {

// The main screen as rows of cells ('\0' never written); what is sent
// while the alternate screen shows is not kept.
struct RewrappingTerminal {
  int Width, Height;
  std::vector<std::string> Rows;
  std::vector<bool> Continued;  // the row's text goes on in the next row
  int X = 0, Y = 0, SavedX = 0, SavedY = 0;
  bool Alternate = false;

  RewrappingTerminal(int width, int height)
      : Width(width),
        Height(height),
        Rows(height, std::string(width, '\0')),
        Continued(height, false) {}

  void Feed(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\x1b') {
        i = Escape(s, i);
      } else if (Alternate) {
        continue;
      } else if (s[i] == '\r') {
        X = 0;
      } else if (s[i] == '\n') {
        LineFeed();
      } else {
        if (X == Width) {
          Continued[Y] = true;
          LineFeed();
          X = 0;
        }
        Rows[Y][X++] = s[i];
      }
    }
  }

  // The last byte of the sequence at i; the alternate screen entered (its
  // cursor saved) or left (restored); anything else skipped.
  std::size_t Escape(std::string_view s, std::size_t i) {
    if (s.substr(i, 8) == "\x1b[?1049h") {
      SavedX = X, SavedY = Y, Alternate = true;
      return i + 7;
    }
    if (s.substr(i, 8) == "\x1b[?1049l") {
      X = SavedX, Y = SavedY, Alternate = false;
      return i + 7;
    }
    if (i + 1 < s.size() && s[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < s.size() && !(s[end] >= 0x40 && s[end] <= 0x7E)) ++end;
      return end;
    }
    const std::size_t st = s.find("\x1b\\", i + 1);  // APC, DCS
    return st == std::string_view::npos ? s.size() : st + 1;
  }

  void LineFeed() {
    if (Y + 1 < Height) {
      ++Y;
      return;
    }
    Rows.erase(Rows.begin());
    Continued.erase(Continued.begin());
    Rows.emplace_back(Width, '\0');
    Continued.push_back(false);
  }

  // The rows below the last one with text are left out; each line of text
  // is wrapped anew, its unwritten cells at the end dropped. The saved
  // cursor goes with the cell it stands on, or with the end of its line's
  // text when it stands past it; on a row left out it keeps its place.
  void Resize(int width) {
    int content = Height;
    while (content > 0 && Rows[content - 1].find_first_not_of('\0') == std::string::npos) --content;
    std::vector<std::string> lines;
    int savedLine = -1, savedOffset = 0;
    for (int r = 0; r < content; ++r) {
      if (r == 0 || !Continued[r - 1]) lines.emplace_back();
      std::string text = Rows[r];
      if (!Continued[r]) text.erase(text.find_last_not_of('\0') + 1);
      if (r == SavedY) {
        savedLine = static_cast<int>(lines.size()) - 1;
        savedOffset = static_cast<int>(lines.back().size()) + SavedX;
      }
      lines.back() += text;
    }
    Width = width;
    std::vector<std::string> rows;
    std::vector<bool> continued;
    for (int l = 0; l < static_cast<int>(lines.size()); ++l) {
      const std::string& line = lines[l];
      for (std::size_t at = 0;; at += width) {
        if (l == savedLine && savedOffset >= static_cast<int>(at) &&
            (savedOffset < static_cast<int>(at) + width || at + width >= line.size())) {
          SavedY = static_cast<int>(rows.size());
          SavedX = std::min(savedOffset - static_cast<int>(at), width - 1);
        }
        std::string row = line.substr(std::min(at, line.size()), width);
        row.resize(width, '\0');
        rows.push_back(row);
        continued.push_back(at + width < line.size());
        if (at + width >= line.size()) break;
      }
    }
    rows.resize(Height, std::string(width, '\0'));
    continued.resize(Height, false);
    Rows = rows;
    Continued = continued;
  }

  // The screen's text, its wrapped rows joined again: a line of text a
  // line, unwritten cells as spaces, those at a line's end dropped.
  std::string Text() const {
    std::string text;
    for (std::size_t r = 0; r < Rows.size(); ++r) {
      std::string row = Rows[r];
      for (char& c : row) c = c == '\0' ? ' ' : c;
      if (Continued[r]) {
        text += row;
        continue;
      }
      row.erase(row.find_last_not_of(' ') + 1);
      text += row + "\n";
    }
    return text;
  }
};

pc::VideoState BlockScreen() {
  pc::VideoState v;
  v.Mode = pc::VideoMode::Vga13;
  v.Dac = pc::VgaDefaultPalette();
  for (int i = 0; i < 320 * 200; ++i) v.VgaMemory[i] = static_cast<std::uint8_t>(i % 16);
  return v;
}

// The viewer's last lines before its picture, the picture resized from 80
// columns to narrower ones and wider again, Ctrl-Z, the shell's lines: the
// program's lines stay whole and the shell's come after them.
TEST(TerminalReturn, ResizedThenStoppedTheShellWritesBelowTheProgramsLines) {
  const std::string banner =
      "Screen width =  320  Screen height   =  200\n"
      "Bits of color=    8  Number of colors=   256\n"
      "Press <Enter> to display\n";
  for (const int width : {30, 20, 120}) {
    SCOPED_TRACE(testing::Message() << "resized to " << width << " columns");
    RewrappingTerminal terminal(80, 24);
    terminal.Feed("$ vindra picture.gif\r\n");
    for (const char c : banner) terminal.Feed(c == '\n' ? std::string("\r\n") : std::string(1, c));
    pc::TerminalSize size{80, 24, 640, 384};
    auto display = pc::MakeTerminalDisplay({[&](std::string_view s) { terminal.Feed(s); },
                                            [&] { return size; },
                                            {},
                                            {},
                                            [] { return true; }},
                                           pc::TerminalPictureKind::HalfBlocks);
    const pc::VideoState v = BlockScreen();
    display->ModeChanged(v);
    terminal.Resize(width);
    size = {width, 24, width * 8, 384};
    display->EnterAndRedraw(v);  // the program's redraw at the new size
    display->LeavePicture();     // Ctrl-Z
    terminal.Feed("\r\n[1]+  Stopped                 vindra picture.gif\r\n$ ");

    const std::string shown = terminal.Text();
    const std::size_t bits = shown.find("Bits of color=    8  Number of colors=   256\n");
    const std::size_t press = shown.find("\nPress <Enter> to display\n");
    const std::size_t stopped = shown.find("\n[1]+  Stopped                 vindra picture.gif\n$");
    EXPECT_NE(bits, std::string::npos) << shown;
    EXPECT_NE(press, std::string::npos) << shown;
    EXPECT_NE(stopped, std::string::npos) << shown;
    EXPECT_LT(bits, press) << shown;
    EXPECT_LT(press, stopped) << shown;
  }
}

// The space that marks the empty line goes only where the console left the
// cursor at the start of a line, before the alternate screen.
TEST(TerminalReturn, EmptyLineMarkedOnlyAtTheStartOfALine) {
  for (const bool atStart : {true, false}) {
    std::vector<std::string> writes;
    auto display = pc::MakeTerminalDisplay({[&](std::string_view s) { writes.emplace_back(s); },
                                            [] {
                                              return pc::TerminalSize{80, 24};
                                            },
                                            {},
                                            {},
                                            [&] { return atStart; }},
                                           pc::TerminalPictureKind::HalfBlocks);
    display->ModeChanged(BlockScreen());
    ASSERT_FALSE(writes.empty());
    EXPECT_EQ(writes[0].rfind(atStart ? " \r\x1b[?1049h" : "\x1b[?1049h", 0), 0u) << atStart;
  }
}

}  // namespace
