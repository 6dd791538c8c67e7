// Wevlin with every answer given (the first byte's bit 4: interlace or
// keep), the images decoded and encoded on three threads (bit 0: every
// image on a worker, else the small ones on the flow's thread), against the
// one-thread run: the same exit code, console, standard error and files;
// also when (bit 3) the output cannot take more bytes than the input has,
// so that its writes fail. A target of its own, since each input is two
// conversions; fuzz_wevlin runs the flow as a user does.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <tuple>
#include <utility>
#include <vector>

#include "converter/wevlin.h"
#include "platform/scripted/scripted_machine.h"

namespace {

void CompareEncodeThreads(const std::uint8_t* data, std::size_t size) {
  auto run = [&](unsigned threads) {
    wevlin::EveryImage =
        (data[0] & 0x10) ? wevlin::LaceAnswer::Interlace : wevlin::LaceAnswer::Sequential;
    wevlin::EncodeThreads = threads;
    pc::ScriptedMachine machine({"in.gif", "out.gif"}, "", (data[0] & 0x80) ? 65536 : 524288);
    machine.RecordCaptures = false;
    if (data[0] & 0x40) machine.Settings["GIF_VERSIONS"] = "87a,89a";
    machine.Files["in.gif"] = std::vector<std::uint8_t>(data + 1, data + size);
    if (data[0] & 0x08) machine.WriteLimit = static_cast<long>(size);
    const int code = pc::Run(machine, wevlin::Main);
    wevlin::EveryImage = wevlin::LaceAnswer::Ask;
    wevlin::EncodeThreads = 0;
    return std::tuple(code, std::move(machine.Output), std::move(machine.ErrorOutput),
                      std::move(machine.Files));
  };
  const auto serial = run(1);
  // Every image on a worker (bit 0), or the small ones on the flow's thread.
  wevlin::SmallImagePixels = (data[0] & 0x01) ? 0 : 2048;
  const bool same = run(3) == serial;
  wevlin::SmallImagePixels = 16384;
  if (!same) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size >= 1) CompareEncodeThreads(data, size);
  return 0;
}
