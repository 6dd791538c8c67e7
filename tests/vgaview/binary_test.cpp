// The real program on whole files made by ImageMagick: keys through a pipe,
// sent after the beep as a user would, and the screen capture compared with
// the picture giflib decodes, stored and scrolled by the viewer's rules.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "tests/support/giflib_io.h"
#include "tests/support/png_reader.h"
#include "tests/support/scratch_dir.h"
#include "tests/vgaview/panorel_test_support.h"

namespace panoreltest {
namespace {

struct BinaryRun {
  int ExitCode = -1;
  std::string Output;
};

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

// Runs the program with the file, PC_DISPLAY=none, PC_CAPTURE and PC_HEAP.
// `keys` are written at once; `afterBeep` once the bell (the tone without a
// sound device) has appeared on standard output, then standard input ends.
BinaryRun RunProgram(const std::string& file, const std::string& capture, std::uint32_t heap,
                     const std::string& keys, const std::string& afterBeep) {
  int in[2], out[2];
  BinaryRun run;
  if (pipe(in) != 0 || pipe(out) != 0) {
    ADD_FAILURE() << "pipe failed";
    return run;
  }
  pid_t child = fork();
  if (child == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    close(in[0]);
    close(in[1]);
    close(out[0]);
    close(out[1]);
    setenv("PC_DISPLAY", "none", 1);
    setenv("PC_CAPTURE", capture.c_str(), 1);
    setenv("PC_HEAP", std::to_string(heap).c_str(), 1);
    execl(PANOREL_BINARY, PANOREL_BINARY, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  signal(SIGPIPE, SIG_IGN);
  WriteAll(in[1], keys);
  bool beeped = false;
  bool inputOpen = true;
  if (afterBeep.empty()) {
    close(in[1]);
    inputOpen = false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  char buffer[4096];
  for (;;) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end";
      kill(child, SIGKILL);
      break;
    }
    pollfd p{out[0], POLLIN, 0};
    if (poll(&p, 1, 200) <= 0) continue;
    ssize_t n = read(out[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.Output.append(buffer, static_cast<std::size_t>(n));
    if (!beeped && inputOpen && run.Output.find('\a') != std::string::npos) {
      beeped = true;
      WriteAll(in[1], afterBeep);
      close(in[1]);
      inputOpen = false;
    }
  }
  if (inputOpen) close(in[1]);
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  run.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

class PanorelBinary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Made()); }

  // Writes the file, runs the program and checks the capture against the
  // picture giflib decodes, stored at `scale` and seen from (viewX, viewY).
  void ExpectShown(const std::vector<std::uint8_t>& gif, std::uint32_t heap, int scale,
                   const std::string& keys, int viewX, int viewY) {
    const std::string file = dir_.Path("pic.gif"), capture = dir_.Path("screen.png");
    testsupport::WriteFileBytes(file, gif);
    std::optional<testsupport::GiflibPicture> truth = testsupport::DecodeWithGiflib(gif);
    ASSERT_TRUE(truth.has_value());
    ASSERT_EQ(truth->Images.size(), 1u);
    const testsupport::GiflibImage& image = truth->Images[0];

    BinaryRun run = RunProgram(file, capture, heap, "\r", keys + "\x1b");
    EXPECT_EQ(run.ExitCode, 0) << run.Output;
    EXPECT_NE(run.Output.find('\a'), std::string::npos) << "no beep";
    std::optional<testsupport::DecodedPng> png = testsupport::ReadIndexedPng(capture);
    ASSERT_TRUE(png.has_value()) << "no indexed capture";
    ASSERT_EQ(png->Width, 320);
    ASSERT_EQ(png->Height, 200);

    StoreModel store = ModelStore(image.Width, image.Height, image.Pixels, image.Interlaced, scale);
    std::array<std::uint8_t, 64000> screen{};
    std::copy(png->Pixels.begin(), png->Pixels.end(), screen.begin());
    EXPECT_TRUE(SameScreen(screen, Window(store, viewX, viewY)));

    // The registers of the picture's map, in 6 bits, shown as v * 4 + v / 16.
    const std::vector<std::uint8_t>& map = image.HasLocalMap ? image.LocalMap : truth->GlobalMap;
    ASSERT_GE(png->Palette.size(), map.size());
    for (std::size_t i = 0; i < map.size() / 3; ++i)
      for (int k = 0; k < 3; ++k) {
        const int v = map[3 * i + k] / 4;
        ASSERT_EQ(png->Palette[3 * i + k], v * 4 + v / 16) << "colour " << i << " component " << k;
      }
  }

  testsupport::ScratchDir dir_{"panorel-test"};
};

TEST_F(PanorelBinary, ShowsAndScrollsAFullSizePicture) {
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -size 700x450 gradient:red-blue -swirl 300 -colors 200 gif87:\"$OUT\"");
  ExpectShown(gif, 524288, 1024, Right + Right + Down, 20, 10);
}

TEST_F(PanorelBinary, ShrinksAnInterlacedPictureToTheHeap) {
  // 400,000 bytes free: stored 707 x 530.
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -seed 5 -size 800x600 plasma:fractal -colors 250 -interlace GIF gif87:\"$OUT\"");
  ExpectShown(gif, 400000, 906, Repeat(Right, 39) + Repeat(Down, 40) + Up, 387, 320);
}

TEST_F(PanorelBinary, KeyWaitingDuringDecodingEndsTheProgram) {
  std::vector<std::uint8_t> gif = testsupport::MakeWithTool(
      "convert -size 330x220 gradient:white-black -colors 64 gif87:\"$OUT\"");
  const std::string file = dir_.Path("pic.gif"), capture = dir_.Path("screen.png");
  testsupport::WriteFileBytes(file, gif);
  BinaryRun run = RunProgram(file, capture, 524288, "\r" + Right, "");
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Output.find('\a'), std::string::npos) << "beeped after an abort";
  std::optional<testsupport::DecodedPng> png = testsupport::ReadIndexedPng(capture);
  ASSERT_TRUE(png.has_value());
  // The first row is drawn, the last one not.
  std::optional<testsupport::GiflibPicture> truth = testsupport::DecodeWithGiflib(gif);
  ASSERT_TRUE(truth.has_value());
  const std::vector<std::uint8_t>& pixels = truth->Images[0].Pixels;
  EXPECT_TRUE(std::equal(png->Pixels.begin(), png->Pixels.begin() + 320, pixels.begin()));
  EXPECT_TRUE(std::all_of(png->Pixels.end() - 320, png->Pixels.end(),
                          [](std::uint8_t v) { return v == 0; }));
}

}  // namespace
}  // namespace panoreltest
