/*
 * Starts the viewer: the command line is read against the program's own texts, a real machine is
 * built from the result, and the picture flow runs on it.
 */
#include "cgaview/vindra.h"
#include "platform/real/command_line.h"
#include "platform/real/graphics_kit.h"
#include "platform/real/real_machine.h"

namespace {

// Adjacent literals join into one string, so only the commas separate the fields; the exit codes
// told here must be kept in step with the flow by hand.
constexpr pc::ProgramInfo Info{
    "vindra",
    "usage: vindra [OPTIONS] [--] [FILE]\n"
    "Shows a GIF87a picture on the 320 x 200 four-colour screen, halved or from a\n"
    "chosen line or column when it is larger; asks for the file when none is given.\n",
    true,
    "  0    a completed run, an empty file name, or a key that ended the view\n"
    "  1    the file could not be shown: \"GIF datafile could not be found.\",\n"
    "       \"Invalid GIF ID\" (also a GIF89a file GIF_VERSIONS does not open), or a\n"
    "       raster the decoder refuses: code size outside 2..9, or codes that would\n"
    "       leave its tables (one line on standard error),\n"
    "       or a file cut before an image's raster\n"
    "  A file cut inside a raster or before its trailer, and a display chosen for\n"
    "  you that shows nothing, are one line on standard error at the end (exit\n"
    "  code as without it).\n"};

}  // namespace

int main(int argc, char** argv) {
  pc::RealMachine machine(pc::ReadCommandLine(argc, argv, Info), &pc::GraphicsDisplays());
  // Main returns nothing and ends through EndRun, so the process's exit code is whatever Run hands
  // back.
  return pc::Run(machine, vindra::Main);
}
