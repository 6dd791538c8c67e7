/*
 * Checks the exact bytes put out by the functions that write a GIF's signature, descriptors,
 * colour maps and extensions, and that InitEncoder starts a raster afresh. Writers and readers
 * work through shared globals: a test sets mirpa's fields directly, or loads them with StartInput
 * and a reader, then calls StartOutput, runs the writer and compares Written. Those fields outlive
 * a test, so the colour map tests set ActiveMap and the count it selects themselves. Fixed
 * descriptor calls run as a table of parameters; the rest are tests of their own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/encoder/encoder_harness.h"

namespace {

using encodertest::StartInput;
using encodertest::StartOutput;
using encodertest::Written;
using Bytes = std::vector<std::uint8_t>;

// One row of the table: Write makes the call under test, Expected holds its whole output, and Name
// becomes part of the test's name, so it must be unique and hold only letters, digits or
// underscores.
struct RecordCase {
  std::string Name;
  std::function<void()> Write;
  Bytes Expected;
};

// gtest finds this by argument-dependent lookup, so a failed case is shown by its name and not as
// a dump of the object's bytes.
void PrintTo(const RecordCase& c, std::ostream* os) {
  *os << c.Name;
}

class RecordWriters : public testing::TestWithParam<RecordCase> {};

TEST_P(RecordWriters, WritesExactBytes) {
  StartOutput();
  GetParam().Write();
  EXPECT_EQ(Written, GetParam().Expected);
}

// Flag bytes hold counts less one: in the first case 80h for the map, (8 - 1) << 4 = 70h and 4 - 1
// = 3 give F3h. In an image's flags 80h marks a local map and 40h interlacing, so both with 8
// pixel bits give C7h. Words go low byte first: 320 is 40h 01h.
INSTANTIATE_TEST_SUITE_P(
    Records, RecordWriters,
    testing::Values(RecordCase{"ScreenWithGlobalMap",
                               [] { tolve::WriteScreenDescriptor(320, 200, 0, 8, 4, true); },
                               {0x40, 0x01, 0xC8, 0x00, 0xF3, 0x00, 0x00}},
                    RecordCase{"ScreenWithoutMap",
                               [] { tolve::WriteScreenDescriptor(640, 480, 5, 1, 1, false); },
                               {0x80, 0x02, 0xE0, 0x01, 0x00, 0x05, 0x00}},
                    // Counts are not masked: colour bits 0 sets bits 7-4, pixel bits 0
                    // sets all eight; only the background's low byte is written.
                    RecordCase{"ScreenColorBitsZeroSpills",
                               [] { tolve::WriteScreenDescriptor(1, 1, 0x1FF, 0, 1, false); },
                               {0x01, 0x00, 0x01, 0x00, 0xF0, 0xFF, 0x00}},
                    RecordCase{"ScreenPixelBitsZeroSpills",
                               [] { tolve::WriteScreenDescriptor(1, 1, 0, 1, 0, false); },
                               {0x01, 0x00, 0x01, 0x00, 0xFF, 0x00, 0x00}},
                    RecordCase{"ImageInterlaced",
                               [] { tolve::WriteImageDescriptor(0, 0, 320, 200, 1, false, true); },
                               {0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x40}},
                    RecordCase{"ImageLocalMapInterlaced",
                               [] { tolve::WriteImageDescriptor(0, 0, 320, 200, 8, true, true); },
                               {0x00, 0x00, 0x00, 0x00, 0x40, 0x01, 0xC8, 0x00, 0xC7}},
                    RecordCase{
                        "ImagePositionLittleEndian",
                        [] { tolve::WriteImageDescriptor(0x1234, 0xABCD, 1, 2, 3, false, false); },
                        {0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0x02, 0x00, 0x02}},
                    RecordCase{"ImagePixelBitsZeroSpills",
                               [] { tolve::WriteImageDescriptor(0, 0, 1, 1, 0, false, false); },
                               {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0xFF}}),
    [](const testing::TestParamInfo<RecordCase>& info) { return info.param.Name; });

// Gives the three channels different patterns, so that a wrong channel order or index shows: entry
// 2 is 2, 253, 58h.
void FillMaps() {
  for (int i = 0; i < 256; ++i) {
    mirpa::MapRed[i] = static_cast<std::uint8_t>(i);
    mirpa::MapGreen[i] = static_cast<std::uint8_t>(255 - i);
    mirpa::MapBlue[i] = static_cast<std::uint8_t>(i ^ 0x5A);
  }
}

TEST(WriteColorMap, WritesTheActiveMapsCountRedGreenBlue) {
  FillMaps();
  // The two counts differ, so taking the wrong one changes the length: ActiveMap 1 selects
  // LocalColors, 4 entries of 3 bytes, and ActiveMap 0 further down selects GlobalColors, 2
  // entries.
  mirpa::GifInfo.GlobalColors = 256;
  mirpa::GifInfo.LocalColors = 4;
  mirpa::ActiveMap = 1;
  StartOutput();
  tolve::WriteColorMap();
  EXPECT_EQ(Written, (Bytes{0, 255, 0x5A, 1, 254, 0x5B, 2, 253, 0x58, 3, 252, 0x59}));

  mirpa::ActiveMap = 0;
  mirpa::GifInfo.GlobalColors = 2;
  mirpa::GifInfo.LocalColors = 256;
  StartOutput();
  tolve::WriteColorMap();
  EXPECT_EQ(Written, (Bytes{0, 255, 0x5A, 1, 254, 0x5B}));
}

TEST(WriteColorMap, CountZeroWritesNothingAndLargeCountsStopAtTheArrays) {
  FillMaps();
  mirpa::ActiveMap = 0;
  mirpa::GifInfo.GlobalColors = 0;
  StartOutput();
  tolve::WriteColorMap();
  EXPECT_TRUE(Written.empty());

  // A host-set count beyond the 256 entries is served only from the arrays.
  mirpa::GifInfo.GlobalColors = 1000;
  StartOutput();
  tolve::WriteColorMap();
  // 256 entries of 3 bytes; the last three bytes checked are entry 255, so the output ends exactly
  // where the arrays do.
  ASSERT_EQ(Written.size(), 768u);
  EXPECT_EQ(Written[765], 255);
  EXPECT_EQ(Written[766], 0);
  EXPECT_EQ(Written[767], 255 ^ 0x5A);
}

TEST(WriteSignature, CopiesWhatTheDecoderRead) {
  StartInput({'G', 'I', 'F', '8', '7', 'a', 'x'});
  mirpa::ReadSignature();
  StartOutput();
  tolve::WriteSignature();
  EXPECT_EQ(Written, (Bytes{0x47, 0x49, 0x46, 0x38, 0x37, 0x61}));

  // Any six bytes, zero included, come back as read.
  StartInput({0x00, 0xFF, 'G', 0x00, '9', 'b'});
  mirpa::ReadSignature();
  StartOutput();
  tolve::WriteSignature();
  EXPECT_EQ(Written, (Bytes{0x00, 0xFF, 'G', 0x00, '9', 'b'}));
}

TEST(DescriptorCopy, ReadThenWrittenDropsWhatTheDecoderDoesNotKeep) {
  // Flags FFh: bit 3 set; the seventh byte 31h is not kept either.
  StartInput({0x40, 0x01, 0xC8, 0x00, 0xFF, 0x07, 0x31});
  mirpa::ReadScreenDescriptor();
  StartOutput();
  // A reference, not a copy: the second half of the test reads the image fields after
  // ReadImageDescriptor has filled them in.
  const auto& info = mirpa::GifInfo;
  tolve::WriteScreenDescriptor(info.ScreenWidth, info.ScreenHeight, info.Background, info.ColorBits,
                               mirpa::PixelBits[0], mirpa::HasGlobalMap);
  EXPECT_EQ(Written, (Bytes{0x40, 0x01, 0xC8, 0x00, 0xF7, 0x07, 0x00}));

  // Flags 7Fh: interlaced, bits 5-3 set, pixel bits 8; copied not interlaced.
  StartInput({0x05, 0x00, 0x06, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x7F});
  mirpa::ReadImageDescriptor();
  StartOutput();
  tolve::WriteImageDescriptor(info.ImageLeft, info.ImageTop, info.ImageWidth, info.ImageHeight,
                              mirpa::PixelBits[1], mirpa::HasLocalMap, false);
  EXPECT_EQ(Written, (Bytes{0x05, 0x00, 0x06, 0x00, 0x40, 0x01, 0xC8, 0x00, 0x07}));
}

TEST(CopyExtension, CopiesFunctionCodeAndSubBlocksThroughTheTerminator) {
  struct Case {
    Bytes Extension;
  };
  const Case cases[] = {
      {{0xFE, 0x00}},                                                  // function code alone
      {{0xF9, 0x04, 0x01, 0x02, 0x03, 0x04, 0x02, 0xAA, 0xBB, 0x00}},  // blocks of 4 and 2
      {{0x01, 0x01, 0x00, 0x00}},  // a data byte 0 is data, not the end
  };
  for (const Case& c : cases) {
    Bytes input = c.Extension;
    input.push_back(0x3B);  // what follows must stay unread
    StartInput(input);
    StartOutput();
    tolve::CopyExtension();
    EXPECT_EQ(Written, c.Extension);
    // A position equal to the extension's length shows that the terminator was consumed and the
    // 3Bh after it was not.
    EXPECT_EQ(encodertest::InputPos(), c.Extension.size());
  }
}

TEST(InitEncoder, StartsARaster) {
  // Leave a raster half done, then re-initialise: the next pixel begins a
  // raster with its code size byte and clear code.
  encodertest::EncodeRaster(8, {1, 2, 3});
  // One pixel opens a raster and no FinishRaster closes it, so it is InitEncoder that sets
  // NewRaster again.
  tolve::EncodePixel(9);
  EXPECT_FALSE(tolve::NewRaster);
  tolve::InitEncoder();
  EXPECT_TRUE(tolve::NewRaster);
  EXPECT_EQ(encodertest::EncodeRaster(1, {1}), (Bytes{0x02, 0x02, 0x4C, 0x01, 0x00}));
}

}  // namespace
