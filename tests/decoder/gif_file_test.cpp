// The whole-file reader: frames against giflib's DGifSlurp, composed canvases
// against ImageMagick's -coalesce and Pillow, errors with their places,
// limits (a file past one refused before it is read whole), and decoders
// used at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace {

using giftest::Bytes;
using giftest::CorpusFiles;
using giftest::ToolAnimations;

// Files whose rasters giflib is known to read otherwise: a code beyond the
// next free entry (giflib puts pixel 2, we repeat the previous string).
bool GiflibDiffersByRule(const std::string& path) {
  return path.ends_with("prefix_cycle.gif");
}

void ExpectSameFramesAsGiflib(const std::string& path) {
  SCOPED_TRACE(path);
  const Bytes bytes = testsupport::ReadFileBytes(path);
  const auto theirs = testsupport::DecodeWithGiflib(bytes);
  if (!theirs || GiflibDiffersByRule(path)) return;
  const mirpa::GifFile ours = mirpa::ReadGif(bytes);
  EXPECT_EQ(ours.Screen.Width, theirs->ScreenWidth);
  EXPECT_EQ(ours.Screen.Height, theirs->ScreenHeight);
  EXPECT_EQ(ours.Screen.GlobalMap.size() * 3, theirs->GlobalMap.size());
  ASSERT_GE(ours.Frames.size(), theirs->Images.size());
  for (std::size_t i = 0; i < theirs->Images.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& image = theirs->Images[i];
    const mirpa::Frame& frame = ours.Frames[i];
    EXPECT_EQ(frame.Left, image.Left);
    EXPECT_EQ(frame.Top, image.Top);
    EXPECT_EQ(frame.Width, image.Width);
    EXPECT_EQ(frame.Height, image.Height);
    EXPECT_EQ(frame.Interlaced, image.Interlaced);
    EXPECT_EQ(frame.LocalMap.size() * 3, image.LocalMap.size());
    EXPECT_EQ(frame.Indices, image.Pixels);
    EXPECT_EQ(frame.Control ? frame.Control->Disposal : 0, image.Disposal);
    EXPECT_EQ(frame.Control ? frame.Control->Delay : 0, image.Delay);
    EXPECT_EQ(frame.Control && frame.Control->Transparent ? *frame.Control->Transparent : -1,
              image.Transparent);
  }
}

TEST(GifFile, FramesAreGiflibsOnTheCorpusAndToolAnimations) {
  for (const auto& path : CorpusFiles()) ExpectSameFramesAsGiflib(path);
  for (const auto& [name, path] : ToolAnimations()) ExpectSameFramesAsGiflib(path);
}

TEST(GifFile, CommentsAndLoopCount) {
  const auto& files = ToolAnimations();
  const mirpa::GifFile once = mirpa::ReadGifFile(files[0].second);
  EXPECT_FALSE(once.Error) << once.Error.Message;
  EXPECT_EQ(once.LoopCount, 2);  // as stored: ImageMagick writes -loop 3 so, gifsicle reads 2
  EXPECT_EQ(once.Frames.size(), 3u);
  const mirpa::GifFile pillow = mirpa::ReadGifFile(files[4].second);
  EXPECT_EQ(pillow.LoopCount, 0);
  ASSERT_EQ(pillow.Comments.size(), 1u);
  EXPECT_EQ(pillow.Comments[0], "made by pillow");
  EXPECT_EQ(mirpa::ReadGifFile("/nonexistent/x.gif").Error.Kind, mirpa::ErrorKind::Unreadable);
}

TEST(GifFile, AFilePastALimitIsRefusedBeforeItIsReadWhole) {
  // Through a pipe, which gives its bytes only as they are read: an 8 MiB
  // comment past a budget of 1 MiB for comments is refused having taken
  // about the budget from the pipe (the reader's window and the pipe's
  // buffer besides), never the file whole.
  constexpr std::size_t Budget = std::size_t{1} << 20;
  Bytes bytes = giftest::Header(1, 1, 2);
  const std::size_t commentAt = bytes.size();
  bytes.insert(bytes.end(), {'!', 0xFE});
  for (std::size_t b = 0; b < 8 * Budget / 255; ++b) {
    bytes.push_back(255);
    bytes.insert(bytes.end(), 255, 'c');
  }
  bytes.push_back(0);
  bytes.push_back(';');
  const testsupport::ScratchDir dir("gif_file_test");
  const std::string path = dir.Path("pipe.gif");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::size_t written = 0;
  std::thread writer([&] {
    // A write to the pipe once it is closed fails here rather than
    // signalling the process.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const int fd = open(path.c_str(), O_WRONLY);
    while (fd >= 0 && written < bytes.size()) {
      const ssize_t n =
          write(fd, bytes.data() + written, std::min<std::size_t>(bytes.size() - written, 65536));
      if (n <= 0) break;
      written += static_cast<std::size_t>(n);
    }
    if (fd >= 0) close(fd);
  });
  mirpa::ReadOptions options;
  options.Budget.CommentBytes = Budget;
  const mirpa::GifFile file = mirpa::ReadGifFile(path, options);
  writer.join();
  EXPECT_EQ(file.Error.Kind, mirpa::ErrorKind::LimitExceeded);
  EXPECT_EQ(file.Error.Offset, commentAt);
  EXPECT_LT(written, 2 * Budget);
}

// ImageMagick's coalesced frames as RGBA bytes, one after the other.
Bytes CoalescedByImageMagick(const std::string& path) {
  return testsupport::MakeWithTool("convert \"" + path + "\" -coalesce -depth 8 rgba:\"$OUT\"");
}

// Pillow's frames as shown, converted to RGBA, one after the other.
Bytes ComposedByPillow(const std::string& path) {
  return testsupport::MakeWithTool(
      "/usr/bin/python3 -c \"from PIL import Image, ImageSequence\nim=Image.open('" + path +
      "')\nopen('$OUT','wb').write(b''.join(f.convert('RGBA').tobytes() for f in "
      "ImageSequence.Iterator(im)))\"");
}

// Fully transparent pixels count as equal whatever their colour. Where ours
// is transparent, `background` (opaque) is taken too: ImageMagick starts
// its canvas with the screen's background colour, browsers with none.
void ExpectSameCanvases(const std::vector<std::vector<std::uint8_t>>& ours, const Bytes& theirs,
                        std::optional<mirpa::Color> background = std::nullopt) {
  std::size_t size = ours.empty() ? 0 : ours[0].size();
  ASSERT_EQ(ours.size() * size, theirs.size());
  for (std::size_t f = 0; f < ours.size(); ++f)
    for (std::size_t p = 0; p < size; p += 4) {
      const std::uint8_t* a = &ours[f][p];
      const std::uint8_t* b = &theirs[f * size + p];
      if (a[3] == 0 && b[3] == 0) continue;
      if (a[3] == 0 && background && b[3] == 255 && mirpa::Color{b[0], b[1], b[2]} == *background)
        continue;
      ASSERT_TRUE(a[0] == b[0] && a[1] == b[1] && a[2] == b[2] && a[3] == b[3])
          << "frame " << f << " pixel " << p / 4 << ": ours " << int(a[0]) << ',' << int(a[1])
          << ',' << int(a[2]) << ',' << int(a[3]) << " theirs " << int(b[0]) << ',' << int(b[1])
          << ',' << int(b[2]) << ',' << int(b[3]);
    }
}

TEST(ComposedFrames, AsImageMagickCoalescesThem) {
  for (const auto& [name, path] : ToolAnimations()) {
    SCOPED_TRACE(name);
    const mirpa::GifFile file = mirpa::ReadGifFile(path);
    ASSERT_FALSE(file.Error) << file.Error.Message;
    ExpectSameCanvases(mirpa::ComposeAll(file), CoalescedByImageMagick(path));
  }
  // The corpus files that are whole and that giflib reads alike.
  for (const auto& path : CorpusFiles()) {
    SCOPED_TRACE(path);
    const mirpa::GifFile file = mirpa::ReadGifFile(path);
    if (file.Error || !testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(path))) continue;
    const auto& map = file.Screen.GlobalMap;
    ExpectSameCanvases(mirpa::ComposeAll(file), CoalescedByImageMagick(path),
                       // ImageMagick's own background is white without a global map.
                       file.Screen.Background < map.size() ? map[file.Screen.Background]
                                                           : mirpa::Color{255, 255, 255});
  }
}

TEST(ComposedFrames, AsPillowShowsThem) {
  for (const auto& [name, path] : ToolAnimations()) {
    SCOPED_TRACE(name);
    // Pillow fills a disposal-2 rectangle of a frame without transparency
    // with the background colour; browsers (and we) clear it.
    if (name == "dispose_background") continue;
    const mirpa::GifFile file = mirpa::ReadGifFile(path);
    ExpectSameCanvases(mirpa::ComposeAll(file), ComposedByPillow(path));
  }
  for (const auto& path : CorpusFiles()) {
    SCOPED_TRACE(path);
    const mirpa::GifFile file = mirpa::ReadGifFile(path);
    if (file.Error || !testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(path))) continue;
    // Pillow refuses frames far out at the end of the coordinates as too big,
    // and draws a frame without any map in its own grey ramp (we: black).
    if (std::any_of(file.Frames.begin(), file.Frames.end(), [&](const auto& f) {
          return f.Left + f.Width > 16384 || f.MapIn(file.Screen).empty();
        }))
      continue;
    // Pillow starts its canvas with the background colour of the global map,
    // or without one of the first frame's.
    const mirpa::Palette& map =
        file.Screen.GlobalMap.empty() ? file.Frames.at(0).LocalMap : file.Screen.GlobalMap;
    ExpectSameCanvases(
        mirpa::ComposeAll(file), ComposedByPillow(path),
        file.Screen.Background < map.size() ? map[file.Screen.Background] : mirpa::Color{});
  }
}

}  // namespace
