// The command line: the words after the program name.
#include "platform/services/common.h"

namespace pc {

int ArgumentCount() {
  return static_cast<int>(detail::CurrentMachine().Arguments().size());
}

std::string Argument(int index) {
  const auto& args = detail::CurrentMachine().Arguments();
  if (index < 1 || index > static_cast<int>(args.size())) return "";
  return args[static_cast<std::size_t>(index) - 1];
}

}  // namespace pc
