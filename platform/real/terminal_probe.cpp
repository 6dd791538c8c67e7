#include "platform/real/terminal_probe.h"

#include <chafa.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/real/write_all.h"

extern char** environ;

namespace pc {
namespace {

constexpr char Esc = '\x1b';

// The numbers of a control sequence's parameters ("63;1;4" gives 63, 1, 4).
std::vector<int> Numbers(std::string_view params) {
  std::vector<int> n;
  while (true) {
    const std::size_t semi = params.find(';');
    const std::string_view field = params.substr(0, semi);
    int value = 0;
    std::from_chars(field.data(), field.data() + field.size(), value);
    n.push_back(value);
    if (semi == std::string_view::npos) return n;
    params.remove_prefix(semi + 1);
  }
}

// A control sequence ESC [ ... final: true when it was an answer.
bool TakeControlAnswer(std::string_view params, char final, TerminalAnswers& a) {
  if (final == 'c' && params.size() > 1 && params[0] == '?') {
    const std::vector<int> n = Numbers(params.substr(1));
    a.Answered = true;
    for (std::size_t i = 1; i < n.size(); ++i) a.Sixel = a.Sixel || n[i] == 4;
    return true;
  }
  // XTSMGRAPHICS: ? item ; status ; values. Only the sixel geometry (item
  // 2) read with success and two sizes counts; anything else is still an
  // answer, no key.
  if (final == 'S' && !params.empty() && params[0] == '?') {
    const std::string_view fields = params.substr(1);
    const std::vector<int> n = Numbers(fields);
    const bool plain = fields.find_first_not_of("0123456789;") == std::string_view::npos;
    if (plain && n.size() == 4 && n[0] == 2 && n[1] == 0 && n[2] > 0 && n[3] > 0)
      a.SixelLimit = {n[2], n[3]};
    return true;
  }
  if (final == 't' && !params.empty() && params[0] == '6') {
    const std::vector<int> n = Numbers(params);
    if (n.size() == 3 && n[1] > 0 && n[2] > 0) {
      a.CellHeight = n[1];
      a.CellWidth = n[2];
    }
    return true;
  }
  return false;
}

bool Named(const char* name, std::string_view prefix) {
  const char* value = std::getenv(name);
  return value != nullptr && std::string_view(value).substr(0, prefix.size()) == prefix;
}

}  // namespace

std::string TerminalQueries(bool multiplexer) {
  // A multiplexer takes an application command string for the pane's title
  // (tmux keeps it after the program), and passes no kitty images anyway.
  std::string queries = multiplexer ? "" : "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  queries += "\x1b[?2;1;0S";  // XTSMGRAPHICS: the sixel geometry's limit
  queries += "\x1b[16t";      // the cell size in pixels
  queries += "\x1b[c";        // primary device attributes
  return queries;
}

bool InsideMultiplexer() {
  return Named("TMUX", "") || Named("TERM", "screen") || Named("TERM", "tmux");
}

TerminalAnswers ParseTerminalAnswers(std::string_view bytes) {
  TerminalAnswers a;
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (bytes[i] == Esc && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < bytes.size() && !(bytes[end] >= 0x40 && bytes[end] <= 0x7E)) ++end;
      if (end < bytes.size() &&
          TakeControlAnswer(bytes.substr(i + 2, end - i - 2), bytes[end], a)) {
        i = end + 1;
        continue;
      }
    } else if (bytes.substr(i, 3) == "\x1b_G") {
      const std::size_t end = bytes.find("\x1b\\", i);
      if (end != std::string_view::npos) {
        a.Kitty = a.Kitty || bytes.substr(i, end - i).find(";OK") != std::string_view::npos;
        i = end + 2;
        continue;
      }
    }
    a.Keys += bytes[i++];
  }
  return a;
}

TerminalHints TerminalNamedByEnvironment() {
  ChafaTermDb* db = chafa_term_db_get_default();
  ChafaTermInfo* info = chafa_term_db_detect(db, environ);
  TerminalHints h;
  h.Kitty = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1);
  h.Iterm = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_ITERM2_IMAGE);
  h.Sixel = chafa_term_info_have_seq(info, CHAFA_TERM_SEQ_BEGIN_SIXELS);
  chafa_term_info_unref(info);
  h.Multiplexer = InsideMultiplexer();
  return h;
}

TerminalPictureKind ChooseTerminalPicture(const TerminalHints& hints,
                                          const TerminalAnswers& answers) {
  using enum TerminalPictureKind;
  if (answers.Kitty) return Kitty;
  // A multiplexer passes on the names of the terminal outside it, not its images.
  if (hints.Multiplexer) return answers.Sixel ? Sixel : Symbols;
  if (hints.Iterm) return Iterm;
  if (answers.Sixel) return Sixel;
  if (!answers.Answered && hints.Kitty) return Kitty;
  if (!answers.Answered && hints.Sixel) return Sixel;
  return Symbols;
}

TerminalAnswers AskTerminal(int timeoutMs) {
  struct stat out {};
  if (isatty(STDOUT_FILENO) != 1 || fstat(STDOUT_FILENO, &out) != 0) return {};
  // The answer comes on the terminal's input: standard input when that is
  // the same terminal, else the terminal opened anew.
  struct stat in {};
  const bool inputIsIt =
      isatty(STDIN_FILENO) == 1 && fstat(STDIN_FILENO, &in) == 0 && in.st_rdev == out.st_rdev;
  int fd = STDIN_FILENO;
  if (!inputIsIt) {
    const char* name = ttyname(STDOUT_FILENO);
    fd = name ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (fd < 0) return {};
  }
  termios saved{};
  const bool haveMode = tcgetattr(fd, &saved) == 0;
  if (haveMode) {
    termios quiet = saved;  // answers arrive unechoed and without waiting for Enter
    quiet.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
    quiet.c_cc[VMIN] = 1;
    quiet.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &quiet);
  }

  WriteAll(STDOUT_FILENO, TerminalQueries(InsideMultiplexer()));
  std::string bytes;
  TerminalAnswers answers;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!answers.Answered) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[256];
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) break;
    if (n > 0) bytes.append(chunk, static_cast<std::size_t>(n));
    answers = ParseTerminalAnswers(bytes);
  }

  if (haveMode) tcsetattr(fd, TCSANOW, &saved);
  if (!inputIsIt) {
    close(fd);
    answers.Keys.clear();  // typed into a terminal the program does not read
  }
  return answers;
}

}  // namespace pc
