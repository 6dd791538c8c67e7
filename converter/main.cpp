/*
 * Turns the command line into the converter's settings, then runs the conversion on a machine
 * built from the remaining arguments. The lacing options end up in EveryImage, which AskLaceChoice
 * consults for each image before it would wait for a key. Option conflicts and a wrong number of
 * names are refused ahead of building the machine.
 */
#include <array>

#include "converter/wevlin.h"
#include "platform/real/command_line.h"
#include "platform/real/real_machine.h"

namespace {

constexpr pc::ProgramInfo Info{
    "wevlin",
    "usage: wevlin [-q] [--] [INPUT [OUTPUT]]\n"
    "       wevlin -i|-s [-q] [--] INPUT OUTPUT\n"
    "Copies a GIF87a file, every image encoded anew with its rows interlaced or top\n"
    "to bottom; asks for the names it is not given and, per image, which way. The\n"
    "output takes its name only when the conversion has ended.\n"
    "With -i or -s it asks nothing: both names must be given, \"-\" is standard\n"
    "input or standard output (the console then goes to standard error), -q\n"
    "prints nothing unless the conversion fails, and a failure is also one line\n"
    "on standard error, \"wevlin: FILE: MESSAGE\".\n",
    false,
    "  0    a completed conversion, or an empty file name\n"
    "  1    no conversion: \"GIF datafile could not be found.\", \"GIF output file\n"
    "       could not be opened.\" (also for an output that names the input),\n"
    "       \"Invalid GIF ID\" (also a GIF89a file GIF_VERSIONS does not open),\n"
    "       \"Screen too big\", or a raster the decoder refuses: code size outside\n"
    "       2..9, or codes that would leave its tables (one line on standard error)\n"};

}  // namespace

int main(int argc, char** argv) {
  bool interlace = false, sequential = false;
  // Each entry points at the bool it sets. The lacing options go to locals because they must be
  // checked against each other first; quiet conflicts with nothing, so it goes straight to the
  // global.
  const std::array<pc::ProgramFlag, 3> flags = {{
      {'i', "interlace", &interlace, "every image interlaced, without asking"},
      {'s', "sequential", &sequential, "every image top to bottom, without asking"},
      {'q', "quiet", &wevlin::QuietRows, "no row numbers (with -i or -s: nothing on success)"},
  }};
  // Options are taken out of the result, so its size counts names: "-i a.gif" leaves 1 and gets
  // the first message below, three names get the second.
  auto arguments = pc::ReadCommandLine(argc, argv, Info, flags);
  // Without this test the sequential choice would silently win, being assigned last.
  if (interlace && sequential)
    pc::RefuseOptions(Info, "--interlace and --sequential exclude each other");
  // A run that asks nothing asks for no name either.
  if ((interlace || sequential) && arguments.size() != 2)
    pc::RefuseOptions(Info, arguments.size() < 2
                                ? "--interlace and --sequential need INPUT and OUTPUT"
                                : "only INPUT and OUTPUT are taken");
  if (interlace) wevlin::EveryImage = wevlin::LaceAnswer::Interlace;
  if (sequential) wevlin::EveryImage = wevlin::LaceAnswer::Sequential;
  // The names move into the machine, so the count must be checked before this.
  pc::RealMachine machine(std::move(arguments));
  return pc::Run(machine, wevlin::Main);
}
