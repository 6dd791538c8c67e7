#include "cgaview/vindra.h"
#include "platform/real/graphics_kit.h"
#include "platform/real/real_machine.h"

int main(int argc, char** argv) {
  pc::RealMachine machine(argc, argv, &pc::GraphicsDisplays());
  return pc::Run(machine, vindra::Main);
}
