// Files read and written again keep their blocks and their pictures: every
// block in its place, the simple fields written where their blocks stood,
// frames their rasters did not fill written short; and the writer's errors.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_file_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using mirpa::ErrorKind;

std::string Hex(std::span<const std::uint8_t> bytes) {
  std::ostringstream out;
  out << std::hex;
  for (std::uint8_t byte : bytes) out << int{byte} / 16 << int{byte} % 16;
  return out.str();
}

// A file's blocks as the format has them, walked here apart from the
// libraries: the screen's fields, each extension's label and sub-blocks
// (a comment's data joined, as the writer may cut it anew), each image's
// place, flags and map (its raster passed over: the composed frames check
// it). The walk ends at the trailer or where the blocks stop making sense.
std::vector<std::string> BlockSequence(const Bytes& b) {
  std::vector<std::string> blocks;
  if (b.size() < 13) return blocks;
  const std::size_t globalMap = (b[10] & 0x80) ? 3u << ((b[10] & 7) + 1) : 0;
  std::size_t at = 13 + globalMap;
  if (at > b.size()) return blocks;
  blocks.push_back("screen " + Hex(std::span(b).subspan(6, 4)) + " res " +
                   std::to_string((b[10] >> 4) & 7) + " bg " + std::to_string(b[11]) + " aspect " +
                   std::to_string(b[12]) + " map " + Hex(std::span(b).subspan(13, globalMap)));
  // The sub-blocks from `at`: their bytes with lengths, or data alone.
  auto subBlocks = [&](bool joined, std::string& into) {
    std::vector<std::uint8_t> kept;
    while (at < b.size() && b[at] != 0) {
      const std::size_t length = b[at];
      if (at + 1 + length > b.size()) return false;
      if (!joined) kept.push_back(b[at]);
      kept.insert(kept.end(), b.begin() + static_cast<std::ptrdiff_t>(at + 1),
                  b.begin() + static_cast<std::ptrdiff_t>(at + 1 + length));
      at += 1 + length;
    }
    if (at >= b.size()) return false;
    ++at;
    into += Hex(kept);
    return true;
  };
  while (at < b.size()) {
    const std::uint8_t introducer = b[at++];
    std::string block;
    if (introducer == ';') {
      blocks.push_back(";");
      break;
    }
    if (introducer == '!' && at < b.size()) {
      const std::uint8_t label = b[at++];
      block = "! " + Hex(std::span(&label, 1)) + " ";
      if (!subBlocks(label == mirpa::CommentLabel, block)) break;
    } else if (introducer == ',' && at + 9 <= b.size()) {
      const std::uint8_t flags = b[at + 8];
      const std::size_t localMap = (flags & 0x80) ? 3u << ((flags & 7) + 1) : 0;
      if (at + 9 + localMap + 1 > b.size()) break;
      block = ", " + Hex(std::span(b).subspan(at, 8)) + " interlaced " +
              std::to_string((flags >> 6) & 1) + " map " +
              Hex(std::span(b).subspan(at + 9, localMap));
      at += 9 + localMap + 1;  // and the code size
      std::string raster;
      if (!subBlocks(true, raster)) break;
    } else {
      break;
    }
    blocks.push_back(block);
  }
  return blocks;
}

// Each block's first word: "!" and its label, "," or ";".
std::string Layout(const std::vector<std::string>& blocks) {
  std::string layout;
  for (std::size_t i = 1; i < blocks.size(); ++i)
    layout += blocks[i].substr(0, blocks[i][0] == '!' ? 4 : 1) + " ";
  return layout;
}

Bytes Block(std::uint8_t label, const std::vector<Bytes>& subBlocks) {
  Bytes out = {'!', label};
  for (const Bytes& block : subBlocks) {
    out.push_back(static_cast<std::uint8_t>(block.size()));
    giftest::Append(out, block);
  }
  out.push_back(0);
  return out;
}

Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// A GIF89a file with a block of every kind, in every place: an aspect ratio,
// an XMP-like application block of uneven sub-blocks and a looping one
// before the first image; a comment, two graphic controls (the second in
// force), a plain text block and one of an unknown label in front of the
// first; a comment and a graphic control with reserved bits and a
// transparent index it does not set in front of the second (interlaced);
// after it a comment, an application block and a graphic control.
Bytes EveryBlock() {
  Bytes out = giftest::Header(16, 12, 4, true, 3, "GIF89a");
  out[12] = 49;
  giftest::Append(
      out, Block(0xFF, {Text("XMP DataXMP"), Text("<x:xmpmeta/>"), Bytes(45, 7), Bytes(1, 0x3F)}));
  giftest::Append(out, Block(0xFF, {Text("NETSCAPE2.0"), {1, 7, 0}}));
  giftest::Append(out, Block(0xFE, {Text("first"), Text(" words")}));
  giftest::Append(out, giftest::GraphicControl(1, 20));
  giftest::Append(out, giftest::GraphicControl(2, 30, 5));
  giftest::Append(out, Block(0x01, {{0, 0, 0, 0, 8, 0, 8, 0, 4, 8, 1, 0}, Text("plain text")}));
  giftest::Append(out, Block(0x99, {Text("unknown")}));
  giftest::Image first(0, 0, 12, 9);
  first.RasterBytes = giftest::LzwRaster(4, giftest::Ramp(12 * 9, 16));
  giftest::Append(out, giftest::ImageBlock(first));
  giftest::Append(out, Block(0xFE, {Text("between")}));
  giftest::Append(out, Block(0xF9, {{0xE0, 9, 0, 6}}));  // reserved bits, transparency unset
  giftest::Image second(2, 1, 9, 11, true);
  second.LocalBits = 3;
  second.RasterBytes = giftest::LzwRaster(3, giftest::Ramp(9 * 11, 8));
  giftest::Append(out, giftest::ImageBlock(second));
  giftest::Append(out, Block(0xFE, {Text("the end")}));
  giftest::Append(out, Block(0xFF, {Text("ICCRGBG1012"), Bytes(255, 1), Bytes(20, 2)}));
  giftest::Append(out, giftest::GraphicControl(0, 0));
  out.push_back(';');
  return out;
}

struct Source {
  std::string name;
  Bytes bytes;
};

// The regression corpus, the tool-made animations, the file of every block
// and that file cut at every byte.
std::vector<Source> Sources() {
  std::vector<Source> sources;
  for (const std::string& path : giftest::CorpusFiles())
    sources.push_back({path, testsupport::ReadFileBytes(path)});
  for (const auto& [name, path] : giftest::ToolAnimations())
    sources.push_back({name, testsupport::ReadFileBytes(path)});
  sources.push_back({"two frames", giftest::TwoFrames()});
  const Bytes every = EveryBlock();
  sources.push_back({"every block", every});
  for (std::size_t cut = 13; cut < every.size(); ++cut)
    sources.push_back({"every block cut at " + std::to_string(cut),
                       Bytes(every.begin(), every.begin() + static_cast<std::ptrdiff_t>(cut))});
  return sources;
}

std::vector<std::vector<std::uint8_t>> Composed(const mirpa::GifFile& file) {
  mirpa::DecodeError error;
  auto canvases = mirpa::ComposeAll(file, {}, &error);
  EXPECT_FALSE(error) << error.Message;
  return canvases;
}

TEST(FaithfulRoundTrip, EveryFileKeepsItsBlocksAndItsComposedFrames) {
  for (const Source& source : Sources()) {
    SCOPED_TRACE(source.name);
    const mirpa::GifFile read = mirpa::ReadGif(source.bytes);
    const tolve::WriteResult written = tolve::WriteGif(read);
    const mirpa::GifFile back = mirpa::ReadGif(written.Bytes);
    ASSERT_FALSE(back.Error) << back.Error.Message;
    EXPECT_EQ(written.Error.Kind, read.Error.Kind) << written.Error.Message;
    if (!read.Error) {
      EXPECT_EQ(BlockSequence(written.Bytes), BlockSequence(source.bytes));
      if (read.Signature == "GIF89a") {
        EXPECT_EQ(back.Signature, "GIF89a");
      }
    }
    ASSERT_EQ(back.Frames.size(), read.Frames.size());
    for (std::size_t i = 0; i < read.Frames.size(); ++i)
      EXPECT_EQ(back.Frames[i].Decoded, read.Frames[i].Decoded) << i;
    EXPECT_EQ(Composed(back), Composed(read));
    EXPECT_EQ(back.Comments, read.Comments);
    EXPECT_EQ(back.LoopCount, read.LoopCount);
    EXPECT_EQ(back.Screen.AspectRatio, read.Screen.AspectRatio);
  }
}

TEST(FaithfulRoundTrip, TheFileOfEveryBlockIsWalkedAsWritten) {
  // The walk above sees what the file holds, so that the comparison means
  // something: every block, and the screen's fields.
  const std::vector<std::string> blocks = BlockSequence(EveryBlock());
  EXPECT_EQ(Layout(blocks), "! ff ! ff ! fe ! f9 ! f9 ! 01 ! 99 , ! fe ! f9 , ! fe ! ff ! f9 ; ");
  EXPECT_EQ(blocks.at(0).substr(0, 36), "screen 10000c00 res 3 bg 3 aspect 49");
  const mirpa::GifFile read = mirpa::ReadGif(EveryBlock());
  ASSERT_FALSE(read.Error) << read.Error.Message;
  EXPECT_EQ(read.Screen.AspectRatio, 49);
  EXPECT_EQ(read.Comments, (std::vector<std::string>{"first words", "between", "the end"}));
  EXPECT_EQ(read.LoopCount, 7);
  ASSERT_EQ(read.Frames.size(), 2u);
  EXPECT_EQ(read.Frames[0].Extensions.size(), 7u);
  EXPECT_EQ(read.Frames[0].Control->Delay, 30);  // the second graphic control
  EXPECT_EQ(read.Frames[1].Control, (mirpa::FrameControl{9, 0, false, std::nullopt}));
  ASSERT_EQ(read.Trailing.size(), 3u);
  EXPECT_EQ(read.Trailing[1].Data().size(), 11u + 255 + 20);
  // Every form of the reader keeps the same blocks.
  const Bytes bytes = EveryBlock();
  mirpa::Decoder streamed([&bytes, given = std::size_t{0}](std::span<std::uint8_t> into) mutable {
    if (given == bytes.size() || into.empty()) return std::size_t{0};
    into[0] = bytes[given++];
    return std::size_t{1};
  });
  EXPECT_EQ(testsupport::Differences(mirpa::ReadGif(streamed), read), "");
  mirpa::ReadOptions threads;
  threads.Threads = 4;
  EXPECT_EQ(testsupport::Differences(mirpa::ReadGif(bytes, threads), read), "");
}

// The simple fields win over the blocks they were read from: each edit of
// the file of every block, the blocks' layout written and what reads back.
TEST(FaithfulRoundTrip, TheSimpleFieldsAreWrittenWhereTheirBlocksStood) {
  struct Case {
    const char* name;
    std::function<void(mirpa::GifFile&)> edit;
    const char* layout;
    std::function<void(const mirpa::GifFile&)> check;
  };
  const char* const unchanged =
      "! ff ! ff ! fe ! f9 ! f9 ! 01 ! 99 , ! fe ! f9 , ! fe ! ff ! f9 ; ";
  const std::vector<Case> cases = {
      {"nothing changed", [](mirpa::GifFile&) {}, unchanged, [](const mirpa::GifFile&) {}},
      {"a delay changed", [](mirpa::GifFile& f) { f.Frames[0].Control->Delay = 77; }, unchanged,
       [](const mirpa::GifFile& f) { EXPECT_EQ(f.Frames[0].Control->Delay, 77); }},
      {"a control taken away", [](mirpa::GifFile& f) { f.Frames[0].Control.reset(); },
       "! ff ! ff ! fe ! 01 ! 99 , ! fe ! f9 , ! fe ! ff ! f9 ; ",
       [](const mirpa::GifFile& f) { EXPECT_FALSE(f.Frames[0].Control); }},
      {"a control given to a frame without one",
       [](mirpa::GifFile& f) {
         f.Frames[0].Extensions.erase(f.Frames[0].Extensions.begin() + 3,
                                      f.Frames[0].Extensions.begin() + 5);
       },
       "! ff ! ff ! fe ! 01 ! 99 ! f9 , ! fe ! f9 , ! fe ! ff ! f9 ; ",
       [](const mirpa::GifFile& f) { EXPECT_EQ(f.Frames[0].Control->Delay, 30); }},
      {"the loop count changed", [](mirpa::GifFile& f) { f.LoopCount = 0; }, unchanged,
       [](const mirpa::GifFile& f) { EXPECT_EQ(f.LoopCount, 0); }},
      {"the loop count taken away", [](mirpa::GifFile& f) { f.LoopCount.reset(); },
       "! ff ! fe ! f9 ! f9 ! 01 ! 99 , ! fe ! f9 , ! fe ! ff ! f9 ; ",
       [](const mirpa::GifFile& f) { EXPECT_FALSE(f.LoopCount); }},
      {"a comment changed and one added",
       [](mirpa::GifFile& f) {
         f.Comments[1] = "in between";
         f.Comments.push_back("added");
       },
       "! ff ! ff ! fe ! f9 ! f9 ! 01 ! 99 , ! fe ! f9 , ! fe ! fe ! ff ! f9 ; ",
       [](const mirpa::GifFile& f) {
         EXPECT_EQ(f.Comments,
                   (std::vector<std::string>{"first words", "in between", "the end", "added"}));
       }},
      {"the last comment taken away", [](mirpa::GifFile& f) { f.Comments.pop_back(); },
       "! ff ! ff ! fe ! f9 ! f9 ! 01 ! 99 , ! fe ! f9 , ! ff ! f9 ; ",
       [](const mirpa::GifFile& f) { EXPECT_EQ(f.Comments.size(), 2u); }},
  };
  const mirpa::GifFile read = mirpa::ReadGif(EveryBlock());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirpa::GifFile edited = read;
    c.edit(edited);
    const tolve::WriteResult written = tolve::WriteGif(edited);
    ASSERT_TRUE(written) << written.Error.Message;
    EXPECT_EQ(Layout(BlockSequence(written.Bytes)), c.layout);
    const mirpa::GifFile back = mirpa::ReadGif(written.Bytes);
    ASSERT_FALSE(back.Error) << back.Error.Message;
    EXPECT_EQ(back.Frames[1].Control, edited.Frames[1].Control);
    c.check(back);
  }
}

// A frame its raster did not fill is written short and reads back as it
// was: the same pixels given, the rest left undrawn.
TEST(FaithfulRoundTrip, AFrameNotFilledIsWrittenShort) {
  for (const bool interlaced : {false, true}) {
    for (const std::size_t decoded : {std::size_t{0}, std::size_t{1}, std::size_t{5},
                                      std::size_t{12}, std::size_t{13}, std::size_t{19}}) {
      SCOPED_TRACE(std::to_string(decoded) + (interlaced ? " interlaced" : ""));
      mirpa::GifFile file;
      file.Screen = {4, 5, 0, 2, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}};
      mirpa::Frame frame;
      frame.Width = 4;
      frame.Height = 5;
      frame.Interlaced = interlaced;
      frame.Indices.assign(20, 0);
      // The pixels given, in raster order; the rest 0, as the reader leaves
      // them.
      for (std::uint32_t y = 0, n = 0; y < 5; ++y) {
        const std::uint32_t row = interlaced ? mirpa::RasterRowOf(y, 5) : y;
        for (std::uint32_t x = 0; x < 4; ++x, ++n)
          if (row * 4 + x < decoded)
            frame.Indices[y * 4 + x] = static_cast<std::uint8_t>(1 + n % 3);
      }
      frame.Decoded = decoded;
      file.Frames.push_back(frame);
      const tolve::WriteResult written = tolve::WriteGif(file);
      ASSERT_TRUE(written) << written.Error.Message;
      const mirpa::GifFile back = mirpa::ReadGif(written.Bytes);
      ASSERT_FALSE(back.Error) << back.Error.Message;
      ASSERT_EQ(back.Frames.size(), 1u);
      EXPECT_EQ(back.Frames[0].Decoded, decoded);
      EXPECT_EQ(back.Frames[0].Indices, frame.Indices);
      EXPECT_EQ(Composed(back), Composed(file));
    }
  }
}

// Each thing the writer leaves out, and a file read with an error: the
// kind, the frame, and what is written all the same.
TEST(FaithfulRoundTrip, WriteErrorsSayWhatAndWhichFrame) {
  const mirpa::GifFile every = mirpa::ReadGif(EveryBlock());
  struct Case {
    const char* name;
    std::function<void(mirpa::GifFile&)> edit;
    ErrorKind kind;
    std::size_t frame;
    std::size_t framesBack;
  };
  const std::vector<Case> cases = {
      {"indices short", [](mirpa::GifFile& f) { f.Frames[1].Indices.pop_back(); },
       ErrorKind::BadFrame, 1, 1},
      {"a map too large", [](mirpa::GifFile& f) { f.Frames[0].LocalMap.resize(300); },
       ErrorKind::BadFrame, 0, 1},
      {"a kept block not whole",
       [](mirpa::GifFile& f) {
         f.Frames[1].Extensions.push_back({0x99, {5, 1, 2}});
       },
       ErrorKind::BadBlock, 1, 2},
      {"a block after the frames not whole",
       [](mirpa::GifFile& f) {
         f.Trailing.push_back({0x99, {}});
       },
       ErrorKind::BadBlock, 2, 2},
      {"bad before the read error",
       [](mirpa::GifFile& f) {
         f.Frames[0].Indices.clear();
         f.Error = {ErrorKind::Truncated, "cut", f.Frames[1].Offset + 20};
       },
       ErrorKind::BadFrame, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirpa::GifFile file = every;
    c.edit(file);
    const tolve::WriteResult written = tolve::WriteGif(file);
    EXPECT_FALSE(written);
    EXPECT_EQ(written.Error.Kind, c.kind) << written.Error.Message;
    EXPECT_EQ(written.Error.Frame, c.frame);
    const mirpa::GifFile back = mirpa::ReadGif(written.Bytes);
    EXPECT_FALSE(back.Error) << back.Error.Message;
    EXPECT_EQ(back.Frames.size(), c.framesBack);
  }

  // Read errors: the cut frame, or the count of frames when the read
  // stopped between them.
  const Bytes bytes = EveryBlock();
  const mirpa::GifFile whole = mirpa::ReadGif(bytes);
  for (const auto& [cut, frame] :
       std::vector<std::pair<std::size_t, std::size_t>>{{whole.Frames[1].Offset + 40, 1},
                                                        {whole.Frames[1].Offset - 3, 1},
                                                        {bytes.size() - 4, 2}}) {
    SCOPED_TRACE(cut);
    const mirpa::GifFile read =
        mirpa::ReadGif(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut)));
    const tolve::WriteResult written = tolve::WriteGif(read);
    EXPECT_EQ(written.Error.Kind, ErrorKind::Truncated);
    EXPECT_EQ(written.Error.Frame, frame);
    EXPECT_NE(written.Error.Message.find(read.Error.Message), std::string::npos);
  }

  // The writer alone says why it refused a frame, and counts frames.
  Bytes out;
  tolve::GifWriter writer(out);
  writer.Begin(every.Screen, tolve::GifVersion::Gif89a);
  EXPECT_TRUE(writer.Add(every.Frames[0]));
  mirpa::Frame wrong = every.Frames[1];
  wrong.Indices.push_back(0);
  const tolve::Added refused = writer.Add(wrong);
  EXPECT_FALSE(refused);
  EXPECT_EQ(refused.Error.Kind, ErrorKind::BadFrame);
  EXPECT_EQ(refused.Error.Frame, 1u);
  EXPECT_FALSE(writer.Block({0x99, {3, 1}}));
  EXPECT_TRUE(writer.Block({0x99, {3, 1, 2, 3, 0}}));
  writer.Finish();
  const mirpa::GifFile back = mirpa::ReadGif(out);
  EXPECT_FALSE(back.Error) << back.Error.Message;
  EXPECT_EQ(back.Frames.size(), 1u);
  ASSERT_EQ(back.Trailing.size(), 1u);
  EXPECT_EQ(back.Trailing[0].Data(), (Bytes{1, 2, 3}));
}

}  // namespace
