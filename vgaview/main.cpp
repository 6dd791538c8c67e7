#include "platform/graphics_kit.h"
#include "platform/pc.h"
#include "platform/real_machine.h"
#include "vgaview/panorel.h"

int main(int argc, char** argv) {
  pc::RealMachine machine(argc, argv, &pc::GraphicsDisplays());
  return pc::Run(machine, panorel::Main);
}
