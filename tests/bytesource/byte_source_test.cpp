// The buffered byte source against memory files: block refills, the two ways
// the end shows, and moving within the loaded block.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/scripted/scripted_machine.h"
#include "shared/byte_source.h"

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
void WithSource(const std::vector<std::uint8_t>& bytes, const std::function<void()>& body) {
  static std::function<void()> Body;
  Body = body;
  pc::ScriptedMachine machine({}, "");
  machine.Files["in.gif"] = bytes;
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

}  // namespace
