// The eight-line banner shown before the file name is asked for.
#include <array>
#include <string_view>

#include "cgaview/vindra.h"

namespace vindra {

void ShowBanner() {
  static constexpr std::array<std::string_view, 8> Lines = {
      "Vindra 0.1: a demonstration of the MIRPA GIF decoding library",
      "Copyright (c) the project's developers. All rights reserved.",
      "",
      "The Graphics Interchange Format name, GIF, is a trademark",
      "of its holder. It is used here only to name the file format",
      "that this program reads.",
      "",
      "",
  };
  for (std::string_view line : Lines) {
    pc::WriteText(line);
    pc::EndLine();
  }
}

}  // namespace vindra
