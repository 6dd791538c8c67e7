#include "converter/wevlin.h"
#include "platform/real/real_machine.h"

int main(int argc, char** argv) {
  pc::RealMachine machine(argc, argv);
  return pc::Run(machine, wevlin::Main);
}
