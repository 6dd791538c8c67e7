// The program's settings from its environment, and the lines it writes to
// standard error about them.
#include <initializer_list>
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

std::string SettingRefusalLine(std::string_view program, std::string_view name,
                               std::string_view value, std::string_view takes) {
  std::string line;
  for (std::string_view part : std::initializer_list<std::string_view>{
           program, ": ", name, "=", value, " is not accepted: ", name, " takes ", takes, ".\n"})
    line.append(part);
  return line;
}

}  // namespace pc
