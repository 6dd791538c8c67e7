/*
 * Runs the viewer as a real process: the command line, read against the help text, and the
 * graphics displays set up a machine, and the viewer's main routine runs on that.
 */
#include "platform/pc.h"
#include "platform/real/command_line.h"
#include "platform/real/graphics_kit.h"
#include "platform/real/real_machine.h"
#include "vgaview/panorel.h"

namespace {

// The text restates behaviour set elsewhere, so both must change together: 320 x 200 is VgaWidth
// by VgaHeight, and a key during decoding gives 0 through AbortView.
constexpr pc::ProgramInfo Info{
    "panorel",
    "usage: panorel [OPTIONS] [--] [FILE]\n"
    "Shows a GIF87a picture on the 320 x 200 screen in its own 256 colours; after the\n"
    "tone the arrow keys scroll it and Esc ends. \".gif\" is added to a name without\n"
    "a \".\"; asks for the file when none is given.\n",
    true,
    "  0    a completed run, an empty file name, or a key that ended the view\n"
    "  1    the file could not be shown: \"GIF datafile could not be found.\",\n"
    "       \"Invalid GIF signature\" (also a GIF89a file GIF_VERSIONS does not\n"
    "       open), or a raster the decoder refuses: code size outside 2..9, or\n"
    "       codes that would leave its tables (one line on standard error),\n"
    "       or a file cut before an image's raster\n"
    "  A file cut inside a raster or before its trailer, and a display chosen for\n"
    "  you that shows nothing, are one line on standard error at the end (exit\n"
    "  code as without it).\n"};

}  // namespace

int main(int argc, char** argv) {
  pc::RealMachine machine(pc::ReadCommandLine(argc, argv, Info), &pc::GraphicsDisplays());
  // Main returns void, so the process's exit code is whatever Run returns.
  return pc::Run(machine, panorel::Main);
}
