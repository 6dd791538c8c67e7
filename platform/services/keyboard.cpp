// The keyboard: the bytes of standard input (or of the window, which sends
// the same sequences) decoded into the PC's keys. Enter is CR, LF or CR LF;
// the terminal's escape sequences become extended keys (0, then a scan code).
// The terminal's answers to the display's queries that come too late for it
// land here too; they are no keys and are dropped whole.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/services/common.h"

namespace pc {
namespace {

constexpr char Esc = 0x1b;
// How long the rest of an escape sequence may take to arrive; a lone ESC is
// the Esc key.
constexpr int SequenceWaitMs = 30;
// Scan code of an extended key that has no PC counterpart here.
constexpr std::uint8_t ScanOther = 0xff;

// Bytes taken from the machine but not yet decoded (a look-ahead that turned
// out to start the next key).
std::string pushedBack;
// The last key was a CR: an LF right behind it belongs to the same Enter.
bool afterCr = false;
// The scan code still owed after ReadKey returned 0 for an extended key.
std::optional<std::uint8_t> pendingScan;
// A key KeyWaiting decoded to see that it is one, for the next read.
std::optional<detail::KeyEvent> lookedAhead;

const detail::RunStart keyboardStart{[](Machine&) {
  pushedBack.clear();
  afterCr = false;
  pendingScan.reset();
  lookedAhead.reset();
}};

using detail::KeyEvent;
constexpr KeyEvent EscKey{KeyEvent::Char, KeyEsc};
constexpr KeyEvent EndOfInput{KeyEvent::End, KeyEsc};
// What decoding a sequence gives: a key, or nothing when it was a terminal's
// answer (or the cut-off start of one).
using Decoded = std::optional<KeyEvent>;

// The next input byte, InputNone when none came within timeoutMs (0: look
// only), InputEnd at the end of input. A wait that is cut short by a stop
// request ends the program.
int RawByte(int timeoutMs) {
  if (!pushedBack.empty()) {
    int byte = static_cast<std::uint8_t>(pushedBack.front());
    pushedBack.erase(0, 1);
    return byte;
  }
  Machine& machine = detail::CurrentMachine();
  if (timeoutMs >= 0) {
    int byte = machine.InputByte(timeoutMs);
    detail::CheckStop();
    return byte;
  }
  int byte = machine.InputByte(0);
  if (byte == InputNone) {
    // About to wait for the user: what was drawn last must be on screen.
    if (Video().Mode != VideoMode::Text) ShowScreen();
    do {
      detail::CheckStop();
      byte = machine.InputByte(-1);
    } while (byte == InputNone);
  }
  detail::CheckStop();
  return byte;
}

// Bytes looked at that start the next key, in order, ahead of any still
// pushed back (InputNone and InputEnd are left out).
void PushBack(std::initializer_list<int> bytes) {
  std::string back;
  for (int byte : bytes)
    if (byte >= 0) back.push_back(static_cast<char>(byte));
  pushedBack.insert(0, back);
}

// Scan codes of the "ESC [ n ~" keys.
std::uint8_t TildeKeyScan(int n) {
  switch (n) {
    case 1:
    case 7:
      return 71;  // Home
    case 2:
      return 82;  // Ins
    case 3:
      return 83;  // Del
    case 4:
    case 8:
      return 79;  // End
    case 5:
      return 73;  // PgUp
    case 6:
      return 81;  // PgDn
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return static_cast<std::uint8_t>(59 + n - 11);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return static_cast<std::uint8_t>(64 + n - 17);
    case 23:
      return 133;  // F11
    case 24:
      return 134;  // F12
    default:
      return ScanOther;
  }
}

// Scan code of a final byte that names the key itself (CSI or SS3).
std::uint8_t LetterKeyScan(int final) {
  switch (final) {
    case 'A':
      return ScanUp;
    case 'B':
      return ScanDown;
    case 'C':
      return ScanRight;
    case 'D':
      return ScanLeft;
    case 'H':
      return 71;  // Home
    case 'F':
      return 79;  // End
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return static_cast<std::uint8_t>(59 + final - 'P');
    case 'Z':
      return 15;  // Shift-Tab
    default:
      return ScanOther;
  }
}

// The answers the display asks the terminal for, told by the first two
// parameter bytes and the final byte: device attributes "ESC [ ? ... c", the
// sixel geometry "ESC [ ? ... S" and the cell size "ESC [ 6 ; ... t". No key
// sends a sequence that starts with "?".
bool IsAskedAnswer(std::string_view lead, int final) {
  if (lead.starts_with('?')) return final == 'c' || final == 'S';
  return lead == "6;" && final == 't';
}

// After "ESC [": parameters, intermediates, then the final byte 40h..7Eh.
Decoded DecodeControlSequence() {
  int byte = RawByte(SequenceWaitMs);
  if (byte == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    int key = RawByte(SequenceWaitMs);
    if (key >= 'A' && key <= 'E')
      return KeyEvent{KeyEvent::Extended, static_cast<std::uint8_t>(59 + key - 'A')};
    PushBack({key});
    return KeyEvent{KeyEvent::Extended, ScanOther};
  }
  std::string lead;  // the first two bytes after "ESC ["
  int firstNumber = -1;
  bool inFirstNumber = true;
  for (;;) {
    if (byte < 0) {
      // Cut short: the start of an answer is dropped, anything else taken as Esc.
      if (!lead.starts_with('?')) return EscKey;
      return byte == InputEnd ? Decoded{EndOfInput} : std::nullopt;
    }
    if (byte >= 0x40 && byte <= 0x7e) break;
    if (lead.size() < 2) lead.push_back(static_cast<char>(byte));
    if (byte >= 0x30 && byte <= 0x3f) {
      if (byte >= '0' && byte <= '9' && inFirstNumber)
        firstNumber = std::min((firstNumber < 0 ? 0 : firstNumber) * 10 + (byte - '0'), 1000);
      else
        inFirstNumber = false;
    } else if (byte < 0x20 || byte > 0x2f) {
      // Not part of a sequence: the sequence ends here, the byte is a key.
      PushBack({byte});
      return KeyEvent{KeyEvent::Extended, ScanOther};
    }
    byte = RawByte(SequenceWaitMs);
  }
  if (IsAskedAnswer(lead, byte)) return std::nullopt;
  std::uint8_t scan = byte == '~' ? TildeKeyScan(firstNumber) : LetterKeyScan(byte);
  return KeyEvent{KeyEvent::Extended, scan};
}

// After "ESC _": an application program command, as a kitty graphics answer
// is, dropped up to its ESC \ (or up to an ESC that starts something else,
// which is decoded again). "ESC _" with nothing behind it is Esc, then "_".
Decoded SkipApplicationCommand() {
  int byte = RawByte(SequenceWaitMs);
  if (byte < 0) {
    PushBack({'_'});
    return EscKey;
  }
  for (;; byte = RawByte(SequenceWaitMs)) {
    if (byte == InputEnd) return EndOfInput;
    if (byte == InputNone) return std::nullopt;  // cut short: dropped as far as it came
    if (byte != Esc) continue;
    const int next = RawByte(SequenceWaitMs);
    if (next == InputEnd) return EndOfInput;
    if (next >= 0 && next != '\\') PushBack({Esc, next});
    return std::nullopt;
  }
}

Decoded DecodeEscape() {
  int next = RawByte(SequenceWaitMs);
  if (next == '[') return DecodeControlSequence();
  if (next == '_') return SkipApplicationCommand();
  if (next == 'O') {
    int key = RawByte(SequenceWaitMs);
    if (key >= 0x20 && key <= 0x7e) return KeyEvent{KeyEvent::Extended, LetterKeyScan(key)};
    // Esc followed by a typed "O".
    PushBack({'O', key});
    return EscKey;
  }
  PushBack({next});
  return EscKey;
}

// The next key, the first byte waited for at most firstWaitMs (-1: as long
// as it takes); nothing when none came in that time. A terminal's answer is
// skipped, and so is the LF of a CR LF.
Decoded DecodeKey(int firstWaitMs) {
  for (;;) {
    int byte = RawByte(firstWaitMs);
    if (byte == InputNone) return std::nullopt;
    if (byte == InputEnd) return EndOfInput;
    bool wasAfterCr = afterCr;
    afterCr = byte == '\r';
    if (byte == '\r') return KeyEvent{KeyEvent::Char, KeyEnter};
    if (byte == '\n') {
      if (wasAfterCr) continue;
      return KeyEvent{KeyEvent::Char, KeyEnter};
    }
    if (byte == Esc) {
      if (Decoded key = DecodeEscape()) return key;
      continue;
    }
    return KeyEvent{KeyEvent::Char, static_cast<std::uint8_t>(byte)};
  }
}

std::uint32_t MsUntil(Machine& machine, std::chrono::steady_clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - machine.Now()).count();
  return static_cast<std::uint32_t>(std::max<decltype(left)>(left, 0));
}

}  // namespace

namespace detail {

KeyEvent NextKeyEvent() {
  if (lookedAhead) {
    const KeyEvent key = *lookedAhead;
    lookedAhead.reset();
    return key;
  }
  return *DecodeKey(-1);
}

}  // namespace detail

std::uint8_t ReadKey() {
  if (pendingScan) {
    std::uint8_t scan = *pendingScan;
    pendingScan.reset();
    return scan;
  }
  KeyEvent event = detail::NextKeyEvent();
  switch (event.kind) {
    case KeyEvent::End:
      return KeyEsc;
    case KeyEvent::Extended:
      pendingScan = event.code;
      return 0;
    case KeyEvent::Char:
      break;
  }
  return event.code;
}

// The waiting bytes are decoded now: only a whole key counts, not an answer
// or the LF of a CR LF. The end of input is left to be read again (a window
// may still bring keys).
bool KeyWaiting() {
  detail::RefreshIfDue();
  detail::CheckStop();
  if (pendingScan || lookedAhead) return true;
  const Decoded key = DecodeKey(0);
  if (!key || key->kind == KeyEvent::End) return false;
  lookedAhead = key;
  return true;
}

// Input that is no key (an answer) does not end the pause: the rest of the
// time is waited for a key.
bool PauseUnlessKey(std::uint32_t ms) {
  if (KeyWaiting()) return true;
  if (Video().Mode != VideoMode::Text) ShowScreen();
  Machine& machine = detail::CurrentMachine();
  const auto deadline = machine.Now() + std::chrono::milliseconds(ms);
  std::uint32_t left = ms;
  for (;;) {
    const bool input = machine.WaitForInput(left);
    detail::CheckStop();
    if (!input) return false;
    if (KeyWaiting()) return true;
    if (left == 0) return false;
    left = MsUntil(machine, deadline);
  }
}

}  // namespace pc
