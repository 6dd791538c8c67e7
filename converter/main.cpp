#include <array>

#include "converter/wevlin.h"
#include "platform/real/command_line.h"
#include "platform/real/real_machine.h"

namespace {

constexpr pc::ProgramInfo Info{
    "wevlin",
    "usage: wevlin [OPTIONS] [--] [INPUT [OUTPUT]]\n"
    "Copies a GIF87a file, every image encoded anew with its rows interlaced or top\n"
    "to bottom; asks for the names it is not given and, per image, which way. The\n"
    "output takes its name only when the conversion has ended.\n",
    false};

}  // namespace

int main(int argc, char** argv) {
  bool interlace = false, sequential = false;
  const std::array<pc::ProgramFlag, 3> flags = {{
      {'i', "interlace", &interlace, "every image interlaced, without asking"},
      {'s', "sequential", &sequential, "every image top to bottom, without asking"},
      {'q', "quiet", &wevlin::QuietRows, "no row numbers"},
  }};
  auto arguments = pc::ReadCommandLine(argc, argv, Info, flags);
  if (interlace && sequential)
    pc::RefuseOptions(Info, "--interlace and --sequential exclude each other");
  if (interlace) wevlin::EveryImage = wevlin::LaceAnswer::Interlace;
  if (sequential) wevlin::EveryImage = wevlin::LaceAnswer::Sequential;
  pc::RealMachine machine(std::move(arguments));
  return pc::Run(machine, wevlin::Main);
}
