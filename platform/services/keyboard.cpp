// The keyboard: the bytes of standard input (or of the window, which sends
// the same sequences) decoded into the PC's keys. Enter is CR, LF or CR LF;
// the terminal's escape sequences become extended keys (0, then a scan code).
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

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

const detail::RunStart keyboardStart{[](Machine&) {
  pushedBack.clear();
  afterCr = false;
  pendingScan.reset();
}};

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

void PushBack(int byte) {
  if (byte >= 0) pushedBack.push_back(static_cast<char>(byte));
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

// After "ESC [": parameters, intermediates, then the final byte 40h..7Eh.
detail::KeyEvent DecodeControlSequence() {
  int byte = RawByte(SequenceWaitMs);
  if (byte == '[') {
    // The Linux console's F1..F5: ESC [ [ A..E.
    int key = RawByte(SequenceWaitMs);
    if (key >= 'A' && key <= 'E')
      return {detail::KeyEvent::Extended, static_cast<std::uint8_t>(59 + key - 'A')};
    PushBack(key);
    return {detail::KeyEvent::Extended, ScanOther};
  }
  int firstNumber = -1;
  bool inFirstNumber = true;
  for (;;) {
    if (byte < 0) return {detail::KeyEvent::Char, KeyEsc};  // cut short: take it as Esc
    if (byte >= 0x40 && byte <= 0x7e) break;
    if (byte >= 0x30 && byte <= 0x3f) {
      if (byte >= '0' && byte <= '9' && inFirstNumber)
        firstNumber = std::min((firstNumber < 0 ? 0 : firstNumber) * 10 + (byte - '0'), 1000);
      else
        inFirstNumber = false;
    } else if (byte < 0x20 || byte > 0x2f) {
      // Not part of a sequence: the sequence ends here, the byte is a key.
      PushBack(byte);
      return {detail::KeyEvent::Extended, ScanOther};
    }
    byte = RawByte(SequenceWaitMs);
  }
  std::uint8_t scan = byte == '~' ? TildeKeyScan(firstNumber) : LetterKeyScan(byte);
  return {detail::KeyEvent::Extended, scan};
}

detail::KeyEvent DecodeEscape() {
  int next = RawByte(SequenceWaitMs);
  if (next == '[') return DecodeControlSequence();
  if (next == 'O') {
    int key = RawByte(SequenceWaitMs);
    if (key >= 0x20 && key <= 0x7e) return {detail::KeyEvent::Extended, LetterKeyScan(key)};
    // Esc followed by a typed "O".
    PushBack('O');
    PushBack(key);
    return {detail::KeyEvent::Char, KeyEsc};
  }
  PushBack(next);
  return {detail::KeyEvent::Char, KeyEsc};
}

}  // namespace

namespace detail {

KeyEvent NextKeyEvent() {
  for (;;) {
    int byte = RawByte(-1);
    if (byte == InputEnd) return {KeyEvent::End, KeyEsc};
    bool wasAfterCr = afterCr;
    afterCr = byte == '\r';
    if (byte == '\r') return {KeyEvent::Char, KeyEnter};
    if (byte == '\n') {
      if (wasAfterCr) continue;
      return {KeyEvent::Char, KeyEnter};
    }
    if (byte == Esc) return DecodeEscape();
    return {KeyEvent::Char, static_cast<std::uint8_t>(byte)};
  }
}

}  // namespace detail

std::uint8_t ReadKey() {
  if (pendingScan) {
    std::uint8_t scan = *pendingScan;
    pendingScan.reset();
    return scan;
  }
  detail::KeyEvent event = detail::NextKeyEvent();
  switch (event.kind) {
    case detail::KeyEvent::End:
      return KeyEsc;
    case detail::KeyEvent::Extended:
      pendingScan = event.code;
      return 0;
    case detail::KeyEvent::Char:
      break;
  }
  return event.code;
}

bool KeyWaiting() {
  detail::RefreshIfDue();
  detail::CheckStop();
  if (pendingScan) return true;
  for (;;) {
    int byte = RawByte(0);
    if (byte < 0) return false;
    if (byte == '\n' && afterCr) {
      afterCr = false;  // the second half of a CR LF: no key of its own
      continue;
    }
    pushedBack.insert(pushedBack.begin(), static_cast<char>(byte));
    return true;
  }
}

bool PauseUnlessKey(std::uint32_t ms) {
  if (KeyWaiting()) return true;
  if (Video().Mode != VideoMode::Text) ShowScreen();
  const bool input = detail::CurrentMachine().WaitForInput(ms);
  detail::CheckStop();
  return input && KeyWaiting();
}

}  // namespace pc
