/*
 * Reads environment variables and checks their values before the machine relies on them. Each
 * checked getter fetches its text through Read, then either returns an accepted value or passes
 * the text to Refuse, which ends the process, so callers need no error path.
 */
#include "platform/real/settings.h"

#include <errno.h>
#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/machine.h"
#include "platform/pc.h"
#include "platform/real/posix_file.h"
#include "platform/real/terminal_picture.h"

namespace pc::settings {
namespace {

constexpr std::uint32_t DefaultHeap = 524288;

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

std::string Read(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

void Refuse(std::string_view name, std::string_view value, std::string_view takes) {
  const std::string line = SettingRefusalLine(program_invocation_short_name, name, value, takes);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::exit(ExitBadSetting);
}

std::uint32_t Heap() {
  const std::string text = Read("PC_HEAP");
  if (text.empty()) return DefaultHeap;
  std::uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, value);
  // Parsing stops at the first character that is no digit: "64K" gives 64 with ptr at the K, so
  // the end test refuses it. 4294967296 overflows the 32 bits and comes back as an error.
  if (error != std::errc{} || ptr != end)
    Refuse("PC_HEAP", text, "a size in bytes, a decimal number from 0 to 4294967295");
  return value;
}

std::string Terminal() {
  const std::string value = Read("PC_TERMINAL");
  if (TerminalPictureNamed(value)) return value;
  Refuse("PC_TERMINAL", value, "auto, kitty, iterm, sixel, symbols or halfblocks");
}

std::string Display() {
  const std::string value = Read("PC_DISPLAY");
  if (value.empty() || value == "window" || value == "terminal" || value == "none") return value;
  Refuse("PC_DISPLAY", value, "window, terminal or none");
}

std::string CapturePath() {
  const std::string path = Read("PC_CAPTURE");
  if (path.empty()) return path;
  // The file itself need not exist yet, only its folder: a bare "pic.png" is checked against ".",
  // the current directory.
  if (path.back() == '/' || IsFolder(path) || !IsFolder(FolderOfFile(path)))
    Refuse("PC_CAPTURE", path, "the name of a PNG file in an existing folder");
  return path;
}

}  // namespace pc::settings
