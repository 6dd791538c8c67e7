// The real machine, seen from outside through the probe program: keys and
// lines from a pipe and from a terminal, files on disk, signals, the
// environment settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/scripted/scripted_machine.h"
#include "tests/platform/probe_process.h"
#include "tests/platform/row_runs.h"
#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/x_server.h"

namespace {

using platformtest::Probe;
using platformtest::RunProbe;
namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void Spit(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(RealMachine, KeysAndNumbersFromAPipe) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    int code;
    std::string output;
  };
  const std::vector<Case> cases = {
      {{"keys"}, "\x1b[A\x1bOD\r\nq\x1b[6~", 0, "0 72 0 75 13 113 0 81 27 \n"},
      {{"line"}, "some name\r\nnext\n", 0, "Name? [some name]\n"},
      {{"line"}, "", 0, "Name? []\n"},
      {{"number"}, "  \n\n -12 rest\n", 0, "Number? -12\n"},
      {{"number"}, "12x\n", 106, "Number? \nRuntime error 106 at ReadNumber.\n"},
      {{"number"}, "", 0, "Number? 0\n"},
  };
  for (const Case& c : cases) {
    auto result = RunProbe(c.args, c.input);
    EXPECT_EQ(result.code, c.code) << c.args[0] << " " << c.input;
    EXPECT_EQ(result.output, c.output) << c.args[0] << " " << c.input;
  }
}

// An Esc with nothing behind it is the Esc key once the rest of a sequence
// has had its time to come: the probe takes it as Esc, and ends, with no
// more bytes sent (however late the machine gets to the Esc).
TEST(RealMachine, PromptIsShownBeforeTheReadAndALoneEscIsEsc) {
  Probe probe({"keys"}, false);
  probe.Send("a");
  ASSERT_TRUE(probe.WaitFor("97 "));  // written before the next read waits
  probe.Send("\x1b");
  EXPECT_TRUE(probe.WaitFor("97 27 \n")) << probe.Output();
  EXPECT_EQ(probe.Finish(), 0);
  EXPECT_EQ(probe.Output(), "97 27 \n");
}

TEST(RealMachine, FilesOnDisk) {
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  std::string data;
  for (int i = 0; i < 300000; ++i) data.push_back(static_cast<char>(i * 31 / 7));
  Spit(dir.Path("in.bin"), data);
  Spit(dir.Path("old.bin"), std::string(400000, 'x'));

  auto copy = RunProbe({"copy", dir.Path("in.bin"), dir.Path("old.bin")}, "");
  EXPECT_EQ(copy.code, 0);
  EXPECT_EQ(copy.output, "copied\n");
  EXPECT_EQ(Slurp(dir.Path("old.bin")), data);  // replaced, not overwritten in place
  struct stat info {};
  ASSERT_EQ(stat(dir.Path("old.bin").c_str(), &info), 0);

  auto full = RunProbe({"copy", dir.Path("in.bin"), "/dev/full"}, "");
  EXPECT_EQ(full.code, 101);
  EXPECT_EQ(full.output, "Runtime error 101 at WriteByte.\n");

  auto directory = RunProbe({"copy", dir.Path(""), dir.Path("out.bin")}, "");
  EXPECT_EQ(directory.code, 0);
  EXPECT_EQ(directory.output, "cannot open\n");

  auto missingDir = RunProbe({"copy", dir.Path("in.bin"), dir.Path("no/such/dir")}, "");
  EXPECT_EQ(missingDir.output, "cannot create\n");

  auto past = RunProbe({"readpast", dir.Path("in.bin")}, "");
  EXPECT_EQ(past.code, 100);
  EXPECT_EQ(past.output, "Runtime error 100 at ReadByte.\n");
}

TEST(RealMachine, ShortFileToAFullDeviceFailsAtClose) {
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  Spit(dir.Path("small"), "abc");
  auto full = RunProbe({"copy", dir.Path("small"), "/dev/full"}, "");
  EXPECT_EQ(full.code, 101);
  EXPECT_EQ(full.output, "Runtime error 101 at Close.\n");
}

TEST(RealMachine, SameFileFollowsPathsAndLinks) {
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  Spit(dir.Path("a.gif"), "x");
  Spit(dir.Path("b.gif"), "x");
  fs::create_symlink(dir.Path("a.gif"), dir.Path("link.gif"));
  struct Case {
    std::string a, b, answer;
  };
  const std::vector<Case> cases = {
      {dir.Path("a.gif"), dir.Path("./a.gif"), "same\n"},
      {dir.Path("a.gif"), dir.Path("link.gif"), "same\n"},
      {dir.Path("a.gif"), dir.Path("b.gif"), "different\n"},
      {dir.Path("new.gif"), dir.Path("new.gif"), "different\n"},  // does not exist yet
  };
  for (const Case& c : cases)
    EXPECT_EQ(RunProbe({"same", c.a, c.b}, "").output, c.answer) << c.a << " " << c.b;
}

// A size the heap cannot take ends the program with code 2 before it starts.
TEST(RealMachine, HeapSizeFromTheEnvironment) {
  struct Case {
    std::vector<std::string> env;
    int code;
    std::string free;
  };
  const std::vector<Case> cases = {
      {{}, 0, "524288\n"},      {{"PC_HEAP=1234"}, 0, "1234\n"}, {{"PC_HEAP="}, 0, "524288\n"},
      {{"PC_HEAP=12k"}, 2, ""}, {{"PC_HEAP=-5"}, 2, ""},         {{"PC_HEAP=99999999999"}, 2, ""},
  };
  for (const Case& c : cases) {
    const auto result = RunProbe({"heap"}, "", c.env);
    EXPECT_EQ(result.code, c.code) << (c.env.empty() ? "" : c.env[0]);
    EXPECT_EQ(result.output, c.free) << (c.env.empty() ? "" : c.env[0]);
  }
}

TEST(RealMachine, SettingsFromTheEnvironmentAndARefusedOne) {
  EXPECT_EQ(RunProbe({"setting", "SOME_SETTING"}, "").output, "[]\n");
  EXPECT_EQ(RunProbe({"setting", "SOME_SETTING"}, "", {"SOME_SETTING=a,b"}).output, "[a,b]\n");
  // The message goes to standard error, not to the console.
  auto refused = RunProbe({"setting", "SOME_SETTING"}, "", {"SOME_SETTING=refuse"});
  EXPECT_EQ(refused.code, 2);
  EXPECT_EQ(refused.output, "");
}

// A pause that a key may cut short: the key ends it at once and stays
// unread; without one (the input at its end) the whole time passes.
TEST(RealMachine, PauseUnlessKeyEndsAtAKeyOrAfterItsTime) {
  Probe probe({"pause", "20000"}, false);
  ASSERT_TRUE(probe.WaitFor("ready\n"));
  probe.Send("q");
  EXPECT_TRUE(probe.WaitFor("key 113\n", 5000)) << probe.Output();
  EXPECT_EQ(probe.Finish(), 0);

  const auto start = std::chrono::steady_clock::now();
  auto result = RunProbe({"pause", "300"}, "");
  EXPECT_EQ(result.output, "ready\ntime\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

// With PC_DISPLAY=none a graphics mode is seen nowhere: its pauses are not
// waited out, so a minute's pause ends well within the probe's five seconds.
TEST(RealMachine, PausesOverAPictureNobodySeesAreSkipped) {
  struct Case {
    std::vector<std::string> args;
    std::string input, output;
  };
  const std::vector<Case> cases = {
      {{"sleep", "60000", "cga"}, "", "slept\n"},
      {{"pause", "60000", "cga"}, "", "ready\ntime\n"},
  };
  for (const Case& c : cases) {
    const auto result = RunProbe(c.args, c.input);
    EXPECT_EQ(result.code, 0) << c.args[0] << " " << c.input;
    EXPECT_EQ(result.output, c.output) << c.args[0] << " " << c.input;
  }
  // In text mode the console is what is seen: the pause is waited out.
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(RunProbe({"sleep", "300"}, "").output, "slept\n");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

TEST(RealMachine, ToneWithoutSoundRingsTheBellOnce) {
  auto result = RunProbe({"tone"}, "");
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.output, "\a");
}

// The bell went into a pipe: nobody hears the tone, so holding it for its
// duration would only delay a batch run.
TEST(RealMachine, ToneNobodyHearsDoesNotHoldTheRun) {
  const auto start = std::chrono::steady_clock::now();
  auto result = RunProbe({"tone", "20000"}, "");
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.output, "\a");
  EXPECT_LT(took, std::chrono::seconds(10));
}

TEST(RealMachine, CaptureIsWrittenWhenLeavingGraphics) {
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  auto result = RunProbe({"capture"}, "", {"PC_CAPTURE=" + dir.Path("shot.png")});
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(Slurp(dir.Path("shot.png")).substr(0, 8), "\x89PNG\r\n\x1a\n");
}

// A small file system of the test's own, filled up: mounted where the test
// may mount one (as root, where the machine allows it).
class FullDisk {
 public:
  FullDisk() : dir_("pc_probe_full") {
    mounted_ = dir_.Made() && mount("tmpfs", dir_.Path().c_str(), "tmpfs", 0, "size=64k") == 0;
  }
  ~FullDisk() {
    if (mounted_) umount2(dir_.Path().c_str(), MNT_DETACH);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;

  bool Mounted() const { return mounted_; }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  // Writes a filler file until no byte more fits.
  void Fill() const {
    std::ofstream filler(dir_.Path("filler"), std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir_.Path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  testsupport::ScratchDir dir_;
  bool mounted_ = false;
};

// On a full disk the capture cannot be written: the old one stays as it was,
// no temporary file is left, and the run fails as a failed write does, when
// the program leaves graphics and when it ends in graphics.
TEST(RealMachine, CaptureOnAFullDiskKeepsTheOldOneAndFails) {
  FullDisk disk;
  if (!disk.Mounted()) GTEST_SKIP() << "no small file system can be mounted here";
  const std::string old = "an older capture";
  Spit(disk.Path("shot.png"), old);
  disk.Fill();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"capture"}, std::vector<std::string>{"pause", "1", "cga"}}) {
    const auto result = RunProbe(args, "", {"PC_CAPTURE=" + disk.Path("shot.png")});
    EXPECT_EQ(result.code, 101) << args[0];
    EXPECT_TRUE(result.output.ends_with("Runtime error 101 at Capture.\n")) << result.output;
    EXPECT_EQ(Slurp(disk.Path("shot.png")), old) << args[0];
    EXPECT_EQ(disk.Names(), (std::vector<std::string>{"filler", "shot.png"})) << args[0];
  }
}

// Row runs are the platform's own, whichever machine shows them: the real
// machine's capture holds the colours of the scripted machine's.
TEST(RealMachine, RowRunsDrawWhatTheScriptedMachineDraws) {
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  auto result = RunProbe({"rows"}, "", {"PC_CAPTURE=" + dir.Path("rows.png")});
  ASSERT_EQ(result.code, 0) << result.output;
  const auto png = testsupport::ReadIndexedPng(dir.Path("rows.png"));
  ASSERT_TRUE(png.has_value());
  ASSERT_EQ(png->Pixels.size(), 320u * 200u);

  pc::ScriptedMachine scripted({}, "");
  ASSERT_EQ(pc::Run(scripted, platformtest::DrawRowRuns), 0);
  ASSERT_EQ(scripted.Captures.size(), 1u);
  std::size_t differ = 0, drawn = 0;
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const std::uint8_t colour = scripted.Captures[0].PixelAt(x, y);
      drawn += colour != 0;
      differ += png->Pixels[static_cast<std::size_t>(y) * 320 + x] != colour;
    }
  EXPECT_EQ(differ, 0u);
  EXPECT_GT(drawn, 10000u);
}

TEST(RealMachine, SignalsEndTheProgramWithTheirCodes) {
  struct Case {
    int signo;
    int code;
  };
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    Probe probe({"busy"}, false);
    ASSERT_TRUE(probe.WaitFor("ready\n"));
    probe.Signal(c.signo);
    EXPECT_EQ(probe.Finish(), c.code) << c.signo;
  }
}

bool SameMode(const termios& a, const termios& b) {
  return a.c_lflag == b.c_lflag && a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

TEST(RealMachine, TerminalLinesAreEchoedAndEditedAndTheModeComesBack) {
  const termios initial = platformtest::InitialTerminalMode();
  Probe probe({"line"}, true);
  ASSERT_TRUE(probe.WaitFor("Name? "));
  const termios during = probe.TerminalMode();
  EXPECT_EQ(during.c_lflag & (ICANON | ECHO), 0u);  // keys one by one, no echo by the terminal
  EXPECT_NE(during.c_lflag & ISIG, 0u);             // Ctrl-C still a signal
  probe.Send(
      "ab\x7f"
      "c\r");
  EXPECT_EQ(probe.Finish(), 0);
  EXPECT_NE(probe.Output().find("Name? ab\b \bc\r\n[ac]\r\n"), std::string::npos) << probe.Output();
  EXPECT_TRUE(SameMode(probe.TerminalMode(), initial));
}

TEST(RealMachine, CtrlCOnATerminalEndsWith130AndRestoresTheMode) {
  const termios initial = platformtest::InitialTerminalMode();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> env;
  };
  testsupport::ScratchDir dir("pc_probe");
  ASSERT_TRUE(dir.Made());
  const std::vector<Case> cases = {
      {"at a prompt", {"line"}, {}},
      {"waiting for a key", {"wait"}, {}},
      {"in graphics on the terminal display",
       {"wait", "cga"},
       {"PC_DISPLAY=terminal", "PC_CAPTURE=" + dir.Path("shot.png")}},
  };
  for (const Case& c : cases) {
    Probe probe(c.args, true, c.env);
    ASSERT_TRUE(probe.WaitFor(c.args[0] == "line" ? "Name? " : "ready")) << c.name;
    probe.Send("\x03");
    EXPECT_EQ(probe.Finish(), 130) << c.name;
    EXPECT_TRUE(SameMode(probe.TerminalMode(), initial)) << c.name;
    if (c.args.size() > 1) {
      const std::string& out = probe.Output();
      // Left the alternate screen after entering it, and captured the screen.
      ASSERT_NE(out.rfind("\033[?1049h"), std::string::npos) << c.name;
      EXPECT_GT(out.rfind("\033[?1049l"), out.rfind("\033[?1049h")) << c.name;
      EXPECT_EQ(Slurp(dir.Path("shot.png")).substr(0, 4), "\x89PNG") << c.name;
    }
  }
}

TEST(RealMachine, SecondSignalExitsAtOnceWithTheTerminalRestored) {
  const termios initial = platformtest::InitialTerminalMode();
  Probe probe({"stuck"}, true);
  ASSERT_TRUE(probe.WaitFor("ready"));
  probe.Send("\x03");  // the program does not look: nothing happens
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  probe.Send("\x03");
  EXPECT_EQ(probe.Finish(), 130);
  EXPECT_TRUE(SameMode(probe.TerminalMode(), initial));
}

// Standard input has ended, but a key typed into the window still cuts a
// pause short.
TEST(RealMachine, WindowKeyEndsAPauseAfterTheInputEnded) {
  if (!testsupport::XServer::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  testsupport::XServer x;
  ASSERT_TRUE(x.Start());
  Probe probe({"pause", "20000", "cga"}, false,
              {"PC_DISPLAY=window", "DISPLAY=" + x.Display, "SDL_AUDIODRIVER=dummy",
               "ASAN_OPTIONS=detect_leaks=0"});
  probe.CloseInput();
  ASSERT_TRUE(probe.WaitFor("ready\n"));
  const std::string type = "export DISPLAY=" + x.Display +
                           "; w=$(xdotool search --sync --name pc_probe | head -1); "
                           "xdotool windowfocus --sync $w key q";
  ASSERT_EQ(std::system(type.c_str()), 0);
  EXPECT_TRUE(probe.WaitFor("key 113\n", 10000)) << probe.Output();
  EXPECT_EQ(probe.Finish(), 0);
}

TEST(RealMachine, WindowKeysAndCtrlCInTheWindow) {
  if (!testsupport::XServer::Available()) GTEST_SKIP() << "Xvfb or xdotool is not installed";
  testsupport::XServer x;
  ASSERT_TRUE(x.Start());
  struct Case {
    std::string typed;  // xdotool key names
    int code;
    std::string output;
  };
  const std::vector<Case> cases = {
      {"a Up Return Escape", 0, "ready\n97 0 72 13 27 \n"},
      {"ctrl+c", 130, "ready\n"},
  };
  for (const Case& c : cases) {
    Probe probe({"keys", "cga"}, false,
                {"PC_DISPLAY=window", "DISPLAY=" + x.Display, "SDL_AUDIODRIVER=dummy",
                 // The window's libraries keep memory until the end (some in
                 // modules unloaded before the leak report): the other probe
                 // runs check our own code for leaks.
                 "ASAN_OPTIONS=detect_leaks=0"});
    ASSERT_TRUE(probe.WaitFor("ready\n"));
    const std::string type = "export DISPLAY=" + x.Display +
                             "; w=$(xdotool search --sync --name pc_probe | head -1); "
                             "xdotool windowfocus --sync $w key " +
                             c.typed;
    ASSERT_EQ(std::system(type.c_str()), 0);
    EXPECT_EQ(probe.Finish(10000), c.code) << c.typed;
    EXPECT_EQ(probe.Output(), c.output) << c.typed;
  }
}

}  // namespace
