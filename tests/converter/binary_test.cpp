// The real program, run as a user runs it: names and answers on standard
// input, the console on standard output, the exit code.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/converter/wevlin_harness.h"
#include "tests/support/child_process.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace wevlintest {
namespace {

namespace fs = std::filesystem;

class WevlinBinary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.Made()); }

  std::string Path(const std::string& name) const { return dir_.Path(name); }

  // Runs a program in the test's directory with the keys on standard input
  // and env (NAME=VALUE) set; returns the exit code and leaves the console
  // (standard output, and standard error unless errors is false) in console_.
  int Run(const std::string& program, const std::vector<std::string>& args, const std::string& keys,
          const std::vector<std::string>& env = {}, bool errors = true) {
    testsupport::ChildOptions options;
    options.Env = env;
    options.Directory = dir_.Path();
    options.ErrorsToOutput = errors;
    testsupport::ChildResult run = testsupport::RunChild(program, args, keys, options);
    EXPECT_FALSE(run.TimedOut) << "the program did not end";
    console_ = run.Output;
    return run.Code;
  }

  testsupport::ScratchDir dir_{"wevlin-test"};
  std::string console_;
};

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

Bytes TwoRowFile() {
  Bytes f = Header(3, 2, 2);
  Append(f, ImageHead(0, 0, 3, 2, false));
  Append(f, Raster(2, {0, 1, 2, 3, 2, 1}));
  f.push_back(';');
  return f;
}

TEST_F(WevlinBinary, AsksForNamesAndConverts) {
  testsupport::WriteFileBytes(Path("in.gif"), TwoRowFile());
  EXPECT_EQ(Run(WEVLIN_BINARY, {}, "in.gif\nout.gif\ny"), 0);
  EXPECT_NE(console_.find("Enter GIF input file name:  Enter GIF output input file name:  "),
            std::string::npos);
  EXPECT_NE(console_.find("Image is not interlaced.  Do you want to lace it? [Y/n]\n"),
            std::string::npos);
  EXPECT_NE(console_.find("GIF Terminator \";\" found.\n\a"), std::string::npos) << console_;
  auto pic = testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(Path("out.gif")));
  ASSERT_TRUE(pic);
  EXPECT_TRUE(pic->Images[0].Interlaced);
  EXPECT_EQ(pic->Images[0].Pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 2, 1}));
}

TEST_F(WevlinBinary, TruncatedInputIsRuntimeError100) {
  Bytes f = TwoRowFile();
  f.resize(f.size() - 6);
  testsupport::WriteFileBytes(Path("in.gif"), f);
  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, "n"), 100);
  EXPECT_NE(console_.find("Runtime error 100 at "), std::string::npos) << console_;
}

TEST_F(WevlinBinary, SmallHeapIsRuntimeError203) {
  Bytes f = Header(320, 200, 1);
  testsupport::WriteFileBytes(Path("in.gif"), f);
  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, "", {"PC_HEAP=1000"}), 203);
  EXPECT_NE(console_.find("Runtime error 203 at "), std::string::npos) << console_;
  EXPECT_FALSE(fs::exists(Path("out.gif")));
}

// The names in the test's directory.
std::vector<std::string> Names(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

// An input that is refused or breaks off leaves an existing output as it
// was, and no temporary file beside it.
TEST_F(WevlinBinary, OutputIsUntouchedUnlessTheConversionEnds) {
  const Bytes old = {'k', 'e', 'e', 'p'};
  Bytes truncated = TwoRowFile();
  truncated.resize(truncated.size() - 6);
  const struct {
    const char* name;
    Bytes input;
    int code;
    const char* message;
  } cases[] = {
      {"not a GIF", Bytes{'P', 'N', 'G', 1, 2, 3, 4}, 1, "Invalid GIF ID"},
      {"too wide", Header(1100, 2, 1), 1, "Screen too big"},
      {"truncated", truncated, 100, "Runtime error 100 at "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::WriteFileBytes(Path("in.gif"), c.input);
    testsupport::WriteFileBytes(Path("out.gif"), old);
    EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, "n"), c.code);
    EXPECT_NE(console_.find(c.message), std::string::npos) << console_;
    EXPECT_EQ(testsupport::ReadFileBytes(Path("out.gif")), old);
    EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"in.gif", "out.gif"}));
  }
}

// A finished conversion replaces the old file, keeping its permissions; a
// link named as the output stays a link and its target gets the new file.
TEST_F(WevlinBinary, FinishedConversionReplacesTheOutputAndKeepsItsMode) {
  testsupport::WriteFileBytes(Path("in.gif"), TwoRowFile());
  testsupport::WriteFileBytes(Path("target.gif"), {'o', 'l', 'd'});
  fs::permissions(Path("target.gif"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("target.gif", Path("link.gif"));
  EXPECT_EQ(Run(WEVLIN_BINARY, {"-s", "in.gif", "link.gif"}, ""), 0) << console_;
  EXPECT_TRUE(fs::is_symlink(Path("link.gif")));
  EXPECT_EQ(fs::status(Path("target.gif")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  auto pic = testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(Path("target.gif")));
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->Images[0].Pixels, (std::vector<std::uint8_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"in.gif", "link.gif", "target.gif"}));
}

// The batch options answer every image's question; --quiet drops the row
// numbers; nothing is read from standard input.
TEST_F(WevlinBinary, BatchOptionsAnswerEveryImage) {
  Bytes f = Header(3, 2, 2);
  Append(f, ImageHead(0, 0, 3, 2, false));
  Append(f, Raster(2, {0, 1, 2, 3, 2, 1}));
  Append(f, ImageHead(0, 0, 3, 2, true));
  Append(f, Raster(2, {3, 2, 1, 0, 1, 2}));
  f.push_back(';');
  testsupport::WriteFileBytes(Path("in.gif"), f);
  const struct {
    const char* options;
    bool interlaced;
    bool rowNumbers;
  } cases[] = {
      {"-i", true, true},
      {"--interlace --quiet", true, false},
      {"-sq", false, false},
      {"--sequential", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options);
    // The keys would answer the other way if they were read.
    std::vector<std::string> args = Words(c.options);
    args.insert(args.end(), {"in.gif", "out.gif"});
    EXPECT_EQ(Run(WEVLIN_BINARY, args, c.interlaced ? "nn" : "yn"), 0);
    EXPECT_EQ(console_.find("[Y/n]"), std::string::npos) << console_;
    EXPECT_EQ(console_.find("Decoding...\n    0    1\n") != std::string::npos, c.rowNumbers)
        << console_;
    auto pic = testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(Path("out.gif")));
    ASSERT_TRUE(pic);
    ASSERT_EQ(pic->Images.size(), 2u);
    for (const auto& image : pic->Images) EXPECT_EQ(image.Interlaced, c.interlaced);
  }
  EXPECT_EQ(Run(WEVLIN_BINARY, {"-i", "-s", "in.gif", "out.gif"}, ""), 2);
}

// A link to the input, or another path to it, is not emptied as the output.
TEST_F(WevlinBinary, OutputLeadingToTheInputIsRefused) {
  testsupport::WriteFileBytes(Path("in.gif"), TwoRowFile());
  fs::create_symlink("in.gif", Path("link.gif"));
  fs::create_directory(Path("sub"));
  for (std::string out : {"link.gif", "sub/../in.gif", "in.gif"}) {
    EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", out}, "y"), 1);
    EXPECT_NE(console_.find("GIF output file could not be opened.\n"), std::string::npos) << out;
    EXPECT_EQ(testsupport::ReadFileBytes(Path("in.gif")), TwoRowFile());
  }
}

// GIF_VERSIONS in the real program: a GIF89a file is refused by default, the
// hint on standard error only; the setting opens it; a value that is no
// version list ends with code 2 before the banner.
TEST_F(WevlinBinary, VersionsSettingOpensGif89a) {
  Bytes gif89a = TwoRowFile();
  gif89a[4] = '9';
  testsupport::WriteFileBytes(Path("in.gif"), gif89a);
  const std::string hint = "The file is GIF89a; GIF_VERSIONS=87a,89a opens it.\n";

  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, "", {}, false), 1);
  EXPECT_TRUE(console_.ends_with("Invalid GIF ID\n")) << console_;
  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, ""), 1);
  EXPECT_TRUE(console_.ends_with("Invalid GIF ID\n" + hint)) << console_;
  EXPECT_FALSE(fs::exists(Path("out.gif")));

  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, "n", {"GIF_VERSIONS=87a,89a"}), 0);
  const Bytes out = testsupport::ReadFileBytes(Path("out.gif"));
  ASSERT_GE(out.size(), 6u);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF89a");

  EXPECT_EQ(Run(WEVLIN_BINARY, {"in.gif", "new.gif"}, "n", {"GIF_VERSIONS=89b"}), 2);
  EXPECT_EQ(console_,
            "wevlin: GIF_VERSIONS=89b is not accepted: GIF_VERSIONS takes a comma list of 87a "
            "and 89a, such as 87a,89a.\n");
  EXPECT_FALSE(fs::exists(Path("new.gif")));
}

TEST_F(WevlinBinary, MissingInputEndsWithCode1) {
  EXPECT_EQ(Run(WEVLIN_BINARY, {"none.gif", "out.gif"}, ""), 1);
  EXPECT_NE(console_.find("GIF datafile could not be found.\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(Path("out.gif")));
}

// Where image `number` (from 1) of a stream has its minimum code size byte:
// the stream walked by its blocks, as any reader would.
std::size_t CodeSizeOffset(const Bytes& b, int number) {
  auto mapSize = [](std::uint8_t flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u; };
  auto skipSubBlocks = [&b](std::size_t pos) {
    while (b.at(pos) != 0) pos += 1u + b.at(pos);
    return pos + 1;
  };
  std::size_t pos = 13 + mapSize(b.at(10));
  for (int seen = 0;;) {
    if (b.at(pos) == '!') {
      pos = skipSubBlocks(pos + 2);
    } else if (b.at(pos) == ',') {
      const std::size_t codeSize = pos + 10 + mapSize(b.at(pos + 9));
      if (++seen == number) return codeSize;
      pos = skipSubBlocks(codeSize + 1);
    } else {
      ADD_FAILURE() << "no image " << number;
      return b.size();
    }
  }
}

// A tool-made animation whose third raster has a minimum code size outside
// 2..9: Wevlin stops after "Decoding..." of that image with exit code 1,
// one line on standard error naming the image and its code size, and the old
// output file untouched.
TEST_F(WevlinBinary, RefusedRasterOfARealFileSaysWhyAndEndsWithCode1) {
  Bytes file = testsupport::MakeWithTool(
      "convert -delay 10 -size 24x16 xc:red xc:blue gradient:green-yellow xc:white -colors 16 "
      "gif:$OUT");
  ASSERT_EQ(testsupport::DecodeWithGiflib(file)->Images.size(), 4u);
  file.at(CodeSizeOffset(file, 3)) = 11;
  testsupport::WriteFileBytes(Path("in.gif"), file);
  testsupport::WriteFileBytes(Path("out.gif"), {'o', 'l', 'd'});
  EXPECT_EQ(Run(WEVLIN_BINARY, {"-s", "-q", "in.gif", "out.gif"}, "", {"GIF_VERSIONS=87a,89a"}), 1);
  std::size_t images = 0;
  for (auto at = console_.find("Image separator"); at != std::string::npos;
       at = console_.find("Image separator", at + 1))
    ++images;
  EXPECT_EQ(images, 3u) << console_;
  EXPECT_TRUE(
      console_.ends_with("Image separator \",\" found.\n\nLeft  =     0  Top=        0\n"
                         "Right =    23  Bottom=    15\nDecoding...\n"
                         "wevlin: image 3: LZW minimum code size 11 is outside 2..9\n"))
      << console_;
  EXPECT_EQ(testsupport::ReadFileBytes(Path("out.gif")), (Bytes{'o', 'l', 'd'}));
  EXPECT_EQ(Names(dir_.Path()), (std::vector<std::string>{"in.gif", "out.gif"}));
}

// The sample generator's pictures are valid files of the asked shape, and
// convert both ways.
TEST_F(WevlinBinary, SamplePicturesConvert) {
  struct Case {
    std::string options;
    int width, height, images;
    bool interlaced;
  } cases[] = {
      {"-s 61x47 -b 8 -i -n 2 -l", 61, 47, 2, true},
      {"-s 40x9 -b 1 -p plasma", 40, 9, 1, false},
      {"-s 13x30 -b 2 -n 3", 13, 30, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    ASSERT_EQ(Run(GIFSAMPLE_BINARY, Words(c.options + " in.gif"), ""), 0) << console_;
    auto sample = testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(Path("in.gif")));
    ASSERT_TRUE(sample);
    EXPECT_EQ(sample->ScreenWidth, c.width);
    EXPECT_EQ(sample->ScreenHeight, c.height);
    ASSERT_EQ(sample->Images.size(), static_cast<std::size_t>(c.images));
    EXPECT_EQ(sample->Images[0].Interlaced, c.interlaced);
    EXPECT_EQ(sample->Images.back().HasLocalMap, c.options.find("-l") != std::string::npos);
    for (std::string keys : {"yyy", "nnn"}) {
      ASSERT_EQ(Run(WEVLIN_BINARY, {"in.gif", "out.gif"}, keys), 0) << console_;
      auto converted = testsupport::DecodeWithGiflib(testsupport::ReadFileBytes(Path("out.gif")));
      ASSERT_TRUE(converted);
      ASSERT_EQ(converted->Images.size(), sample->Images.size());
      for (std::size_t i = 0; i < sample->Images.size(); ++i) {
        EXPECT_EQ(converted->Images[i].Pixels, sample->Images[i].Pixels);
        EXPECT_EQ(converted->Images[i].Interlaced, (keys[0] == 'y') != c.interlaced);
      }
    }
  }
}

}  // namespace
}  // namespace wevlintest
