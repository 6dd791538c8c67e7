#include "cgaview/vindra.h"
#include "platform/real/command_line.h"
#include "platform/real/graphics_kit.h"
#include "platform/real/real_machine.h"

namespace {

constexpr pc::ProgramInfo Info{
    "vindra",
    "usage: vindra [OPTIONS] [--] [FILE]\n"
    "Shows a GIF87a picture on the 320 x 200 four-colour screen, halved or from a\n"
    "chosen line or column when it is larger; asks for the file when none is given.\n",
    true};

}  // namespace

int main(int argc, char** argv) {
  pc::RealMachine machine(pc::ReadCommandLine(argc, argv, Info), &pc::GraphicsDisplays());
  return pc::Run(machine, vindra::Main);
}
