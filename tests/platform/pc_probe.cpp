// A tiny program on the real machine, driven by the platform tests through
// pipes and a pseudo terminal. The first argument picks what it does.
#include <string>

#include "platform/pc.h"
#include "platform/real/graphics_kit.h"
#include "platform/real/real_machine.h"
#include "tests/platform/row_runs.h"

namespace {

void Probe() {
  const std::string what = pc::Argument(1);
  if (what == "line") {
    pc::WriteText("Name? ");
    const std::string line = pc::ReadLine();
    pc::WriteText("[" + line + "]");
    pc::EndLine();
  } else if (what == "keys") {
    // Every key until Esc, as numbers ("keys cga": in graphics).
    if (pc::Argument(2) == "cga") {
      pc::EnterCgaMode();
      pc::WriteText("ready");
      pc::EndLine();
    }
    for (;;) {
      const int key = pc::ReadKey();
      pc::WriteNumber(key);
      pc::WriteChar(' ');
      if (key == pc::KeyEsc) break;
    }
    pc::EndLine();
  } else if (what == "number") {
    pc::WriteText("Number? ");
    pc::WriteNumber(pc::ReadNumber());
    pc::EndLine();
  } else if (what == "copy") {
    // copy IN OUT: byte by byte, as the converter does.
    pc::File in, out;
    in.Open(pc::Argument(2));
    if (in.Status() != 0) {
      pc::WriteText("cannot open");
      pc::EndLine();
      return;
    }
    out.Create(pc::Argument(3));
    if (out.Status() != 0) {
      pc::WriteText("cannot create");
      pc::EndLine();
      return;
    }
    while (!in.AtEnd()) out.WriteByte(in.ReadByte());
    out.Close();
    in.Close();
    pc::WriteText("copied");
    pc::EndLine();
  } else if (what == "readpast") {
    pc::File in;
    in.Open(pc::Argument(2));
    for (;;) in.ReadByte();
  } else if (what == "same") {
    pc::WriteText(pc::SameFile(pc::Argument(2), pc::Argument(3)) ? "same" : "different");
    pc::EndLine();
  } else if (what == "heap") {
    pc::WriteNumber(pc::FreeMemory());
    pc::EndLine();
  } else if (what == "tone") {
    pc::ToneOn(440);
    pc::Pause(pc::Argument(2).empty() ? 10
                                      : static_cast<std::uint16_t>(std::stoi(pc::Argument(2))));
    pc::ToneOff();
  } else if (what == "wait") {
    // Says it is ready, then waits for keys (in graphics with "wait cga").
    if (pc::Argument(2) == "cga") {
      pc::EnterCgaMode();
      pc::CgaPlot(1, 0, 3);
    }
    pc::WriteText("ready");
    pc::EndLine();
    for (;;) pc::ReadKey();
  } else if (what == "busy") {
    // Works without waiting for input, checking for keys as the viewers do.
    pc::WriteText("ready");
    pc::EndLine();
    for (;;) {
      pc::Pause(1);
      pc::KeyWaiting();
    }
  } else if (what == "stuck") {
    // Busy without ever reaching a point where a stop is looked at.
    pc::WriteText("ready");
    pc::EndLine();
    pc::KeyWaiting();  // shows "ready"
    volatile bool forever = true;
    while (forever) {
    }
  } else if (what == "pause") {
    // pause MS [cga]: "key" when a key ended the pause (then the key), else
    // "time".
    if (pc::Argument(3) == "cga") pc::EnterCgaMode();
    pc::WriteText("ready");
    pc::EndLine();
    const bool key = pc::PauseUnlessKey(static_cast<std::uint32_t>(std::stoul(pc::Argument(2))));
    pc::WriteText(key ? "key " : "time");
    if (key) pc::WriteNumber(pc::ReadKey());
    pc::EndLine();
  } else if (what == "sleep") {
    // sleep MS [cga]: a plain pause, then "slept".
    if (pc::Argument(3) == "cga") pc::EnterCgaMode();
    pc::Pause(static_cast<std::uint16_t>(std::stoul(pc::Argument(2))));
    pc::WriteText("slept");
    pc::EndLine();
  } else if (what == "setting") {
    // setting NAME: its value; "refuse" as the value is refused.
    const std::string value = pc::Setting(pc::Argument(2));
    if (value == "refuse") pc::RefuseSetting(pc::Argument(2), value, "anything but refuse");
    pc::WriteText("[" + value + "]");
    pc::EndLine();
  } else if (what == "rows") {
    platformtest::DrawRowRuns();
  } else if (what == "capture") {
    pc::EnterVgaMode();
    pc::VgaFrameBuffer()[0] = 7;
    pc::SetTextMode();
  }
}

}  // namespace

int main(int argc, char** argv) {
  pc::RealMachine machine(argc, argv, &pc::GraphicsDisplays());
  return pc::Run(machine, Probe);
}
