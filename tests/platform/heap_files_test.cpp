// The bounded heap and the files of the scripted machine.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/platform/scripted_run.h"

namespace {

using platformtest::RunOn;
using Bytes = std::vector<std::uint8_t>;

TEST(Heap, AllocatesUpToTheFreeMemoryThen203) {
  pc::ScriptedMachine machine({}, "", 1000);
  std::vector<std::int32_t> free;
  int code = RunOn(machine, [&] {
    free.push_back(pc::FreeMemory());
    std::uint8_t* a = pc::Allocate(600);
    // The two blocks get different patterns, so that a write into b that reached back into a would
    // show in a's last byte.
    std::memset(a, 0xAA, 600);
    free.push_back(pc::FreeMemory());
    std::uint8_t* b = pc::Allocate(400);  // exactly what is left
    std::memset(b, 0x55, 400);
    free.push_back(pc::FreeMemory());
    EXPECT_EQ(a[599], 0xAA);  // blocks do not overlap
    pc::Allocate(0);
    // 600 and 400 bytes have used up the 1000, so even one byte more cannot be given.
    pc::Allocate(1);
  });
  EXPECT_EQ(code, 203);
  EXPECT_EQ(free, (std::vector<std::int32_t>{1000, 400, 0}));
  EXPECT_EQ(machine.Output, "Runtime error 203 at Allocate.\n");
}

// The first run takes 65535 bytes and does not give them back. If they stayed taken, the second
// run would find only 70000 - 65535 = 4465 bytes free.
TEST(Heap, EachRunStartsWithTheWholeHeap) {
  for (int run = 0; run < 2; ++run) {
    pc::ScriptedMachine machine({}, "", 70000);
    std::int32_t before = -1;
    int code = RunOn(machine, [&] {
      before = pc::FreeMemory();
      pc::Allocate(65535);
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(before, 70000);
  }
}

// The result is a signed 32-bit number, in which 4000000000 would wrap to -294967296. It must be
// capped instead.
TEST(Heap, LargeHeapReportsAtMostThe32BitMaximum) {
  pc::ScriptedMachine machine({}, "", 4000000000u);
  std::int32_t free = 0;
  RunOn(machine, [&] { free = pc::FreeMemory(); });
  EXPECT_EQ(free, 2147483647);
}

// A failed Open does not end the run: it leaves a nonzero status, which the caller has to fetch
// with Status.
TEST(Files, OpenStatusReadBlockAndReadByte) {
  pc::ScriptedMachine machine({}, "");
  machine.Files["in.gif"] = {1, 2, 3, 4, 5};
  machine.Unopenable = {"dir"};
  std::vector<int> statuses;
  Bytes block(4);
  std::vector<int> counts;
  int last = -1;
  bool endBefore = true, endAfter = false;
  int code = RunOn(machine, [&] {
    pc::File missing, dir, in;
    missing.Open("nothere.gif");
    // Only nonzero is asked of a failure, so the comparison is stored and not the code. The next
    // line stores the status itself, which must be 0 by then.
    statuses.push_back(missing.Status() != 0);
    statuses.push_back(missing.Status());  // reading the status cleared it
    dir.Open("dir");
    statuses.push_back(dir.Status() != 0);
    in.Open("./in.gif");
    statuses.push_back(in.Status());
    counts.push_back(in.ReadBlock(block.data(), 4));
    endBefore = in.AtEnd();
    last = in.ReadByte();
    endAfter = in.AtEnd();
    // At the end of the file ReadBlock returns 0 and leaves the block as it was, whereas ReadByte
    // has no way to report the end and stops the run with error 100.
    counts.push_back(in.ReadBlock(block.data(), 4));
    in.ReadByte();  // past the end
  });
  EXPECT_EQ(statuses, (std::vector<int>{1, 0, 1, 0}));
  EXPECT_EQ(counts, (std::vector<int>{4, 0}));
  EXPECT_EQ(block, (Bytes{1, 2, 3, 4}));
  EXPECT_FALSE(endBefore);
  EXPECT_EQ(last, 5);
  EXPECT_TRUE(endAfter);
  EXPECT_EQ(code, 100);
  EXPECT_EQ(machine.Output, "Runtime error 100 at ReadByte.\n");
}

TEST(Files, ReadBlockFillsTheBlockAcrossBuffersAndEndsShort) {
  pc::ScriptedMachine machine({}, "");
  Bytes data(100000);
  // The i / 251 term keeps the pattern from repeating every 256 bytes, so data taken from a wrong
  // buffer offset does not compare equal by chance.
  for (std::size_t i = 0; i < data.size(); ++i)
    data[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
  machine.Files["big"] = data;
  Bytes got;
  std::vector<int> counts;
  RunOn(machine, [&] {
    pc::File in;
    in.Open("big");
    got.push_back(in.ReadByte());  // the rest no longer starts at a buffer's edge
    Bytes block(32768);
    for (;;) {
      // A count below the size asked for is no error. After the first byte 99999 remain: three
      // full blocks, then 1695 bytes, and only the read after those gives 0.
      std::uint16_t n = in.ReadBlock(block.data(), 32768);
      counts.push_back(n);
      got.insert(got.end(), block.begin(), block.begin() + n);
      if (n == 0) break;
    }
  });
  EXPECT_EQ(counts, (std::vector<int>{32768, 32768, 32768, 99999 - 3 * 32768, 0}));
  EXPECT_EQ(got, data);
}

// A created file replaces the old one at Close, not before; one the run
// ends without closing is dropped and the old file stays.
TEST(Files, CreateReplacesAtCloseAndAnUnclosedFileIsDropped) {
  pc::ScriptedMachine machine({}, "");
  machine.Files["out.gif"] = Bytes(10, 9);
  machine.Files["unclosed"] = {5};
  Bytes data(200000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i % 253);
  Bytes beforeClose;
  int code = RunOn(machine, [&] {
    pc::File out;
    out.Create("out.gif");
    EXPECT_EQ(out.Status(), 0);
    for (std::uint8_t b : data) out.WriteByte(b);
    // All 200000 bytes have been passed to WriteByte here, yet the name must still hold the old
    // ten bytes.
    beforeClose = machine.Files["out.gif"];
    out.Close();
    // A static object is not destroyed when the lambda returns, so this file is still open when
    // the run ends.
    static pc::File unclosed;
    unclosed.Create("unclosed");
    unclosed.WriteByte(1);
    static pc::File dropped;
    dropped.Create("dropped");
    dropped.WriteByte(2);
    dropped.Discard();
  });
  EXPECT_EQ(code, 0);
  EXPECT_EQ(beforeClose, Bytes(10, 9));
  EXPECT_EQ(machine.Files["out.gif"], data);
  EXPECT_EQ(machine.Files["unclosed"], Bytes{5});
  // Looking the name up with the index operator would insert an empty entry, so the test counts it
  // instead.
  EXPECT_EQ(machine.Files.count("dropped"), 0u);
}

// A write that fails is runtime error 101, and the file is not replaced; a
// file the run ends without closing is dropped without a write, so nothing
// failed.
TEST(Files, FailedWriteIs101AndReplacesNothing) {
  struct Case {
    const char* name;
    long bytes;        // written one by one
    bool closeByHand;  // else the run's end drops it
    int code;
    const char* output;
  };
  // 20 bytes are held back until Close, so the failure shows only there, and without a Close it
  // does not show at all. 300000 bytes are too many to hold, so a WriteByte fails and Close is not
  // reached.
  const std::vector<Case> cases = {
      {"short file failing at Close", 20, true, 101, "Runtime error 101 at Close.\n"},
      {"short file left open", 20, false, 0, ""},
      {"long file failing while writing", 300000, true, 101, "Runtime error 101 at WriteByte.\n"},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, "");
    machine.Files["full"] = {42};
    // The limit is below both file sizes, so neither file can be written whole.
    machine.WriteLimit = 10;
    int code = RunOn(machine, [&] {
      pc::File out;
      out.Create("full");
      for (long i = 0; i < c.bytes; ++i) out.WriteByte(static_cast<std::uint8_t>(i));
      if (c.closeByHand) out.Close();
    });
    EXPECT_EQ(code, c.code) << c.name;
    EXPECT_EQ(machine.Files["full"], Bytes{42}) << c.name;
    EXPECT_EQ(machine.Output, c.output) << c.name;
  }
}

// Opening succeeds and the read itself fails. That must differ from the end of the file, where
// ReadBlock returns 0 and the run goes on.
TEST(Files, FailingReadIsARuntimeError) {
  pc::ScriptedMachine machine({}, "");
  machine.Files["bad"] = {1, 2, 3};
  machine.FailingReadName = "bad";
  std::uint8_t block[8];
  int code = RunOn(machine, [&] {
    pc::File in;
    in.Open("bad");
    EXPECT_EQ(in.Status(), 0);
    in.ReadBlock(block, 8);
  });
  EXPECT_EQ(code, 100);
  EXPECT_EQ(machine.Output, "Runtime error 100 at ReadBlock.\n");
}

// The machine has no files here, so the answer has to come from the names alone.
TEST(Files, SameFileComparesNormalisedNames) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"a.gif", "a.gif", true},
      {"./a.gif", "a.gif", true},
      {"d/../a.gif", "a.gif", true},
      {"a.gif", "b.gif", false},
  };
  for (const Case& c : cases) {
    pc::ScriptedMachine machine({}, "");
    // Starting from the wrong answer makes the case fail if the run ends before the result is
    // assigned.
    bool same = !c.same;
    RunOn(machine, [&] { same = pc::SameFile(c.a, c.b); });
    EXPECT_EQ(same, c.same) << c.a << " " << c.b;
  }
}

}  // namespace
