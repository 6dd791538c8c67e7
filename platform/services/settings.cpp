// The program's settings from its environment, and the lines it writes to
// standard error about them.
#include <string>

#include "platform/services/common.h"

namespace pc {

std::string Setting(std::string_view name) {
  return detail::CurrentMachine().Setting(name);
}

void WriteNotice(std::string_view line) {
  std::string text(line);
  text.push_back('\n');
  detail::CurrentMachine().ErrorWrite(text);
}

}  // namespace pc
