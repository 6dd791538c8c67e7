// Files the whole-file reader's tests share: the regression corpus,
// animations made by tools, a small two-frame file built here and files
// built to meet the limits.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace giftest {

// Supplies GIF inputs as paths or bytes. The corpus is listed from disk on each call, while the
// tool animations are made on the first request and then shared by later callers in the process.
// Each animation's bytes come back from a command and are written to a scratch directory, so tests
// can open them by path. The pixel ramp feeds the LZW rasters of the file built in memory, which
// needs neither disk nor tools.
inline std::vector<std::string> CorpusFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(REGRESSIONS_DIR))
    if (entry.path().extension() == ".gif") files.push_back(entry.path().string());
  // Directory iteration has no specified order; sorting keeps the test order the same from run to
  // run.
  std::sort(files.begin(), files.end());
  return files;
}

// Tool-made animations: disposal 1, 2, 3, transparency, local maps and frames
// smaller than the screen, partly off it.
inline const std::vector<std::pair<std::string, std::string>>& ToolAnimations() {
  // Tests also pick entries by position (0, 2 and 4), so add new animations at the end.
  static const std::vector<std::pair<std::string, std::string>> made = [] {
    const std::vector<std::pair<std::string, std::string>> commands = {
        {"dispose_none",
         "convert -dispose none -delay 5 -loop 3 -page 24x16+0+0 -size 24x16 xc:red "
         "-page 24x16+20+12 -size 10x6 xc:blue -page 24x16+3+4 -size 8x8 xc:lime gif:\"$OUT\""},
        {"dispose_background",
         "convert -dispose background -delay 7 -page 24x16+0+0 -size 24x16 gradient:red-yellow "
         "-page 24x16+6+4 -size 12x8 xc:blue -page 24x16+18+10 -size 8x8 xc:lime "
         "-page 24x16+1+1 -size 4x4 xc:white gif:\"$OUT\""},
        {"dispose_previous",
         "convert -dispose none -page 24x16+0+0 -size 24x16 plasma:fractal -seed 5 "
         "-dispose previous -page 24x16+6+4 -size 12x8 xc:blue -page 24x16+20+2 -size 8x8 "
         "xc:lime -dispose none -page 24x16+0+12 -size 6x6 xc:white -colors 64 gif:\"$OUT\""},
        {"transparent",
         "convert -dispose none -page 20x20+0+0 -size 20x20 xc:white -page 20x20+0+0 "
         "\\( -size 20x20 xc:none -fill red -draw 'circle 10,10 10,4' \\) "
         "-page 20x20+5+5 \\( -size 10x10 xc:none -fill blue -draw 'rectangle 2,2 7,7' \\) "
         "-interlace gif gif:\"$OUT\""},
        {"pillow_disposal",
         "/usr/bin/python3 -c \"from PIL import Image\nf=[Image.new('P',(16,12),i) for i in "
         "range(4)]\nfor i,x in enumerate(f): x.putpalette([0,0,0,255,0,0,0,255,0,0,0,255]*64)\n"
         "f[0].save('$OUT',save_all=True,append_images=f[1:],duration=[10,20,30,40],loop=0,"
         "disposal=[1,2,3,1],transparency=0,comment=b'made by pillow')\""},
        // Frames of more than 65,536 pixels, plain and interlaced.
        {"large_frames",
         "convert -size 320x240 gradient:red-blue -size 300x230 radial-gradient:yellow-green "
         "-colors 200 gif:\"$OUT\""},
        {"large_interlaced",
         "convert -size 320x240 radial-gradient:white-navy -interlace gif -colors 100 "
         "gif:\"$OUT\""},
    };
    std::vector<std::pair<std::string, std::string>> files;
    // Static because the paths returned here are used long after this lambda ends; a local
    // directory object would be destroyed on return.
    static const testsupport::ScratchDir dir("gif_file_test");
    for (const auto& [name, command] : commands) {
      const Bytes bytes = testsupport::MakeWithTool(command);
      const std::string path = dir.Path(name + ".gif");
      testsupport::WriteFileBytes(path, bytes);
      files.emplace_back(name, path);
    }
    return files;
  }();
  return made;
}

// Values stay in 0 to modulo - 1, so modulo must be positive. With modulo 16 the ramp starts 0, 7,
// 14, 5, 12, 4. Without i / 5 it would repeat every 16 pixels.
inline std::vector<int> Ramp(int count, int modulo) {
  std::vector<int> pixels;
  for (int i = 0; i < count; ++i) pixels.push_back((i * 7 + i / 5) % modulo);
  return pixels;
}

// Two frames, the second interlaced with a local map: the rasters are real
// LZW, so a cut falls inside codes of every width.
inline Bytes TwoFrames() {
  // The sizes matter to the stream test's pixel budget: 12 * 9 + 9 * 11 = 207, one more than the
  // 108 + 98 it allows.
  giftest::Image first(0, 0, 12, 9);
  first.RasterBytes = giftest::LzwRaster(4, Ramp(12 * 9, 16));
  giftest::Image second(2, 1, 9, 11, true);
  // Three bits cover the indices 0 to 7 that Ramp gives with modulo 8; keep the two in step.
  second.LocalBits = 3;
  second.RasterBytes = giftest::LzwRaster(3, Ramp(9 * 11, 8));
  return giftest::File(16, 12, 4, {first, second});
}

// Files made here whose reading tests the limits: a huge screen, a huge
// frame, a raster that runs on past its image, too many frames.
inline std::vector<Bytes> HostileFiles() {
  Bytes hugeScreen = Header(65535, 65535, 1);
  hugeScreen.push_back(';');
  Bytes hugeFrame = Header(4, 4, 1);
  Append(hugeFrame, ImageHead(0, 0, 65535, 65535, false));
  Append(hugeFrame, Raster(2, std::vector<int>{1}));
  hugeFrame.push_back(';');
  Image runOn(0, 0, 2, 2);
  runOn.RasterBytes = LzwRaster(2, Ramp(200000, 4));
  Image next(1, 1, 3, 1);
  next.RasterBytes = LzwRaster(2, {3, 2, 1});
  Bytes many = Header(4, 4, 1);
  Bytes tiny = ImageHead(1, 1, 1, 1, false);
  Append(tiny, Raster(2, std::vector<int>{1}));
  for (int i = 0; i < 30000; ++i) Append(many, tiny);
  many.push_back(';');
  return {hugeScreen, hugeFrame, File(4, 4, 2, {runOn, next}), many};
}

}  // namespace giftest
