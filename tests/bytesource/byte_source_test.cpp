// The buffered byte source against memory files: block refills, the two ways
// the end shows, moving within the loaded block, and the viewers' skip over a
// raster's tail through it.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "gif/decoder.h"
#include "platform/scripted/scripted_machine.h"
#include "shared/byte_source.h"
#include "shared/raster_tail.h"

namespace {

using bytesource::InCount;
using bytesource::InExhausted;
using bytesource::InLastBlock;
using bytesource::InPos;
using bytesource::ReadBufferedByte;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251 + 1);
  return bytes;
}

// Runs body with the byte source started on a memory file holding bytes, as a
// viewer does right after opening it.
// With pieces, the file comes as a pipe's bytes arrive, in reads of at most
// those sizes.
void WithSource(const std::vector<std::uint8_t>& bytes, const std::function<void()>& body,
                const std::vector<std::size_t>& pieces = {}) {
  static std::function<void()> Body;
  Body = body;
  pc::ScriptedMachine machine({}, "");
  machine.Files["in.gif"] = bytes;
  if (!pieces.empty()) machine.Pieces["in.gif"] = pieces;
  int code = pc::Run(machine, [] {
    pc::File file;
    file.Open("in.gif");
    ASSERT_EQ(file.Status(), 0);
    bytesource::InFile = &file;
    InLastBlock = false;
    InExhausted = false;
    InPos = 999;
    InCount = 0;
    Body();
    bytesource::InFile = nullptr;
  });
  EXPECT_EQ(code, 0);
}

TEST(ByteSource, ShortFileThenExhaustedForGood) {
  auto bytes = Pattern(10);
  WithSource(bytes, [&] {
    EXPECT_EQ(ReadBufferedByte(), bytes[0]);
    EXPECT_EQ(InCount, 10);
    EXPECT_TRUE(InLastBlock);
    for (int i = 1; i < 10; ++i) EXPECT_EQ(ReadBufferedByte(), bytes[i]) << "byte " << i;
    EXPECT_FALSE(InExhausted);
    EXPECT_EQ(ReadBufferedByte(), 0);  // call 11
    EXPECT_TRUE(InExhausted);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(ReadBufferedByte(), 0);
    EXPECT_TRUE(InExhausted);
  });
}

// A length that is a multiple of the block size (none at all included) shows
// its end one call later: an empty block first, then the exhausted state.
TEST(ByteSource, WholeBlocksEndOneCallLater) {
  for (std::size_t size : {std::size_t{0}, std::size_t{32768}}) {
    SCOPED_TRACE(size);
    auto bytes = Pattern(size);
    WithSource(bytes, [&] {
      for (std::size_t i = 0; i < size; ++i) {
        if (ReadBufferedByte() != bytes[i]) {
          ADD_FAILURE() << "byte " << i;
          return;
        }
      }
      EXPECT_FALSE(InExhausted);
      EXPECT_EQ(ReadBufferedByte(), 0);
      EXPECT_FALSE(InExhausted);
      EXPECT_EQ(InCount, 0);
      EXPECT_EQ(ReadBufferedByte(), 0);
      EXPECT_TRUE(InExhausted);
    });
  }
}

TEST(ByteSource, SecondBlockFollowsTheFirst) {
  auto bytes = Pattern(32768 + 100);
  WithSource(bytes, [&] {
    for (std::size_t i = 0; i < 32768; ++i) ASSERT_EQ(ReadBufferedByte(), bytes[i]) << i;
    EXPECT_EQ(InCount, 32768);
    EXPECT_FALSE(InLastBlock);
    EXPECT_EQ(ReadBufferedByte(), bytes[32768]);
    EXPECT_EQ(InPos, 1);
    EXPECT_EQ(InCount, 100);
    EXPECT_TRUE(InLastBlock);
    for (std::size_t i = 32769; i < bytes.size(); ++i) ASSERT_EQ(ReadBufferedByte(), bytes[i]);
    EXPECT_FALSE(InExhausted);
    EXPECT_EQ(ReadBufferedByte(), 0);
    EXPECT_TRUE(InExhausted);
  });
}

// A file from a pipe, in pieces that end anywhere in a block: the same bytes
// as the file read in whole blocks, and its end shows at the same call.
TEST(ByteSource, PipeInPiecesReadsAsTheWholeFile) {
  using Reads = std::vector<std::pair<std::uint8_t, bool>>;  // byte, exhausted after it
  auto readAll = [](const std::vector<std::uint8_t>& bytes,
                    const std::vector<std::size_t>& pieces) {
    Reads reads;
    WithSource(
        bytes,
        [&] {
          for (std::size_t i = 0; i < bytes.size() + 3; ++i)
            reads.emplace_back(ReadBufferedByte(), InExhausted);
        },
        pieces);
    return reads;
  };
  for (std::size_t size :
       {std::size_t{10}, std::size_t{32768}, std::size_t{32768 + 100}, std::size_t{70000}}) {
    for (const std::vector<std::size_t>& pieces :
         {std::vector<std::size_t>{1, 3}, {32767, 1, 2}, {5000, 40000, 1}, {32768, 9}}) {
      SCOPED_TRACE(std::to_string(size) + " bytes, first piece " + std::to_string(pieces[0]));
      const auto bytes = Pattern(size);
      EXPECT_TRUE(readAll(bytes, pieces) == readAll(bytes, {}));
    }
  }
}

TEST(ByteSource, InPosMovesWithinTheLoadedBlock) {
  auto bytes = Pattern(300);
  WithSource(bytes, [&] {
    EXPECT_EQ(ReadBufferedByte(), bytes[0]);
    InPos = 128;
    EXPECT_EQ(ReadBufferedByte(), bytes[128]);
    EXPECT_EQ(ReadBufferedByte(), bytes[129]);
    InPos = 0;
    EXPECT_EQ(ReadBufferedByte(), bytes[0]);
    // At or past InCount: the next block is loaded, and this file has none.
    InPos = 300;
    EXPECT_EQ(ReadBufferedByte(), 0);
    EXPECT_TRUE(InExhausted);
  });
}

TEST(ByteSource, FailingBlockReadIsARuntimeError) {
  pc::ScriptedMachine machine({}, "");
  machine.Files["in.gif"] = Pattern(10);
  machine.FailingReadName = "in.gif";
  int code = pc::Run(machine, [] {
    pc::File file;
    file.Open("in.gif");
    bytesource::InFile = &file;
    InLastBlock = false;
    InExhausted = false;
    InPos = 999;
    InCount = 0;
    ReadBufferedByte();
    ADD_FAILURE() << "the read returned";
  });
  bytesource::InFile = nullptr;
  EXPECT_NE(code, 0);
  EXPECT_NE(machine.Output.find("Runtime error"), std::string::npos) << machine.Output;
}

// A raster of 2-bit pixels whose first sub-block holds `length` bytes: a
// clear code, one pixel and the end code in its first two bytes, the rest
// data the end code leaves unread.
std::vector<std::uint8_t> EndedRaster(std::uint8_t length) {
  std::vector<std::uint8_t> bytes = {2, length, 0x44, 0x01};
  bytes.resize(2 + std::size_t{length}, 0xAA);
  return bytes;
}

std::vector<std::uint8_t> Joined(std::vector<std::uint8_t> front,
                                 const std::vector<std::uint8_t>& back) {
  front.insert(front.end(), back.begin(), back.end());
  return front;
}

// After a raster decoded from the byte source, the tail skip takes the rest
// of its data through the zero-length block and no byte more; an input that
// ends inside it leaves the source used up.
TEST(ByteSource, RasterTailSkipTakesTheDataAndNoMore) {
  struct Case {
    std::string Name;
    std::size_t Before;  // bytes read ahead of the raster
    std::vector<std::uint8_t> Raster;
    int Next;  // the byte read after the skip; -1: the input is used up
  };
  const std::vector<std::uint8_t> twenty(20, 0x55);
  const std::vector<Case> cases = {
      {"data ended by the zero-length block", 0, {2, 1, 0x04, 0, ','}, ','},
      {"end code's bits left, then the zero-length block", 0, Joined(EndedRaster(2), {0, ','}),
       ','},
      {"bytes left in its sub-block, then two more", 0,
       Joined(EndedRaster(5), {2, 9, 9, 1, 9, 0, '!'}), '!'},
      {"a tail across a block refill", 32768 - 6,
       Joined(EndedRaster(10), Joined(Joined({20}, twenty), {0, ','})), ','},
      {"input ends inside a later sub-block", 0, Joined(EndedRaster(3), {4, 9, 9}), -1},
      {"input ends with the raster's sub-block", 0, EndedRaster(3), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    WithSource(Joined(std::vector<std::uint8_t>(c.Before, 0xEE), c.Raster), [&] {
      for (std::size_t i = 0; i < c.Before; ++i) ReadBufferedByte();
      mirpa::GifInfo = {};
      mirpa::GifReadByte = ReadBufferedByte;
      mirpa::GifPutPixel = [](std::uint16_t) {};
      ASSERT_EQ(mirpa::DecodeRaster(), 0);
      shared::SkipRasterTail({bytesource::SkipBytes, ReadBufferedByte});
      if (c.Next < 0) {
        EXPECT_TRUE(InExhausted);
      } else {
        EXPECT_FALSE(InExhausted);
        EXPECT_EQ(ReadBufferedByte(), c.Next);
      }
    });
  }
  mirpa::GifReadByte = nullptr;
  mirpa::GifPutPixel = nullptr;
}

}  // namespace
