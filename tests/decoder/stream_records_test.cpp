// The record readers: what each consumes and what it stores.
#include <gtest/gtest.h>

#include "gif/decoder.h"
#include "gif/stream/decoder_internal.h"
#include "tests/support/mirpa_host.h"

namespace decodertest {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The third signature belongs to no GIF: this reader stores six bytes without judging them, and
// whether they are accepted is left to IsAcceptedSignature, tested further down.
TEST(ReadSignature, StoresAnySixBytesAsTheyCome) {
  for (const Bytes& sig : {Bytes{'G', 'I', 'F', '8', '7', 'a'}, Bytes{'G', 'I', 'F', '8', '9', 'a'},
                           Bytes{0, 0xFF, 'x', 0, 0x80, 1}}) {
    Feed feed{sig};
    feed.Bytes.push_back(0x55);  // must stay unread
    // The reader takes no argument. It pulls its bytes from the installed feed and leaves its
    // result in globals of mirpa, so the feed has to be installed before the call and the checks
    // look at those globals after it.
    Install(feed);
    mirpa::ReadSignature();
    EXPECT_EQ(feed.Reads, 6u);
    ASSERT_EQ(mirpa::GifSignature.size(), 6u);
    EXPECT_EQ(Bytes(mirpa::GifSignature.begin(), mirpa::GifSignature.end()), sig);
  }
}

TEST(ReadScreenDescriptor, FieldsAndFlags) {
  struct Case {
    Bytes bytes;
    std::uint16_t width, height, colorBits, pixelBits, colors, background;
    bool globalMap;
  };
  // The fifth byte packs the flags: bit 7 is the global map, bits 6-4 plus one give colorBits,
  // bits 2-0 plus one give pixelBits, and colors is 2 to the power of pixelBits. So 0x5A, binary
  // 0101 1010, gives no map, 5 + 1 = 6, 2 + 1 = 3 and 8 colours. The colour count is filled in
  // even where the map flag is clear.
  const Case cases[] = {
      {{0x40, 0x01, 0xC8, 0x00, 0x00, 0x00, 0x00}, 320, 200, 1, 1, 2, 0, false},
      {{0x40, 0x01, 0xC8, 0x00, 0xF7, 0x05, 0x00}, 320, 200, 8, 8, 256, 5, true},
      // bit 3 and the reserved byte change nothing
      {{0x40, 0x01, 0xC8, 0x00, 0xFF, 0x05, 0xAA}, 320, 200, 8, 8, 256, 5, true},
      {{0x34, 0x12, 0xFF, 0xFF, 0x5A, 0xFE, 0x00}, 0x1234, 0xFFFF, 6, 3, 8, 254, false},
      {{0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00}, 0, 0, 1, 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    Feed feed{c.bytes};
    Install(feed);
    mirpa::ReadScreenDescriptor();
    // The reserved seventh byte is stored nowhere but still has to be consumed, or the next record
    // would start one byte early.
    EXPECT_EQ(feed.Reads, 7u);
    EXPECT_EQ(mirpa::GifInfo.ScreenWidth, c.width);
    EXPECT_EQ(mirpa::GifInfo.ScreenHeight, c.height);
    EXPECT_EQ(mirpa::GifInfo.ColorBits, c.colorBits);
    EXPECT_EQ(mirpa::PixelBits[0], c.pixelBits);
    EXPECT_EQ(mirpa::GifInfo.GlobalColors, c.colors);
    EXPECT_EQ(mirpa::GifInfo.Background, c.background);
    EXPECT_EQ(mirpa::HasGlobalMap, c.globalMap);
  }
}

TEST(GifInfo, HeightPrecedesWidthAndTheColourPairIsFirst) {
  // Hosts index the record by element.
  static_assert(sizeof(mirpa::GifInfoRecord) == 10 * sizeof(std::uint16_t));
  Feed feed{{0x40, 0x01, 0xC8, 0x00, 0x00, 0x00, 0x00}};
  Install(feed);
  mirpa::ReadScreenDescriptor();
  // The size check above leaves no room for padding, so the record can be read as ten 16-bit
  // elements. The height 200 and the width 320 differ, which makes a swap of the last two show.
  auto* element = reinterpret_cast<const std::uint16_t*>(&mirpa::GifInfo);
  EXPECT_EQ(element[8], 200);
  EXPECT_EQ(element[9], 320);
  // Addresses are compared, not values: Colors has to give access to the element inside the
  // record, not to a copy of it.
  EXPECT_EQ(&mirpa::GifInfo.Colors(0), &element[0]);
  EXPECT_EQ(&mirpa::GifInfo.Colors(1), &element[1]);
}

TEST(ReadImageDescriptor, FieldsAndFlags) {
  struct Case {
    std::uint8_t flags;
    bool localMap, interlaced;
    std::uint16_t pixelBits, colors;
  };
  // Bit 7 is the local map, bit 6 interlacing, and bits 2-0 plus one the pixel bits: 0xC2, binary
  // 1100 0010, has both flags set, 3 bits and 8 colours. As with the screen, 0x3F yields 256
  // colours although it announces no map.
  const Case cases[] = {
      {0x40, false, true, 1, 2}, {0x78, false, true, 1, 2},  // bits 5-3 change nothing
      {0x80, true, false, 1, 2}, {0x87, true, false, 8, 256},
      {0xC2, true, true, 3, 8},  {0x3F, false, false, 8, 256},
  };
  for (const Case& c : cases) {
    // Eight different bytes make a swapped field or a reversed byte order visible: the left edge
    // comes from 1 and 2 as 0x0201. The closing 0x99 lies past the nine-byte record and must not
    // be read.
    Feed feed{{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, c.flags, 0x99}};
    Install(feed);
    mirpa::ReadImageDescriptor();
    EXPECT_EQ(feed.Reads, 9u);
    EXPECT_EQ(mirpa::GifInfo.ImageLeft, 0x0201);
    EXPECT_EQ(mirpa::GifInfo.ImageTop, 0x0403);
    EXPECT_EQ(mirpa::GifInfo.ImageWidth, 0x0605);
    EXPECT_EQ(mirpa::GifInfo.ImageHeight, 0x0807);
    EXPECT_EQ(mirpa::HasLocalMap, c.localMap) << int(c.flags);
    EXPECT_EQ(mirpa::Interlaced, c.interlaced) << int(c.flags);
    EXPECT_EQ(mirpa::PixelBits[1], c.pixelBits) << int(c.flags);
    EXPECT_EQ(mirpa::GifInfo.LocalColors, c.colors) << int(c.flags);
  }
}

TEST(ReadImageDescriptor, LeavesTheScreenFieldsAlone) {
  Feed feed{{0x40, 0x01, 0xC8, 0x00, 0xF3, 0x07, 0x00,  // screen: 320x200, 4 bits, background 7
             0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x10, 0x00, 0x81}};
  // Both records come from one feed in stream order and land in the same GifInfo. The flags differ
  // on purpose, 0xF3 for 16 global colours and 0x81 for 4 local ones, so an image value written
  // into a screen field would be noticed.
  Install(feed);
  mirpa::ReadScreenDescriptor();
  mirpa::ReadImageDescriptor();
  EXPECT_EQ(mirpa::GifInfo.ScreenWidth, 320);
  EXPECT_EQ(mirpa::GifInfo.ScreenHeight, 200);
  EXPECT_EQ(mirpa::GifInfo.GlobalColors, 16);
  EXPECT_EQ(mirpa::PixelBits[0], 4);
  EXPECT_EQ(mirpa::GifInfo.LocalColors, 4);
  EXPECT_EQ(mirpa::PixelBits[1], 2);
  EXPECT_EQ(mirpa::GifInfo.Background, 7);
  EXPECT_TRUE(mirpa::HasGlobalMap);
}

TEST(ReadColorMap, ReadsTheActiveMapsCountAndKeepsTheRest) {
  // Global map of 8 colours, then a local one of 4 over it.
  Bytes global;
  for (int i = 0; i < 8 * 3; ++i) global.push_back(static_cast<std::uint8_t>(100 + i));
  Feed feed{global};
  Install(feed);
  // The counts are set by hand, since no descriptor is read here. Being different, they show
  // through the number of reads which one ActiveMap selected: 8 * 3 = 24 bytes for map 0, 4 * 3 =
  // 12 for map 1.
  mirpa::GifInfo.GlobalColors = 8;
  mirpa::GifInfo.LocalColors = 4;
  mirpa::ActiveMap = 0;
  mirpa::ReadColorMap();
  EXPECT_EQ(feed.Reads, 24u);

  Bytes local;
  for (int i = 0; i < 4 * 3; ++i) local.push_back(static_cast<std::uint8_t>(i));
  local.push_back(0xEE);  // must stay unread
  Feed second{local};
  Install(second);
  mirpa::ActiveMap = 1;
  mirpa::ReadColorMap();
  EXPECT_EQ(second.Reads, 12u);
  EXPECT_EQ(mirpa::ActiveMap, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(mirpa::MapRed[i], 3 * i);
    EXPECT_EQ(mirpa::MapGreen[i], 3 * i + 1);
    EXPECT_EQ(mirpa::MapBlue[i], 3 * i + 2);
  }
  // Both maps are read into the same arrays, and a shorter map overwrites only its own entries.
  // Entries 4 to 7 still hold the global colours, such as 100 + 3 * 4 = 112 for the red of entry
  // 4.
  for (int i = 4; i < 8; ++i) {
    EXPECT_EQ(mirpa::MapRed[i], 100 + 3 * i);
    EXPECT_EQ(mirpa::MapGreen[i], 100 + 3 * i + 1);
    EXPECT_EQ(mirpa::MapBlue[i], 100 + 3 * i + 2);
  }
}

TEST(ReadColorMap, AFullMapFillsAll256Entries) {
  Bytes bytes;
  // Red counts up, green is its complement and blue is constant, so mixed-up channels show: entry
  // 255 has red 255 and green 0.
  for (int i = 0; i < 256; ++i) bytes.insert(bytes.end(), {std::uint8_t(i), std::uint8_t(~i), 7});
  Feed feed{bytes};
  Install(feed);
  mirpa::GifInfo.GlobalColors = 256;
  mirpa::ActiveMap = 0;
  mirpa::ReadColorMap();
  EXPECT_EQ(feed.Reads, 768u);
  EXPECT_EQ(mirpa::MapRed[255], 255);
  EXPECT_EQ(mirpa::MapGreen[255], 0);
  EXPECT_EQ(mirpa::MapBlue[0], 7);
}

TEST(ReadColorMap, ACountAboveTheArraysIsCutTo256) {
  // Only a host can set such a count; the map still stays inside its arrays.
  Feed feed{Bytes(1000, 9)};
  Install(feed);
  // 300 colours would take 900 bytes and the feed holds 1000, so stopping at 768 comes from the
  // limit of 256 entries, not from the feed running out.
  mirpa::GifInfo.GlobalColors = 300;
  mirpa::ActiveMap = 0;
  mirpa::ReadColorMap();
  EXPECT_EQ(feed.Reads, 768u);
  EXPECT_EQ(mirpa::MapBlue[255], 9);
}

TEST(SkipExtension, ConsumesTheWholeBlockAndNothingMore) {
  struct Case {
    Bytes bytes;
    std::size_t consumed;
  };
  // The bytes start at the label, after the '!' that opens an extension. Each sum counts the
  // label, every sub-block with its length byte, and the terminator; the byte after that belongs
  // to the next record and stays unread.
  const Case cases[] = {
      {{0xF9, 0x00, '!'}, 2},
      {{0xFE, 4, 'a', 'b', 'c', 'd', 2, 0x00, 0x00, 0x00, ','}, 1 + 5 + 3 + 1},
      // a data byte of 0 inside a block is data, not the terminator
      {{0x01, 3, 0x00, 0x00, 0x00, 1, 0x00, 0x00, ';'}, 1 + 4 + 2 + 1},
      {{0xFF, 1, 0x2C, 0x00, 0x2C}, 4},
  };
  for (const Case& c : cases) {
    Feed feed{c.bytes};
    Install(feed);
    mirpa::BlockLeft = 3;  // left over from earlier use: must not matter
    mirpa::SkipExtension();
    EXPECT_EQ(feed.Reads, c.consumed);
  }
}

TEST(ReadExtension, GraphicControlFieldsAndTheWholeBlockConsumed) {
  struct Case {
    const char* what;
    Bytes bytes;
    std::size_t consumed;
    std::uint8_t disposal;
    bool userInput, transparency;
    std::uint16_t delay;
    std::uint8_t index;
  };
  // In the packed byte, bits 4-2 are the disposal, bit 1 user input and bit 0 transparency: 0x09
  // gives 2, false and true, and the delay 0x2C, 0x01 is 0x012C = 300. The index is stored even
  // when transparency is off. The longest case takes 1 + 7 + 3 + 1 = 12 bytes, with everything
  // past the fourth data byte ignored.
  const Case cases[] = {
      {"as written", {0xF9, 4, 0x09, 0x2C, 0x01, 7, 0, ','}, 7, 2, false, true, 300, 7},
      {"reserved bits ignored",
       {0xF9, 4, 0xEE, 0xFF, 0xFF, 0xFF, 0, ','},
       7,
       3,
       true,
       false,
       0xFFFF,
       0xFF},
      {"short block: the rest 0", {0xF9, 2, 0x0D, 0x05, 0, ','}, 5, 3, false, true, 5, 0},
      {"empty", {0xF9, 0, ','}, 2, 0, false, false, 0, 0},
      {"longer, more sub-blocks",
       {0xF9, 6, 0x04, 10, 0, 3, 9, 9, 2, 0, 0, 0, ','},
       12,
       1,
       false,
       false,
       10,
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Feed feed{c.bytes};
    Install(feed);
    mirpa::BlockLeft = 3;  // left over from earlier use: must not matter
    // Cleared first, so that Present can only come from this call; even a block with no data sets
    // it.
    mirpa::GifControl = {};
    mirpa::ReadExtension();
    EXPECT_EQ(feed.Reads, c.consumed);
    EXPECT_TRUE(mirpa::GifControl.Present);
    EXPECT_EQ(mirpa::GifControl.Disposal, c.disposal);
    EXPECT_EQ(mirpa::GifControl.UserInput, c.userInput);
    EXPECT_EQ(mirpa::GifControl.HasTransparency, c.transparency);
    EXPECT_EQ(mirpa::GifControl.Delay, c.delay);
    EXPECT_EQ(mirpa::GifControl.TransparentIndex, c.index);
  }
}

TEST(ReadExtension, OtherExtensionsAreSkippedAndLeaveTheControlAsItWas) {
  // Read as a graphic control, the comment's text would give delay 300 and index 7 instead of 50
  // and 4. Its disposal would be 2 as well, so only the other two fields can expose that mistake.
  const mirpa::GraphicControlRecord before{true, 2, false, true, 50, 4};
  // A comment whose text looks like a graphic control block, and an
  // application extension.
  for (const Bytes& bytes : {Bytes{0xFE, 4, 0x09, 0x2C, 0x01, 7, 0, ','},
                             Bytes{0xFF, 3, 'N', 'E', 'T', 3, 1, 0, 0, 0, ','}}) {
    Feed feed{bytes};
    Install(feed);
    mirpa::GifControl = before;
    mirpa::ReadExtension();
    EXPECT_EQ(feed.Reads, bytes.size() - 1);
    EXPECT_EQ(mirpa::GifControl.Delay, 50);
    EXPECT_EQ(mirpa::GifControl.Disposal, 2);
    EXPECT_EQ(mirpa::GifControl.TransparentIndex, 4);
  }
}

TEST(SignatureVersions, ParsedListsAndTheSignaturesTheyAccept) {
  struct Case {
    const char* list;
    bool valid;
    bool gif87a, gif89a;
  };
  // Blanks around an entry and repeated entries are allowed, and order does not matter. One empty,
  // misspelt or unknown entry refuses the whole list, not just that entry; for such lists the last
  // two columns are not used.
  const Case cases[] = {
      {"", true, true, false},           {"87a", true, true, false},
      {"87a,89a", true, true, true},     {"89a,87a", true, true, true},
      {" 87a , 89a ", true, true, true}, {"89a", true, false, true},
      {"87a,87a", true, true, false},    {"87a,", false, false, false},
      {",89a", false, false, false},     {"87A", false, false, false},
      {"87a;89a", false, false, false},  {"GIF89a", false, false, false},
      {"90a", false, false, false},      {"87a 89a", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    auto parsed = mirpa::ParseVersionList(c.list);
    ASSERT_EQ(parsed.has_value(), c.valid);
    if (!parsed) continue;
    EXPECT_EQ(mirpa::IsAcceptedSignature("GIF87a", *parsed), c.gif87a);
    EXPECT_EQ(mirpa::IsAcceptedSignature("GIF89a", *parsed), c.gif89a);
    // Case, a near version and a short read never pass.
    for (const char* other : {"gif87a", "GIF89A", "GIF88a", "GIF8", "GIF87a "})
      EXPECT_FALSE(mirpa::IsAcceptedSignature(other, *parsed)) << other;
  }
}

TEST(ReadDataByte, ZeroLengthBlockYieldsMinusOneThenReadsALengthByte) {
  Feed feed{{2, 0xA1, 0xA2, 0, 1, 0xB1, 0}};
  Install(feed);
  // With a count left over, the leading 2 would be handed out as data instead of being taken as a
  // length.
  mirpa::BlockLeft = 0;
  EXPECT_EQ(mirpa::ReadDataByte(), 0xA1);
  EXPECT_EQ(mirpa::ReadDataByte(), 0xA2);
  EXPECT_EQ(feed.Reads, 3u);
  // The end of the data is reported once and not remembered: a caller that reads on after -1 has
  // the next byte taken as a new length, so it must stop there itself.
  EXPECT_EQ(mirpa::ReadDataByte(), -1);
  EXPECT_EQ(feed.Reads, 4u);  // only the length byte
  EXPECT_EQ(mirpa::BlockLeft, 0);
  EXPECT_EQ(mirpa::ReadDataByte(), 0xB1);  // 1 was taken as a new length byte
  EXPECT_EQ(mirpa::ReadDataByte(), -1);
  EXPECT_EQ(feed.Reads, 7u);
}

TEST(ReadWord, LowByteFirst) {
  Feed feed{{0x34, 0x12, 0xFF, 0xFF, 0x00, 0x80}};
  Install(feed);
  EXPECT_EQ(mirpa::ReadWord(), 0x1234);
  EXPECT_EQ(mirpa::ReadWord(), 0xFFFF);
  // The top bit is set here: a result held as a signed 16-bit value would compare as -32768 and
  // fail.
  EXPECT_EQ(mirpa::ReadWord(), 0x8000);
}

}  // namespace
}  // namespace decodertest
