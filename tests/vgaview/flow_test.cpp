// The program flow: file name and default extension, signature, screen
// report, block loop, the ends of the program. How a raster ends (refused,
// or cut short by the file's end) is tested for both viewers in
// tests/viewers/raster_end_test.cpp.
#include <gtest/gtest.h>

#include "tests/support/gif_builder.h"
#include "tests/support/giflib_io.h"
#include "tests/vgaview/panorel_test_support.h"
#include "vgaview/panorel.h"

namespace panoreltest {
namespace {

// A small picture with a grey global map.
TestGif SmallGif(int width = 40, int height = 30) {
  return PatternGif(width, height);
}

const std::string InfoLine = "320x200  256 colors\n";
const std::string PromptLines =
    "Press <Enter> to display and wait for beep\nbefore scrolling image with arrow keys\n";

struct NameCase {
  std::vector<std::string> Args;
  std::string Typed;  // the line typed at the prompt (no prompt when Args is given)
  std::string Opened;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.Opened;
}

class FileNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(FileNameTest, OpensTheNameWithTheDefaultExtensionRule) {
  const NameCase& c = GetParam();
  ViewerMachine machine(c.Args, c.Typed.empty() ? "\r" : c.Typed + "\r\r");
  machine.Files[c.Opened] = BuildGif(SmallGif());
  EXPECT_EQ(RunPanorel(machine), 0);
  const std::string prompt = "Enter GIF file name:  ";
  const std::string expected = (c.Args.empty() ? prompt : "") + InfoLine + PromptLines;
  EXPECT_EQ(machine.Output, expected);
  EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{1000, 0}));
}

INSTANTIATE_TEST_SUITE_P(Names, FileNameTest,
                         ::testing::Values(NameCase{{}, "cat", "cat.gif"},
                                           NameCase{{}, "cat.pic", "cat.pic"},
                                           NameCase{{}, "../dir/cat", "../dir/cat"},
                                           NameCase{{}, "dir.d/cat", "dir.d/cat"},
                                           NameCase{{"cat"}, "", "cat.gif"},
                                           NameCase{{"pics/a.gif", "ignored"}, "", "pics/a.gif"}));

TEST(PanorelFlow, MissingFileIsReported) {
  ViewerMachine machine({"nothere"}, "\r");
  machine.Files["nothere"] = BuildGif(SmallGif());  // "nothere.gif" is what is opened
  EXPECT_EQ(RunPanorel(machine), 1);
  EXPECT_EQ(machine.Output, "GIF datafile could not be found.\n");
  EXPECT_TRUE(machine.Tones.empty());
  EXPECT_TRUE(machine.Modes.empty() || machine.Modes.back() == pc::VideoMode::Text);
}

TEST(PanorelFlow, UnopenableFileIsReportedAsMissing) {
  ViewerMachine machine({"dir.gif"}, "\r");
  machine.Unopenable.push_back("dir.gif");
  EXPECT_EQ(RunPanorel(machine), 1);
  EXPECT_EQ(machine.Output, "GIF datafile could not be found.\n");
}

struct SignatureCase {
  const char* Name;
  std::vector<std::uint8_t> Prefix;  // bytes in front of the GIF data
  std::string Signature;             // replaces "GIF87a"
  bool Shown;
};

void PrintTo(const SignatureCase& c, std::ostream* os) {
  *os << c.Name;
}

class SignatureTest : public ::testing::TestWithParam<SignatureCase> {};

TEST_P(SignatureTest, AcceptsGif87aAtOffset0Or128Only) {
  const SignatureCase& c = GetParam();
  std::vector<std::uint8_t> gif = BuildGif(SmallGif());
  std::copy(c.Signature.begin(), c.Signature.end(), gif.begin());
  gif.insert(gif.begin(), c.Prefix.begin(), c.Prefix.end());
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = gif;
  EXPECT_EQ(RunPanorel(machine), c.Shown ? 0 : 1);
  if (c.Shown) {
    EXPECT_EQ(machine.Output, InfoLine + PromptLines);
    StoreModel store = ModelStore(40, 30, Pattern(40, 30), false, 1024);
    EXPECT_TRUE(SameScreen(Window(store, 0, 0), LastCapture(machine).VgaMemory));
  } else {
    EXPECT_EQ(machine.Output, "Invalid GIF signature\n");
    EXPECT_TRUE(machine.Tones.empty());
  }
}

std::vector<std::uint8_t> Junk(std::size_t n) {
  std::vector<std::uint8_t> junk(n);
  for (std::size_t i = 0; i < n; ++i) junk[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return junk;
}

INSTANTIATE_TEST_SUITE_P(Signatures, SignatureTest,
                         ::testing::Values(SignatureCase{"plain", {}, "GIF87a", true},
                                           SignatureCase{"prefix128", Junk(128), "GIF87a", true},
                                           SignatureCase{"prefix127", Junk(127), "GIF87a", false},
                                           SignatureCase{"later_version", {}, "GIF89a", false},
                                           SignatureCase{"lower_case", {}, "gif87a", false},
                                           SignatureCase{"prefixed_later_version", Junk(128),
                                                         "GIF89a", false}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(PanorelFlow, ShortFileWithoutSignatureIsInvalid) {
  for (std::size_t size : {0, 5, 40, 133}) {
    ViewerMachine machine({"s.gif"}, "\r");
    machine.Files["s.gif"] = Junk(size);
    EXPECT_EQ(RunPanorel(machine), 1) << size;
    EXPECT_EQ(machine.Output, "Invalid GIF signature\n") << size;
  }
}

TEST(PanorelFlow, ScreenInfoShowsTheDescriptorCountWithoutGlobalMap) {
  TestGif gif = SmallGif();
  gif.ScreenWidth = 640;
  gif.ScreenHeight = 480;
  gif.GlobalBits = 4;
  gif.GlobalMap.clear();
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(machine.Output, "640x480  16 colors\n" + PromptLines);
}

TEST(PanorelFlow, ScreenInfoTakesUnsignedSizes) {
  TestGif gif = SmallGif();
  gif.ScreenWidth = 65535;
  gif.ScreenHeight = 40000;
  ViewerMachine machine({"p.gif"}, "\r");
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(machine.Output, "65535x40000  256 colors\n" + PromptLines);
}

TEST(PanorelFlow, EmptyNameBeepsAndWaitsForEscInTextMode) {
  // After the empty line: plain keys and an arrow are read and ignored; Esc ends.
  ViewerMachine machine({}, "\rab" + Right + "c" + Esc + "zzzz");
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(machine.Output, "Enter GIF file name:  ");
  EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{1000, 0}));
  for (pc::VideoMode mode : machine.Modes) EXPECT_EQ(mode, pc::VideoMode::Text);
  EXPECT_TRUE(machine.Captures.empty());
  // Everything up to Esc was read; the keys after it were not (the key
  // decoder may look one byte beyond a lone Esc).
  const std::string unread = machine.UnreadKeys();
  EXPECT_GE(unread.size(), 3u);
  EXPECT_LE(unread.size(), 4u);
}

TEST(PanorelFlow, KeyDuringDecodingEndsAtTheRowEnd) {
  ViewerMachine machine({"p.gif"}, "\rk");
  machine.Files["p.gif"] = BuildGif(SmallGif());
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_TRUE(machine.Tones.empty());
  ASSERT_FALSE(machine.Modes.empty());
  EXPECT_EQ(machine.Modes.back(), pc::VideoMode::Text);
  // Only the first image row was drawn.
  std::vector<std::uint8_t> expected(64000, 0);
  std::vector<std::uint8_t> pixels = Pattern(40, 30);
  std::copy_n(pixels.begin(), 40, expected.begin());
  EXPECT_TRUE(SameScreen(expected, LastCapture(machine).VgaMemory));
}

TEST(PanorelFlow, RasterCutShortStopsAndIsScrolled) {
  // 400 x 300: scrolling down exposes stored rows the cut-short raster never
  // reached; they hold colour 0.
  const int w = 400, h = 300;
  TestGif gif = SmallGif(w, h);
  std::vector<std::uint8_t> full = BuildGif(gif);
  std::vector<std::uint8_t> cut(full.begin(), full.begin() + static_cast<long>(full.size() / 3));
  ViewerMachine machine({"p.gif"}, "\r", Down + Right + Esc);
  machine.Files["p.gif"] = cut;
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(machine.Tones, (std::vector<std::uint16_t>{1000, 0}));
  const auto& screen = LastCapture(machine).VgaMemory;
  // The window is at (10, 10): its first row is stored row 10, complete.
  std::vector<std::uint8_t> pixels = Pattern(w, h);
  for (int x = 0; x < 320; ++x) ASSERT_EQ(screen[x], pixels[10 * w + 10 + x]) << "column " << x;
  // The last screen row (stored row 209) is past the cut: nothing decoded.
  for (int x = 0; x < 320; ++x) ASSERT_EQ(screen[199 * 320 + x], 0) << "column " << x;
  // The picture was not overwritten again from row 0: some decoded rows
  // still hold their own pixels and the rows below the cut are empty.
  int decodedRows = 0;
  for (int y = 0; y < 200; ++y)
    if (std::equal(screen.begin() + y * 320, screen.begin() + y * 320 + 320,
                   pixels.begin() + (y + 10) * w + 10))
      ++decodedRows;
  EXPECT_GT(decodedRows, 10);
  EXPECT_LT(decodedRows, 200);
}

TEST(PanorelFlow, ExtensionsAndBytesAfterTheTrailerAreHandledAsBlocks) {
  // Image A, then ";" and stray bytes, then an extension, then image B: B is
  // drawn over A's top-left corner, and the scroll loop works on B.
  TestGif gif = SmallGif(320, 200);
  gif.Images[0].Before = TrickyExtension();
  TestImage b;
  b.Width = 100;
  b.Height = 50;
  b.Pixels = Pattern(100, 50, 3);
  b.Before = {';', 'z', 0};
  std::vector<std::uint8_t> extension = TrickyExtension();
  b.Before.insert(b.Before.end(), extension.begin(), extension.end());
  gif.Images.push_back(b);
  ViewerMachine machine({"p.gif"}, "\r", Right + Down + Esc);
  machine.Files["p.gif"] = BuildGif(gif);
  EXPECT_EQ(RunPanorel(machine), 0);
  EXPECT_EQ(panorel::StoredWidth, 100);
  EXPECT_EQ(panorel::StoredHeight, 50);
  std::vector<std::uint8_t> expected = Pattern(320, 200);
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) expected[y * 320 + x] = b.Pixels[y * 100 + x];
  EXPECT_TRUE(SameScreen(expected, LastCapture(machine).VgaMemory));
}

}  // namespace
}  // namespace panoreltest
