// Whole files made by independent tools, converted under each answer: the
// output decodes, with giflib and with our own decoder, to the input's
// pictures, and its header, maps, descriptors and extensions are the input's
// but for the interlace bit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "tests/converter/mirpa_reader.h"
#include "tests/converter/wevlin_harness.h"
#include "tests/support/giflib_io.h"
#include "tests/support/scratch_dir.h"

namespace wevlintest {
namespace {

// ------------------------------------------------------------ the fixtures
struct Fixture {
  const char* name;
  const char* command;        // writes $OUT
  const char* versions = "";  // GIF_VERSIONS for a GIF89a file
};

// An animation as Pillow writes it: GIF89a with a loop count, a comment and
// a graphic control block per frame (durations, all three disposals,
// transparency); frames after the first cropped to what changes.
constexpr const char* PillowAnimation =
    "/usr/bin/python3 -c \"import os; from PIL import Image;"
    " fs=[Image.radial_gradient('L').resize((30,22)).quantize(colors=16)];"
    " fs+=[Image.new('P',(30,22),0) for i in range(3)];"
    " [f.putpalette([v for i in range(16) for v in (i*16,255-i*16,i*8)]) for f in fs[1:]];"
    " [fs[k].paste(k*4+1,(2+k*3,3,12+k*3,9+k*2)) for k in (1,2,3)];"
    " fs[0].save(os.environ['OUT'], save_all=True, append_images=fs[1:], duration=[80,120,40,200],"
    " disposal=[0,1,2,3], transparency=0, loop=0, comment=b'four frames')\"";

// Multi-image GIF87a is not written by either tool directly: ImageMagick's
// several-image output keeps its rasters and extensions and is relabelled.
constexpr const char* Relabel =
    " | /usr/bin/python3 -c \"import os,sys; d=sys.stdin.buffer.read();"
    " open(os.environ['OUT'],'wb').write(b'GIF87a'+d[6:])\"";

const Fixture Fixtures[] = {
    {"im_1bit",
     "convert -size 33x17 xc:white -fill black -draw 'circle 16,8 16,2' -colors 2 "
     "gif87:$OUT"},
    {"im_4bit", "convert -size 40x30 radial-gradient:white-black -colors 16 gif87:$OUT"},
    {"im_8bit_interlaced",
     "convert -size 64x48 -seed 4 plasma:red-blue -colors 256 -interlace GIF gif87:$OUT"},
    {"im_images_local_maps",
     "convert -size 30x20 xc:navy \\( -size 12x7 gradient:red-white -repage +5+6 \\)"
     " \\( -size 9x9 gradient:green-black -repage +20+2 \\) -colors 64 gif:-"},
    {"pil_8bit_interlaced",
     "/usr/bin/python3 -c \"import os; from PIL import Image;"
     " Image.radial_gradient('L').resize((37,29)).convert('P').save(os.environ['OUT'])\""},
    {"pil_images_local_maps",
     "/usr/bin/python3 -c \"import os; from PIL import Image;"
     " a=Image.linear_gradient('L').resize((24,18)).convert('P');"
     " b=Image.radial_gradient('L').resize((24,18)).convert('RGB').quantize(colors=32);"
     " c=Image.new('RGB',(24,18),(200,10,30)).quantize(colors=4);"
     " a.save(os.environ['OUT'], save_all=True, append_images=[b,c])\""},
    {"pil_animation_gif89a", PillowAnimation, "87a,89a"},
    // Top to bottom, so that the answer y interlaces every image.
    {"im_animation_gif89a",
     "convert -delay 20 -dispose Background -size 20x10 xc:red \\( -size 8x4 xc:blue -repage +3+2 "
     "\\) -loop 0 gif:$OUT",
     "87a,89a"},
};

const Bytes& FixtureBytes(const Fixture& f) {
  static std::map<std::string, Bytes> made;
  auto it = made.find(f.name);
  if (it == made.end()) {
    std::string command = f.command;
    if (command.ends_with("gif:-")) command += Relabel;
    it = made.emplace(f.name, testsupport::MakeWithTool(command)).first;
  }
  return it->second;
}

// ------------------------------------------------- records of a GIF stream
struct Record {
  char kind;  // 'H' header and global map, ',' descriptor and local map, '!' extension
  Bytes bytes;
};

// Walks a stream by its block structure, as any reader would.
std::vector<Record> Records(const Bytes& b) {
  std::vector<Record> out;
  auto mapSize = [](std::uint8_t flags) { return (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0u; };
  std::size_t pos = 13 + mapSize(b.at(10));
  out.push_back({'H', Bytes(b.begin(), b.begin() + static_cast<long>(pos))});
  auto skipSubBlocks = [&] {
    while (b.at(pos) != 0) pos += 1 + b.at(pos);
    ++pos;
  };
  while (pos < b.size() && b[pos] != ';') {
    std::size_t start = pos;
    if (b[pos] == ',') {
      pos += 10 + mapSize(b.at(pos + 9));
      out.push_back(
          {',', Bytes(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(pos))});
      ++pos;  // code size
      skipSubBlocks();
    } else if (b[pos] == '!') {
      pos += 2;
      skipSubBlocks();
      out.push_back(
          {'!', Bytes(b.begin() + static_cast<long>(start), b.begin() + static_cast<long>(pos))});
    } else {
      ++pos;
    }
  }
  return out;
}

// ------------------------------------------------------------------ the test
class WevlinConversion : public ::testing::TestWithParam<Fixture> {};

TEST_P(WevlinConversion, KeepsEverythingButTheRowOrder) {
  const Bytes& input = FixtureBytes(GetParam());
  ASSERT_GT(input.size(), 13u);
  auto original = testsupport::DecodeWithGiflib(input);
  ASSERT_TRUE(original) << "the tool's file does not decode";
  const std::vector<Record> inRecords = Records(input);

  for (char key : {'y', 'n'}) {
    SCOPED_TRACE(std::string("answer ") + key);
    RunResult r = Convert(input, std::string(64, key), GetParam().versions);
    ASSERT_EQ(r.Code, 0) << r.Output;
    EXPECT_EQ(r.Tones, (std::vector<std::uint16_t>{440, 0}));
    const Bytes& output = r.Files["out.gif"];
    EXPECT_EQ(output.back(), ';');

    // The records, byte for byte, but for the bits the format reserves and
    // the interlace bit, which is the answer.
    const std::vector<Record> outRecords = Records(output);
    ASSERT_EQ(outRecords.size(), inRecords.size());
    for (std::size_t i = 0; i < inRecords.size(); ++i) {
      Bytes in = inRecords[i].bytes, out = outRecords[i].bytes;
      ASSERT_EQ(outRecords[i].kind, inRecords[i].kind);
      ASSERT_EQ(out.size(), in.size());
      if (inRecords[i].kind == 'H') {
        in[10] &= 0xF7;  // bit 3 of the screen flags, and the reserved byte
        in[12] = 0;
      } else if (inRecords[i].kind == ',') {
        const bool laced = (in[9] & 0x40) != 0;
        EXPECT_EQ((out[9] & 0x40) != 0, key == 'y' ? !laced : laced) << "image record " << i;
        in[9] &= 0x87;
        out[9] &= 0x87;
      }
      EXPECT_EQ(out, in) << "record " << i;
    }

    auto converted = testsupport::DecodeWithGiflib(output);
    ASSERT_TRUE(converted);
    ASSERT_EQ(converted->Images.size(), original->Images.size());
    EXPECT_EQ(converted->GlobalMap, original->GlobalMap);
    for (std::size_t i = 0; i < original->Images.size(); ++i)
      EXPECT_EQ(converted->Images[i].Pixels, original->Images[i].Pixels) << "image " << i;

    auto ours = DecodeWithMirpa(output);
    ASSERT_EQ(ours.size(), original->Images.size());
    for (std::size_t i = 0; i < ours.size(); ++i) {
      EXPECT_EQ(ours[i].Left, original->Images[i].Left);
      EXPECT_EQ(ours[i].Top, original->Images[i].Top);
      EXPECT_EQ(ours[i].Pixels, original->Images[i].Pixels) << "image " << i;
    }
  }
}

// How Pillow reads a file, frame by frame (tests/converter/pillow_frames.py).
std::string PillowFrames(const Bytes& file) {
  testsupport::ScratchDir dir("wevlin-pillow");
  if (!dir.Made()) return "";
  testsupport::WriteFileBytes(dir.Path("in.gif"), file);
  const std::string command = "/usr/bin/python3 '" PILLOW_FRAMES "' '" + dir.Path("in.gif") +
                              "' > '" + dir.Path("frames.txt") + "'";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  const Bytes text = testsupport::ReadFileBytes(dir.Path("frames.txt"));
  return std::string(text.begin(), text.end());
}

// Pillow reads the converted animation back as it reads the original: the
// same frames as shown, durations, disposals, transparency, loop and comment.
TEST(WevlinConversion, AnimationReadsBackInPillowFrameForFrame) {
  const Bytes& input = FixtureBytes({"pil_animation_gif89a", PillowAnimation, "87a,89a"});
  ASSERT_EQ(std::string(input.begin(), input.begin() + 6), "GIF89a");
  const std::string original = PillowFrames(input);
  ASSERT_EQ(std::count(original.begin(), original.end(), '\n'), 5) << original;
  for (char key : {'y', 'n'}) {
    SCOPED_TRACE(std::string("answer ") + key);
    RunResult r = Convert(input, std::string(8, key), "87a,89a");
    ASSERT_EQ(r.Code, 0) << r.Output;
    EXPECT_EQ(PillowFrames(r.Files["out.gif"]), original);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, WevlinConversion, ::testing::ValuesIn(Fixtures),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace wevlintest
