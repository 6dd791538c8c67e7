// The symbol picture where no pixels get through: both viewers inside tmux,
// the terminal picture on auto, the pane read back with its colours and
// its title.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "tests/terminal/terminal_run.h"

namespace terminaltest {
namespace {

// One character of the pane with the colours in force when it was read. An empty colour means the
// terminal's default.
struct Cell {
  std::string Symbol;
  std::optional<Rgb> Foreground, Background;
  bool Inverse = false;
  // The colour a flat cell shows: a space shows its background, a full
  // block its foreground.
  std::optional<Rgb> Shown() const {
    // Inverse swaps the roles: an inverse space shows its foreground, an inverse full block its
    // background.
    const bool front = (Symbol == "\xe2\x96\x88") != Inverse;
    return front ? Foreground : Background;
  }
};

// Reads a 24-bit colour whose introducing 38 or 48 is at n[i]. For 38;2;0;170;0 it returns {0,
// 170, 0} and moves i from the 38 to the last component, so that the caller's increment steps past
// the colour. Other forms give no colour and leave i alone.
std::optional<Rgb> Colour(const std::vector<int>& n, std::size_t& i) {
  if (i + 4 < n.size() + 0 && n[i + 1] == 2) {
    const Rgb c{static_cast<std::uint8_t>(n[i + 2]), static_cast<std::uint8_t>(n[i + 3]),
                static_cast<std::uint8_t>(n[i + 4])};
    i += 4;
    return c;
  }
  return std::nullopt;
}

// capture-pane -e: rows of text with SGR sequences (24-bit colours, inverse, resets).
std::vector<std::vector<Cell>> ReadPane(const std::string& text) {
  std::vector<std::vector<Cell>> rows(1);
  // The pen outlives a newline: colours set in one row carry on into the next until a sequence
  // changes them.
  Cell pen;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == '\n') {
      rows.emplace_back();
      ++i;
    } else if (text.compare(i, 2, "\x1b[") == 0) {
      const std::size_t m = text.find('m', i);
      // A sequence cut off at the end of the text stops the reading; the rows so far are kept.
      if (m == std::string::npos) break;
      std::vector<int> n;
      for (std::size_t p = i + 2; p <= m;) {
        // An empty parameter reads as 0, so the short form ESC [ m resets the pen just as ESC [ 0
        // m does.
        const std::size_t end = std::min(text.find(';', p), m);
        n.push_back(std::atoi(text.substr(p, end - p).c_str()));
        p = end + 1;
      }
      for (std::size_t k = 0; k < n.size(); ++k) {
        if (n[k] == 0) pen = {};
        if (n[k] == 7) pen.Inverse = true;
        if (n[k] == 27) pen.Inverse = false;
        if (n[k] == 39) pen.Foreground.reset();
        if (n[k] == 49) pen.Background.reset();
        if (n[k] == 38) pen.Foreground = Colour(n, k);
        if (n[k] == 48) pen.Background = Colour(n, k);
      }
      i = m + 1;
    } else {
      std::size_t length = 1;
      // The UTF-8 lead byte gives the symbol's length, so one symbol makes one cell and its index
      // in the row serves as its column. The full block starts with 0xE2 and takes 3 bytes.
      const auto lead = static_cast<unsigned char>(text[i]);
      if (lead >= 0xF0)
        length = 4;
      else if (lead >= 0xE0)
        length = 3;
      else if (lead >= 0xC0)
        length = 2;
      Cell cell = pen;
      cell.Symbol = text.substr(i, length);
      rows.back().push_back(cell);
      i += length;
    }
  }
  return rows;
}

// Runs one tmux command on the named server, without a user's configuration, and returns its
// standard output. When nothing comes back, ReadPane makes a single empty row of it, which
// PictureFault reports as no picture.
std::string Tmux(const std::string& socket, const std::string& command) {
  std::string out;
  FILE* pipe =
      popen(("tmux -L " + socket + " -f /dev/null " + command + " 2>/dev/null").c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// What the pane shows of the test picture: "" when it is the picture.
std::string PictureFault(const std::vector<std::vector<Cell>>& pane, bool cga) {
  int left = 1000, top = 1000, right = -1, bottom = -1;
  std::set<std::string> symbols;
  for (int r = 0; r < static_cast<int>(pane.size()); ++r) {
    for (int c = 0; c < static_cast<int>(pane[r].size()); ++c) {
      // Cells in default colours lie outside the picture, so the box closes around the coloured
      // ones.
      if (!pane[r][c].Foreground && !pane[r][c].Background) continue;
      left = std::min(left, c), right = std::max(right, c);
      top = std::min(top, r), bottom = std::max(bottom, r);
      symbols.insert(pane[r][c].Symbol);
    }
  }
  if (right < 0) return "no picture";
  const int columns = right - left + 1, rows = bottom - top + 1;
  // Cells about twice as tall as wide: 4:3 is columns : 2 * rows.
  if (std::abs(3 * columns - 8 * rows) > 8)
    return "not 4:3: " + std::to_string(columns) + "x" + std::to_string(rows);
  if (rows < 22) return "small: " + std::to_string(rows) + " rows";
  if (symbols.size() < 4) return "hardly any symbols: " + std::to_string(symbols.size());
  for (const Point p : FlatPoints()) {
    if (p.X < 10 || p.Y < 10 || p.X > 310 || p.Y > 190)
      continue;  // the frame is thinner than a cell
    // Scales a picture point to a cell of the box: in 64 x 24 cells, point (40, 25) falls on
    // column 8, row 3 from its corner.
    const auto& row = pane[top + p.Y * rows / 200];
    const std::size_t column = left + p.X * columns / 320;
    // Rows are only as long as the text read for them, so the column needs a check before it is
    // used.
    if (column >= row.size()) return "row too short";
    const Cell& cell = row[column];
    const Rgb want = ShownColour(PictureColour(p.X, p.Y, cga), cga);
    const auto shown = cell.Shown();
    if (!shown || !Near(*shown, want, 4))
      return "point " + std::to_string(p.X) + "," + std::to_string(p.Y) + " is " +
             (shown ? Text(*shown) : "default") + ", want " + Text(want);
  }
  return "";
}

class TmuxSymbols : public testing::TestWithParam<ProgramCase> {};

TEST_P(TmuxSymbols, ShowTheScreenAndLeaveNothing) {
  const ProgramCase c = GetParam();
  if (access("/usr/bin/tmux", X_OK) != 0) GTEST_SKIP() << "needs tmux";
  ShellRun run(c);
  ASSERT_TRUE(run.Ready());
  // A server of our own, gone with the test.
  const std::string socket = "terminal-test-" + std::to_string(getpid());
  struct Server {
    std::string Socket;
    ~Server() { Tmux(Socket, "kill-server"); }
  } server{socket};
  const std::string script =
      run.Script("PC_DISPLAY=terminal PC_TERMINAL= PC_CAPTURE=" + run.Path("shot.png"));
  Tmux(socket, "new-session -d -x 80 -y 24 \"" + script + "\"");

  std::string fault;
  const bool shown = WaitFor(
      [&] {
        fault = PictureFault(ReadPane(Tmux(socket, "capture-pane -p -e -N")), c.Cga);
        return fault.empty();
      },
      60000);
  EXPECT_TRUE(shown) << fault;

  EXPECT_EQ(run.End(30000), "0");
  std::string pane;
  EXPECT_TRUE(WaitFor(
      [&] {
        pane = Tmux(socket, "capture-pane -p -e -N");
        return pane.find("\x1b[38;2") == std::string::npos &&
               pane.find("\x1b[48;2") == std::string::npos;
      },
      30000))
      << "colours left in the pane";
  // tmux takes an application command string (the kitty graphics query) for
  // the pane's title and keeps it: the title is still tmux's own, the host's name.
  EXPECT_EQ(Tmux(socket, "display -p '#{pane_title}'"), Tmux(socket, "display -p '#{host}'"));
}

// The program's name becomes the test's suffix, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Programs, TmuxSymbols,
                         testing::Values(ProgramCase{VINDRA_BINARY, true},
                                         ProgramCase{PANOREL_BINARY, false}),
                         [](const auto& info) { return ProgramName(info.param); });

}  // namespace
}  // namespace terminaltest
