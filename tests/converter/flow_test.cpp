// The converter's dialogue, its file handling and every end of the program.
#include <gtest/gtest.h>

#include <sstream>

#include "tests/converter/mirpa_reader.h"
#include "tests/converter/wevlin_harness.h"
#include "tests/support/giflib_io.h"

namespace wevlintest {
namespace {

// A 4x2 screen with a 2-bit global map and one image of 4x2, then ";".
Bytes SmallFile() {
  Bytes f = Header(4, 2, 2);
  Append(f, ImageHead(0, 0, 4, 2, false));
  Append(f, Raster(2, {0, 1, 2, 3, 3, 2, 1, 0}));
  f.push_back(';');
  return f;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// in.gif converted with the answer "n"; out.gif already holds old when it
// is not empty.
RunResult ConvertWith(const Bytes& input, const Bytes& old, std::uint32_t heap, long writeLimit) {
  RunSetup s;
  s.Keys.push_back('n');
  s.Files["in.gif"] = input;
  if (!old.empty()) s.Files["out.gif"] = old;
  s.Heap = heap;
  s.WriteLimit = writeLimit;
  return RunWevlin(s);
}

TEST(WevlinFlow, BannerHasNineLinesInItsShape) {
  RunSetup s;
  s.Args = {};
  RunResult r = RunWevlin(s);
  auto lines = Lines(r.Output);
  ASSERT_GE(lines.size(), 10u);
  EXPECT_NE(lines[0].find("Wevlin"), std::string::npos);
  EXPECT_NE(lines[0].find("0.1"), std::string::npos);
  EXPECT_NE(lines[0].find("MIRPA"), std::string::npos);
  EXPECT_NE(lines[0].find("TOLVE"), std::string::npos);
  EXPECT_EQ(lines[1], "   Interlaces or De-interlaces and re-encodes GIF images");
  EXPECT_EQ(lines[2].substr(0, 5), "     ");
  EXPECT_NE(lines[2][5], ' ');
  EXPECT_EQ(lines[3], "");
  for (int i = 4; i < 7; ++i) EXPECT_FALSE(lines[i].empty()) << i;
  EXPECT_EQ(lines[7], "");
  EXPECT_EQ(lines[8], "");
  EXPECT_EQ(lines[9], "Enter GIF input file name:  Enter GIF output input file name:  ");
}

// Names from the command line or typed at the prompts: the same conversion.
TEST(WevlinFlow, NamesFromArgumentsOrPrompts) {
  struct Case {
    std::vector<std::string> args;
    std::string keys;
    bool asksInput, asksOutput;
  } cases[] = {
      {{"in.gif", "out.gif"}, "n", false, false},
      {{"in.gif", "out.gif", "extra.gif"}, "n", false, false},
      {{"in.gif"}, "out.gif\rn", false, true},
      {{}, "in.gif\rout.gif\nn", true, true},
  };
  RunResult reference = Convert(SmallFile(), "n");
  ASSERT_EQ(reference.Code, 0);
  for (const Case& c : cases) {
    RunSetup s;
    s.Args = c.args;
    s.Keys = c.keys;
    s.Files["in.gif"] = SmallFile();
    RunResult r = RunWevlin(s);
    SCOPED_TRACE(c.keys);
    EXPECT_EQ(r.Code, 0);
    EXPECT_EQ(r.Output.find("Enter GIF input file name:  ") != std::string::npos, c.asksInput);
    EXPECT_EQ(r.Output.find("Enter GIF output input file name:  ") != std::string::npos,
              c.asksOutput);
    EXPECT_EQ(r.Files["out.gif"], reference.Files["out.gif"]);
    EXPECT_EQ(r.Files.count("extra.gif"), 0u);
    EXPECT_EQ(r.UnreadKeys, "");
  }
}

// An empty name ends the program silently, after both names were asked for,
// and creates no file.
TEST(WevlinFlow, EmptyNameEndsWithoutFile) {
  for (std::string keys : {"\rout.gif\r", "in.gif\r\r", "\r\r", ""}) {
    RunSetup s;
    s.Args = {};
    s.Keys = keys;
    s.Files["in.gif"] = SmallFile();
    RunResult r = RunWevlin(s);
    EXPECT_EQ(r.Code, 0);
    EXPECT_TRUE(
        r.Output.ends_with("Enter GIF input file name:  Enter GIF output input file name:  "))
        << r.Output;
    EXPECT_EQ(r.Files.size(), 1u);
  }
}

TEST(WevlinFlow, MissingInputIsReported) {
  RunSetup s;
  RunResult r = RunWevlin(s);
  EXPECT_EQ(r.Code, 1);
  EXPECT_TRUE(r.Output.ends_with("\n\nGIF datafile could not be found.\n")) << r.Output;
  EXPECT_TRUE(r.Files.empty());
}

// The output is refused when it cannot be made and when it is the input
// itself under any name; the input stays whole.
TEST(WevlinFlow, OutputThatCannotBeOpenedIsReported) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> unopenable;
  } cases[] = {
      {{"in.gif", "out.gif"}, {"out.gif"}},
      {{"in.gif", "in.gif"}, {}},
      {{"in.gif", "./sub/../in.gif"}, {}},
  };
  for (const Case& c : cases) {
    RunSetup s;
    s.Args = c.args;
    s.Unopenable = c.unopenable;
    s.Files["in.gif"] = SmallFile();
    RunResult r = RunWevlin(s);
    SCOPED_TRACE(c.args[1]);
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Output.ends_with("\n\nGIF output file could not be opened.\n")) << r.Output;
    ASSERT_EQ(r.Files.size(), 1u);
    EXPECT_EQ(r.Files["in.gif"], SmallFile());
  }
}

TEST(WevlinFlow, OtherSignatureLeavesNoOutput) {
  for (std::string signature : {"GIF89a", "gif87a", "GIF87b", "PNG\r\n\x1a"}) {
    Bytes f = Header(4, 2, 2, true, 0, signature);
    RunResult r = Convert(f, "");
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Output.ends_with("\n\nInvalid GIF ID\n")) << r.Output;
    EXPECT_EQ(r.Files.count("out.gif"), 0u);
  }
}

// GIF_VERSIONS chooses the signatures read; the one read is the one written.
// A GIF89a file refused gets a hint on standard error, the console keeps its
// message.
TEST(WevlinFlow, VersionsSettingChoosesTheSignaturesRead) {
  const std::string hint = "The file is GIF89a; GIF_VERSIONS=87a,89a opens it.\n";
  struct Case {
    const char* versions;
    const char* signature;
    bool converted;
    bool hinted;
  };
  const Case cases[] = {
      {"", "GIF87a", true, false},         {"", "GIF89a", false, true},
      {"87a", "GIF89a", false, true},      {"87a,89a", "GIF89a", true, false},
      {"87a,89a", "GIF87a", true, false},  {"89a", "GIF87a", false, false},
      {"87a,89a", "GIF90a", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.versions) + " " + c.signature);
    Bytes f = Header(4, 2, 2, true, 0, c.signature);
    Append(f, ImageHead(0, 0, 4, 2, false));
    Append(f, Raster(2, Ramp(8, 4)));
    f.push_back(';');
    RunResult r = Convert(f, "n", c.versions);
    EXPECT_EQ(r.Code, c.converted ? 0 : 1);
    EXPECT_EQ(r.ErrorOutput, c.hinted ? hint : "");
    const Bytes& out = r.Files["out.gif"];
    if (c.converted) {
      ASSERT_GE(out.size(), 6u);
      EXPECT_EQ(std::string(out.begin(), out.begin() + 6), c.signature);
      EXPECT_TRUE(r.Output.ends_with("GIF Terminator \";\" found.\n")) << r.Output;
    } else {
      EXPECT_TRUE(r.Output.ends_with("\n\nInvalid GIF ID\n")) << r.Output;
      EXPECT_TRUE(out.empty());
    }
  }
}

// A value that is no version list ends the program before its banner, with
// exit code 2 and one line on standard error; no file is touched.
TEST(WevlinFlow, UnusableVersionsSettingEndsWithCode2) {
  for (const char* versions : {"88a", "87a,", "87a 89a", "GIF89a", "all"}) {
    RunResult r = Convert(SmallFile(), "n", versions);
    EXPECT_EQ(r.Code, 2) << versions;
    EXPECT_EQ(r.Output, "") << versions;
    EXPECT_EQ(r.ErrorOutput, "wevlin: GIF_VERSIONS=" + std::string(versions) +
                                 " is not accepted: GIF_VERSIONS takes a comma list of 87a and "
                                 "89a, such as 87a,89a.\n");
    EXPECT_EQ(r.Files.count("out.gif"), 0u) << versions;
  }
}

TEST(WevlinFlow, ScreenTooBigLeavesNoOutput) {
  const struct { unsigned width, height; } cases[] = {{1025, 10}, {10, 481}, {65535, 65535}};
  for (auto c : cases) {
    RunResult r = Convert(Header(c.width, c.height, 1), "");
    EXPECT_EQ(r.Code, 1);
    EXPECT_TRUE(r.Output.ends_with("\n\nScreen too big\n")) << r.Output;
    EXPECT_EQ(r.Files.count("out.gif"), 0u);
  }
  // The largest screen is accepted.
  RunResult r = Convert(Header(1024, 480, 1), "");
  EXPECT_EQ(r.Code, 0);
  EXPECT_NE(r.Output.find("Screen width = 1024  Screen height   =  480\n"), std::string::npos);
}

TEST(WevlinFlow, ScreenReportWidths) {
  RunResult r = Convert(Header(320, 200, 8), "");
  EXPECT_EQ(r.Code, 0);
  EXPECT_TRUE(
      r.Output.ends_with("\n\nScreen width =  320  Screen height   =  200\n"
                         "Bits of color=    8  Number of colors=  256\n"))
      << r.Output;
  // The colour count is shown without a global map too.
  r = Convert(Header(7, 3, 3, false), "");
  EXPECT_TRUE(
      r.Output.ends_with("Screen width =    7  Screen height   =    3\n"
                         "Bits of color=    3  Number of colors=    8\n"))
      << r.Output;
}

// An input that ends after its global map: header and map copied, no
// message, no tone, exit 0.
TEST(WevlinFlow, InputEndingAfterTheMapEndsSilently) {
  Bytes f = Header(16, 16, 4);
  RunResult r = Convert(f, "");
  EXPECT_EQ(r.Code, 0);
  EXPECT_EQ(r.Files["out.gif"], f);
  EXPECT_TRUE(r.Output.ends_with("Number of colors=   16\n")) << r.Output;
  EXPECT_TRUE(r.Tones.empty());
}

// The ";" ends the conversion with a tone; what follows it is not copied,
// even a byte that would start an image. Stray bytes between blocks produce
// neither output nor message.
TEST(WevlinFlow, TerminatorEndsAndStrayBytesArePassedOver) {
  Bytes f = Header(4, 2, 2);
  Append(f, {0x00, 0x7F, 0xFF});
  Append(f, ImageHead(0, 0, 4, 2, false));
  Append(f, Raster(2, Ramp(8, 4)));
  Append(f, {0x01, 0x55});
  f.push_back(';');
  Append(f, ImageHead(0, 0, 4, 2, false));
  RunResult r = Convert(f, "n");
  EXPECT_EQ(r.Code, 0);
  const Bytes& out = r.Files["out.gif"];
  Bytes expected = SmallFile();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), ';');
  EXPECT_EQ(std::count(out.begin(), out.end(), ','), 1);
  EXPECT_TRUE(r.Output.ends_with(" Pixels written.\nGIF Terminator \";\" found.\n")) << r.Output;
  EXPECT_EQ(r.Tones, (std::vector<std::uint16_t>{440, 0}));
  auto pic = testsupport::DecodeWithGiflib(out);
  ASSERT_TRUE(pic);
  ASSERT_EQ(pic->Images.size(), 1u);
  EXPECT_EQ(pic->Images[0].Pixels, Ramp(8, 4));
}

// Extensions go to the output whole, so the output keeps them and stays a
// valid stream.
TEST(WevlinFlow, ExtensionsAreCopiedWhole) {
  const Bytes comment = {'!', 0xFE, 4, 'a', 'b', 'c', 'd', 2, 'e', 'f', 0};
  const Bytes application = {'!', 0xFF, 3, 1, 0, 0, 0};
  const Bytes bare = {'!', 0x01, 0};  // no sub-block at all (giflib refuses it)
  for (const Bytes* extension : {&application, &bare}) {
    const Bytes& after = *extension;
    Bytes f = Header(4, 2, 2);
    Append(f, comment);
    Append(f, ImageHead(0, 0, 4, 2, false));
    Append(f, Raster(2, Ramp(8, 4)));
    Append(f, after);
    f.push_back(';');
    RunResult r = Convert(f, "n");
    EXPECT_EQ(r.Code, 0);
    const Bytes& out = r.Files["out.gif"];
    const std::size_t head = Header(4, 2, 2).size();
    ASSERT_GT(out.size(), head + comment.size() + after.size());
    EXPECT_TRUE(std::equal(comment.begin(), comment.end(), out.begin() + head));
    EXPECT_TRUE(std::equal(after.begin(), after.end(), out.end() - 1 - after.size()));
    EXPECT_NE(r.Output.find("Expansion block \"!\" found.\nImage separator \",\" found.\n"),
              std::string::npos)
        << r.Output;
    auto images = DecodeWithMirpa(out);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].Pixels, Ramp(8, 4));
    if (extension == &application) {
      EXPECT_TRUE(testsupport::DecodeWithGiflib(out));
    }
  }
}

// A raster the decoder refuses (a code size outside 2..9, or a string longer
// than the table allows) ends the program in its decoding with exit code 1
// and no output; standard error names the image and why.
TEST(WevlinFlow, RefusedRasterEndsWithCode1AndSaysWhichImage) {
  Bytes good = ImageHead(0, 0, 4, 2, false);
  Append(good, Raster(2, Ramp(8, 4)));
  struct Case {
    const char* name;
    int goodImagesBefore;
    Bytes raster;  // from the code size byte to the zero-length block
    const char* notice;
  };
  const Case cases[] = {
      {"code size 1",
       0,
       {1, 2, 0x4C, 0x01, 0},
       "wevlin: image 1: LZW minimum code size 1 is outside 2..9\n"},
      {"code size 12, third image",
       2,
       {12, 2, 0x4C, 0x01, 0},
       "wevlin: image 3: LZW minimum code size 12 is outside 2..9\n"},
      {"prefix cycle",
       1,
       {2, 2, 0xC4, 0x73, 0},
       "wevlin: image 2: LZW data is corrupt (a string longer than the code table allows)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes f = Header(4, 2, 2);
    for (int i = 0; i < c.goodImagesBefore; ++i) Append(f, good);
    Append(f, ImageHead(0, 0, 4, 2, false, 2));
    Append(f, c.raster);
    f.push_back(';');
    RunResult r = Convert(f, std::string(static_cast<std::size_t>(c.goodImagesBefore) + 1, 'n'));
    EXPECT_EQ(r.Code, 1);
    EXPECT_EQ(r.Files.count("out.gif"), 0u);
    const std::size_t decoding = r.Output.rfind("Decoding...\n");
    ASSERT_NE(decoding, std::string::npos) << r.Output;
    EXPECT_EQ(r.Output.find("Pixels read.", decoding), std::string::npos) << r.Output;
    EXPECT_EQ(r.ErrorOutput, c.notice);
    EXPECT_TRUE(r.Tones.empty());
  }
}

// Runs out of input in the middle of a record: runtime error 100, and the
// output keeps what was written.
TEST(WevlinFlow, TruncatedRecordIsReadPastEnd) {
  Bytes full = SmallFile();
  for (std::size_t cut : {3u, 10u, 15u, 20u, 26u, 38u}) {
    RunResult r = Convert(Bytes(full.begin(), full.begin() + static_cast<long>(cut)), "n");
    SCOPED_TRACE(cut);
    EXPECT_EQ(r.Code, 100);
    EXPECT_NE(r.Output.find("Runtime error 100 at "), std::string::npos);
    EXPECT_EQ(r.Files.count("out.gif"), 0u);
  }
}

// A write that fails: runtime error 101, and no output is left.
TEST(WevlinFlow, WriteFailureLeavesNoOutput) {
  const std::size_t whole = Convert(SmallFile(), "n").Files["out.gif"].size();
  for (long limit : {0L, 5L, 19L, static_cast<long>(whole) - 1}) {
    RunResult r = ConvertWith(SmallFile(), {}, 524288, limit);
    SCOPED_TRACE(limit);
    EXPECT_EQ(r.Code, 101);
    EXPECT_NE(r.Output.find("Runtime error 101 at "), std::string::npos);
    EXPECT_EQ(r.Files.count("out.gif"), 0u);
  }
}

// A file that already has the output's name is replaced only by a finished
// conversion (at ";" or at the end of an input without one); every other
// end leaves it as it was.
TEST(WevlinFlow, OnlyAFinishedConversionReplacesTheOutput) {
  const Bytes old = {'o', 'l', 'd'};
  const Bytes small = SmallFile();
  Bytes unfinished = small;
  unfinished.pop_back();  // no ";"
  Bytes badCodeSize = Header(4, 2, 2);
  Append(badCodeSize, ImageHead(0, 0, 4, 2, false, 2));
  Append(badCodeSize, {1, 2, 0x4C, 0x01, 0, ';'});
  const struct {
    const char* name;
    Bytes input;
    std::uint32_t heap;
    long writeLimit;
    int code;
    bool replaced;
  } cases[] = {
      {"finished", small, 524288, -1, 0, true},
      {"no terminator", unfinished, 524288, -1, 0, true},
      {"other signature", Header(4, 2, 2, true, 0, "GIF87b"), 524288, -1, 1, false},
      {"screen too big", Header(1025, 2, 2), 524288, -1, 1, false},
      {"bad code size", badCodeSize, 524288, -1, 1, false},
      {"truncated", Bytes(small.begin(), small.begin() + 26), 524288, -1, 100, false},
      {"write failed", small, 524288, 10, 101, false},
      {"heap", Header(320, 200, 8), 1000, -1, 203, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RunResult r = ConvertWith(c.input, old, c.heap, c.writeLimit);
    EXPECT_EQ(r.Code, c.code);
    if (c.replaced) {
      EXPECT_EQ(r.Files["out.gif"], Convert(c.input, "n").Files["out.gif"]);
      EXPECT_NE(r.Files["out.gif"], old);
    } else {
      EXPECT_EQ(r.Files["out.gif"], old);
    }
  }
}

TEST(WevlinFlow, SmallHeapFailsWhileAllocatingRows) {
  RunSetup s;
  s.Files["in.gif"] = Header(320, 200, 8);
  s.Heap = 320 * 100;
  RunResult r = RunWevlin(s);
  EXPECT_EQ(r.Code, 203);
  EXPECT_NE(r.Output.find("Runtime error 203 at "), std::string::npos);
  EXPECT_EQ(r.Files.count("out.gif"), 0u);
}

// Main can run again and again in one process, each run from a fresh state.
TEST(WevlinFlow, RunsRepeatInOneProcess) {
  RunResult first = Convert(SmallFile(), "y");
  Bytes big = Header(40, 30, 8, true, 7);
  Append(big, ImageHead(30, 20, 15, 12, true));
  Append(big, Raster(8, Ramp(100, 256), false));
  RunResult other = Convert(big, "n");
  RunResult again = Convert(SmallFile(), "y");
  EXPECT_EQ(first.Code, 0);
  EXPECT_EQ(again.Code, 0);
  EXPECT_EQ(first.Output, again.Output);
  EXPECT_EQ(first.Files["out.gif"], again.Files["out.gif"]);
}

}  // namespace
}  // namespace wevlintest

namespace wevlintest {
namespace {

// With every answer known Wevlin is a filter: quiet, it writes nothing when
// it succeeds and its console only when it fails; a failure is also a line
// on standard error naming the file; "-" is standard input or output, and
// with standard output carrying the file the console goes to standard error.
TEST(WevlinFlow, FilterSaysFailuresOnStandardErrorAndReadsAndWritesStreams) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool quiet;
    Bytes input;
    int code;
    const char* output;  // the console's start on standard output
    const char* error;   // standard error; its end when it holds the console
  };
  Bytes notGif = SmallFile();
  notGif[0] = 'X';
  Bytes cut = SmallFile();
  cut.resize(20);
  const std::string standardIn = pc::ScriptedMachine::StandardInput;
  const Case cases[] = {
      {"quiet", {"in.gif", "out.gif"}, true, SmallFile(), 0, "", ""},
      {"quiet, refused",
       {"in.gif", "out.gif"},
       true,
       notGif,
       1,
       "Wevlin 0.1",
       "wevlin: in.gif: Invalid GIF ID\n"},
      {"missing input",
       {"none.gif", "out.gif"},
       false,
       SmallFile(),
       1,
       "Wevlin 0.1",
       "wevlin: none.gif: GIF datafile could not be found.\n"},
      {"quiet, streams", {"-", "-"}, true, SmallFile(), 0, "", ""},
      {"to standard output",
       {"in.gif", "-"},
       false,
       SmallFile(),
       0,
       "",
       "GIF Terminator \";\" found.\n"},
      {"cut standard input",
       {"-", "out.gif"},
       true,
       cut,
       100,
       "Wevlin 0.1",
       "wevlin: standard input: the file ends inside a record (run-time error 100)\n"},
  };
  const RunResult plain = Convert(SmallFile(), "n");
  ASSERT_EQ(plain.Code, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunSetup setup;
    setup.Args = c.args;
    setup.Files["in.gif"] = c.input;
    setup.Files[standardIn] = c.input;
    wevlin::EveryImage = wevlin::LaceAnswer::Sequential;
    wevlin::QuietRows = c.quiet;
    const RunResult r = RunWevlin(setup);
    wevlin::EveryImage = wevlin::LaceAnswer::Ask;
    wevlin::QuietRows = false;
    EXPECT_EQ(r.Code, c.code);
    EXPECT_TRUE(r.Output.starts_with(c.output)) << r.Output;
    if (std::string(c.output).empty()) {
      EXPECT_EQ(r.Output, "");
    }
    if (c.code != 0 || c.quiet) {
      EXPECT_EQ(r.ErrorOutput, c.error);
    } else {
      EXPECT_TRUE(r.ErrorOutput.ends_with(c.error)) << r.ErrorOutput;
    }
    if (c.code == 0) {
      const std::string target = c.args[1] == "-" ? pc::ScriptedMachine::StandardOutput : "out.gif";
      ASSERT_EQ(r.Files.count(target), 1u);
      EXPECT_TRUE(r.Files.at(target) == plain.Files.at("out.gif")) << "not the file's conversion";
    } else {
      EXPECT_EQ(r.Files.count("out.gif"), 0u);
    }
  }
}

}  // namespace
}  // namespace wevlintest
