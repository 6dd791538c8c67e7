// The feed against a whole read: whatever pieces the bytes come in and
// however often it is asked, it gives ReadGif's frames, comments, loop count
// and error, each frame as soon as its bytes are all pushed; Close ends a cut
// stream as a whole read of it ends; what a limit refuses is refused before
// it is gathered whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "gif/gif_feed.h"
#include "gif/gif_file.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_builder.h"
#include "tests/support/gif_file_compare.h"
#include "tests/support/giflib_io.h"

namespace {

using giftest::Bytes;
using mirpa::ErrorKind;
using mirpa::FeedStatus;

mirpa::GifFile WholeRead(std::span<const std::uint8_t> bytes, mirpa::ReadOptions options) {
  options.Threads = 1;
  return mirpa::ReadGif(bytes, options);
}

// The fewest leading bytes for which `reached` holds, given that it holds
// for some bytes only if it holds for more, and for all of them.
template <class Reached>
std::size_t FewestBytes(std::size_t low, std::size_t high, Reached reached) {
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if (reached(mid))
      high = mid;
    else
      low = mid + 1;
  }
  return low;
}

// When a feed must have given what: each frame once the bytes of a whole
// read in which it is whole are pushed; the end once the bytes in which a
// whole read reaches the trailer or its error (but a cut) are pushed. The
// same offsets hold for every cut of the file they were found in, as far as
// the cut goes.
struct Schedule {
  std::vector<std::size_t> FrameEnds;
  std::size_t EndsBy = SIZE_MAX;  // SIZE_MAX: only Close ends it

  Schedule CutAt(std::size_t size) const { return {FrameEnds, EndsBy <= size ? EndsBy : SIZE_MAX}; }
};

Schedule ScheduleOf(std::span<const std::uint8_t> bytes, const mirpa::ReadOptions& options) {
  auto wholeFramesIn = [&](std::size_t size) {
    const mirpa::GifFile read = WholeRead(bytes.first(size), options);
    return static_cast<std::size_t>(std::count_if(read.Frames.begin(), read.Frames.end(),
                                                  [](const mirpa::Frame& f) { return !f.Cut; }));
  };
  Schedule schedule;
  for (std::size_t k = 1, frames = wholeFramesIn(bytes.size()); k <= frames; ++k)
    schedule.FrameEnds.push_back(
        FewestBytes(schedule.FrameEnds.empty() ? 0 : schedule.FrameEnds.back(), bytes.size(),
                    [&](std::size_t size) { return wholeFramesIn(size) >= k; }));
  const mirpa::DecodeError end = WholeRead(bytes, options).Error;
  if (end.Kind != ErrorKind::Truncated)
    schedule.EndsBy = FewestBytes(0, bytes.size(), [&](std::size_t size) {
      const mirpa::DecodeError read = WholeRead(bytes.first(size), options).Error;
      return read.Kind == end.Kind && read.Offset == end.Offset;
    });
  return schedule;
}

// How a caller waits between pushes: `Pauses` draws, after each push, whether
// it asks for frames at all and how often, whether it asks Open first, and
// once whether it moves the feed elsewhere; without it, every frame is asked
// for after every push.
struct Caller {
  std::mt19937* Pauses = nullptr;
};

// Pushes `bytes` in pieces ending at `ends` (rising, the last the end), then
// closes, asking for frames as `caller` does; what the feed gave, gathered as
// ReadGif gathers it. Every time every frame was asked for, it must have
// given what `schedule` (when there is one) says by then, and no more.
mirpa::GifFile Feed(std::span<const std::uint8_t> bytes, const std::vector<std::size_t>& ends,
                    const Schedule* schedule, const mirpa::ReadOptions& options = {},
                    Caller caller = {}) {
  mirpa::GifFeed feed(options);
  mirpa::GifFile got;
  mirpa::Frame frame;
  bool ended = false, moved = false;
  auto takeFrames = [&] {
    for (FeedStatus status; (status = feed.NextFrame(frame)) != FeedStatus::NeedMore;) {
      if (status == FeedStatus::End) {
        ended = true;
        return;
      }
      got.Frames.push_back(std::move(frame));
    }
  };
  std::size_t pushed = 0;
  for (std::size_t end : ends) {
    feed.Push(bytes.subspan(pushed, end - pushed));
    pushed = end;
    bool askedAll = true;
    if (caller.Pauses != nullptr) {
      std::mt19937& rng = *caller.Pauses;
      if (rng() % 4 == 0) feed.Open();
      if (!moved && rng() % 8 == 0) {
        mirpa::GifFeed elsewhere(std::move(feed));
        feed = std::move(elsewhere);
        moved = true;
      }
      askedAll = rng() % 3 != 0;
      if (askedAll)
        for (unsigned asks = 1 + rng() % 2; asks > 0; --asks) takeFrames();
    } else {
      takeFrames();
    }
    if (!askedAll || schedule == nullptr) continue;
    EXPECT_EQ(ended, pushed >= schedule->EndsBy) << "with " << pushed << " bytes pushed";
    if (ended) continue;
    EXPECT_EQ(feed.Offset() + feed.Held(), pushed);
    const auto& frameEnds = schedule->FrameEnds;
    const auto whole = std::upper_bound(frameEnds.begin(), frameEnds.end(), pushed);
    EXPECT_EQ(got.Frames.size(), static_cast<std::size_t>(whole - frameEnds.begin()))
        << "frames given with " << pushed << " bytes pushed";
  }
  feed.Close();
  takeFrames();
  EXPECT_TRUE(ended);
  EXPECT_EQ(feed.NextFrame(frame), FeedStatus::End);  // and it stays there
  testsupport::TakeFileFields(feed, got);
  EXPECT_EQ(feed.FramesRead(), got.Frames.size());
  return got;
}

// Pieces of random sizes up to `largest` bytes, some empty.
std::vector<std::size_t> RandomEnds(std::size_t size, std::size_t largest, std::mt19937& rng) {
  std::vector<std::size_t> ends;
  for (std::size_t at = 0; at < size;)
    ends.push_back(at = std::min(size, at + rng() % (largest + 1)));
  if (ends.empty()) ends.push_back(0);
  return ends;
}

// Comments in two sub-blocks and empty ones, the loop count, graphic
// controls, an extension of a label nobody knows, a comment after the last
// frame.
Bytes WithExtensions() {
  Bytes out = giftest::Header(8, 6, 2, true, 0, "GIF89a");
  const Bytes comment = {'!', 0xFE, 3, 'o', 'n', 'e', 4, ' ', 't', 'w', 'o', 0};
  const Bytes empty = {'!', 0xFE, 0};
  const Bytes loop = {'!', 0xFF, 11,  'N', 'E', 'T', 'S', 'C', 'A', 'P',
                      'E', '2',  '.', '0', 3,   1,   5,   0,   0};
  const Bytes unknown = {'!', 0x42, 2, 9, 9, 1, 7, 0};
  giftest::Image first(0, 0, 8, 6);
  first.RasterBytes = giftest::LzwRaster(2, giftest::Ramp(48, 4));
  giftest::Image second(2, 1, 5, 4, true);
  second.LocalBits = 3;
  second.RasterBytes = giftest::LzwRaster(3, giftest::Ramp(20, 8));
  for (const Bytes& part :
       {comment, loop, giftest::GraphicControl(2, 10, 1), giftest::ImageBlock(first), unknown,
        empty, empty, giftest::GraphicControl(1, 5), giftest::ImageBlock(second), comment})
    giftest::Append(out, part);
  out.push_back(';');
  return out;
}

// The files every split is tried on: the regression corpus, the small
// tool-made animations, and files made here.
std::vector<Bytes> SmallFiles() {
  std::vector<Bytes> files = {giftest::TwoFrames(), WithExtensions()};
  for (const auto& path : giftest::CorpusFiles()) files.push_back(testsupport::ReadFileBytes(path));
  for (const auto& [name, path] : giftest::ToolAnimations())
    if (name.rfind("large_", 0) != 0) files.push_back(testsupport::ReadFileBytes(path));
  return files;
}

// Limits that stop the files made here part way: few frames, few pixels,
// short comments.
mirpa::ReadOptions Tight() {
  mirpa::ReadOptions options;
  options.Budget = {1u << 20, 60, 1, 7, 2};
  return options;
}

TEST(GifFeed, EverySplitGivesTheWholeRead) {
  std::mt19937 rng(7);
  for (const Bytes& bytes : SmallFiles()) {
    const mirpa::GifFile whole = WholeRead(bytes, {});
    const Schedule schedule = ScheduleOf(bytes, {});
    for (std::size_t split = 0; split <= bytes.size(); ++split) {
      SCOPED_TRACE(testing::Message() << bytes.size() << " bytes split at " << split);
      ASSERT_EQ(testsupport::Differences(Feed(bytes, {split, bytes.size()}, &schedule), whole), "");
      // The file cut there, in two pieces, then closed.
      const auto cut = std::span(bytes).first(split);
      const std::size_t at = rng() % (split + 1);
      const Schedule cutSchedule = schedule.CutAt(split);
      ASSERT_EQ(testsupport::Differences(Feed(cut, {at, split}, &cutSchedule), WholeRead(cut, {})),
                "");
    }
  }
  const Bytes extensions = WithExtensions();
  const mirpa::GifFile tight = WholeRead(extensions, Tight());
  EXPECT_EQ(tight.Error.Kind, ErrorKind::LimitExceeded);
  const Schedule schedule = ScheduleOf(extensions, Tight());
  for (std::size_t split = 0; split <= extensions.size(); ++split)
    ASSERT_EQ(testsupport::Differences(
                  Feed(extensions, {split, extensions.size()}, &schedule, Tight()), tight),
              "")
        << split;
}

TEST(GifFeed, RandomPiecesAndPausesGiveTheWholeRead) {
  std::vector<Bytes> files = SmallFiles();
  for (const auto& [name, path] : giftest::ToolAnimations())
    if (name.rfind("large_", 0) == 0) files.push_back(testsupport::ReadFileBytes(path));
  std::mt19937 rng(11);
  for (const Bytes& bytes : files)
    for (const mirpa::ReadOptions& options : {mirpa::ReadOptions{}, Tight()}) {
      const Schedule schedule = ScheduleOf(bytes, options);
      for (std::size_t largest : {3u, 64u, 5000u}) {
        SCOPED_TRACE(testing::Message() << bytes.size() << " bytes in pieces up to " << largest);
        ASSERT_EQ(testsupport::Differences(Feed(bytes, RandomEnds(bytes.size(), largest, rng),
                                                &schedule, options, {&rng}),
                                           WholeRead(bytes, options)),
                  "");
      }
    }
  // Files that meet the limits (one of 30,000 frames, past Frames), whose
  // schedules would take long to find: the result alone.
  for (const Bytes& bytes : giftest::HostileFiles()) {
    SCOPED_TRACE(testing::Message() << bytes.size() << " bytes");
    ASSERT_EQ(testsupport::Differences(
                  Feed(bytes, RandomEnds(bytes.size(), 5000, rng), nullptr, {}, {&rng}),
                  WholeRead(bytes, {})),
              "");
  }
}

TEST(GifFeed, DamagedFilesGiveTheWholeRead) {
  const std::vector<Bytes> files = SmallFiles();
  std::mt19937 rng(20);
  for (int round = 0; round < 600; ++round) {
    Bytes bytes = files[static_cast<std::size_t>(round) % files.size()];
    for (int i = 0; i < 1 + round % 4; ++i)
      bytes[rng() % bytes.size()] = static_cast<std::uint8_t>(rng());
    SCOPED_TRACE(round);
    const mirpa::ReadOptions options = round % 3 == 0 ? Tight() : mirpa::ReadOptions{};
    const Schedule schedule = ScheduleOf(bytes, options);
    ASSERT_EQ(testsupport::Differences(Feed(bytes, RandomEnds(bytes.size(), 1 + rng() % 200, rng),
                                            &schedule, options, {&rng}),
                                       WholeRead(bytes, options)),
              "");
  }
}

// After a frame, the feed has read up to the next record and holds the rest;
// after the trailer, nothing.
TEST(GifFeed, SaysHowFarItGot) {
  const Bytes bytes = giftest::TwoFrames();
  const mirpa::GifFile whole = WholeRead(bytes, {});
  ASSERT_EQ(whole.Frames.size(), 2u);
  mirpa::GifFeed feed;
  mirpa::Frame frame;
  EXPECT_EQ(feed.Open(), FeedStatus::NeedMore);
  feed.Push(std::span(bytes).first(whole.Frames[1].Offset + 1));
  EXPECT_EQ(feed.Open(), FeedStatus::Ready);
  EXPECT_EQ(feed.Screen().Width, 16);
  ASSERT_EQ(feed.NextFrame(frame), FeedStatus::Ready);
  EXPECT_EQ(feed.Offset(), whole.Frames[1].Offset);
  EXPECT_EQ(feed.Held(), 1u);
  EXPECT_EQ(feed.NextFrame(frame), FeedStatus::NeedMore);
  feed.Push(std::span(bytes).subspan(whole.Frames[1].Offset + 1));
  ASSERT_EQ(feed.NextFrame(frame), FeedStatus::Ready);
  EXPECT_EQ(frame.Indices, whole.Frames[1].Indices);
  EXPECT_EQ(feed.NextFrame(frame), FeedStatus::End);
  EXPECT_FALSE(feed.Error());
  EXPECT_EQ(feed.Offset(), bytes.size());
  EXPECT_EQ(feed.Held(), 0u);
}

// A stream the signature or the limits refuse ends once the bytes that
// refuse it are pushed, before the map, comment or raster they refuse has
// arrived whole.
TEST(GifFeed, RefusesWhatALimitRefusesBeforeItIsGathered) {
  auto longComment = [](std::size_t blocks) {
    Bytes out = {'!', 0xFE};
    for (std::size_t b = 0; b < blocks; ++b) {
      out.push_back(255);
      out.insert(out.end(), 255, 'x');
    }
    out.push_back(0);
    return out;
  };
  auto withImages = [](std::vector<giftest::Image> images) {
    Bytes out = giftest::Header(200, 200, 8);
    for (const giftest::Image& image : images) giftest::Append(out, giftest::ImageBlock(image));
    return out;
  };
  giftest::Image small(0, 0, 2, 2);
  small.RasterBytes = giftest::LzwRaster(8, giftest::Ramp(4, 256));
  giftest::Image big(0, 0, 200, 200);
  big.RasterBytes = giftest::LzwRaster(8, giftest::Ramp(40000, 256));
  const std::size_t header = giftest::Header(200, 200, 8).size();
  const std::size_t smallBytes = giftest::ImageBlock(small).size();
  Bytes comments = giftest::Header(200, 200, 8);
  giftest::Append(comments, {'!', 0xFE, 1, 'a', 0});
  giftest::Append(comments, longComment(4000));
  Bytes counted = giftest::Header(200, 200, 8);
  for (int c = 0; c < 3; ++c) giftest::Append(counted, longComment(1000));
  // The same blocks under an application label rather than a comment's.
  auto longBlock = [&](std::size_t blocks) {
    Bytes out = longComment(blocks);
    out[1] = 0xFF;
    return out;
  };
  Bytes blocks = giftest::Header(200, 200, 8);
  giftest::Append(blocks, longBlock(1));
  giftest::Append(blocks, longBlock(4000));
  Bytes numbered = giftest::Header(200, 200, 8);
  for (int c = 0; c < 3; ++c) giftest::Append(numbered, longBlock(1000));
  auto options = [](auto change) {
    mirpa::ReadOptions made;
    change(made);
    return made;
  };
  struct Case {
    std::string What;
    Bytes File;
    mirpa::ReadOptions Options;
    std::size_t RefusedBy;  // bytes pushed by which the feed has ended
  };
  const std::vector<Case> cases = {
      {"a signature not accepted", giftest::Header(4, 4, 8, true, 0, "GIF89a"),
       options([](mirpa::ReadOptions& o) {
         o.Versions = {true, false};
       }),
       6},
      {"a screen past FramePixels", giftest::Header(65535, 65535, 8), {}, 13},
      {"a comment past CommentBytes", comments,
       options([](mirpa::ReadOptions& o) { o.Budget.CommentBytes = 600; }),
       header + 5 + 2 + 3 * 256},
      {"a comment past Comments", counted,
       options([](mirpa::ReadOptions& o) { o.Budget.Comments = 2; }),
       header + 2 * (2 + 1000 * 256 + 1) + 2 + 256},
      {"a block past ExtensionBytes", blocks,
       options([](mirpa::ReadOptions& o) { o.Budget.ExtensionBytes = 1000; }),
       header + (2 + 256 + 1) + 2 + 3 * 256},
      {"a block past Extensions", numbered,
       options([](mirpa::ReadOptions& o) { o.Budget.Extensions = 2; }),
       header + 2 * (2 + 1000 * 256 + 1) + 2 + 256},
      {"a frame past FramePixels", withImages({big}),
       options([](mirpa::ReadOptions& o) { o.Budget.FramePixels = 10000; }), header + 10},
      {"a frame past TotalPixels", withImages({small, big}),
       options([](mirpa::ReadOptions& o) { o.Budget.TotalPixels = 10000; }),
       header + smallBytes + 10},
      {"a frame past Frames", withImages({small, big}),
       options([](mirpa::ReadOptions& o) { o.Budget.Frames = 1; }), header + smallBytes + 10},
  };
  constexpr std::size_t Piece = 16;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    const mirpa::GifFile whole = WholeRead(c.File, c.Options);
    ASSERT_TRUE(whole.Error);
    mirpa::GifFeed feed(c.Options);
    mirpa::Frame frame;
    std::size_t pushed = 0;
    for (FeedStatus status; (status = feed.NextFrame(frame)) != FeedStatus::End;) {
      if (status == FeedStatus::Ready) continue;
      ASSERT_LT(pushed, c.File.size());
      const std::size_t piece = std::min(Piece, c.File.size() - pushed);
      feed.Push(std::span(c.File).subspan(pushed, piece));
      pushed += piece;
    }
    EXPECT_LT(pushed, c.RefusedBy + Piece);
    EXPECT_EQ(feed.Error().Kind, whole.Error.Kind);
    EXPECT_EQ(feed.Error().Message, whole.Error.Message);
    EXPECT_EQ(feed.Error().Offset, whole.Error.Offset);
    EXPECT_EQ(feed.Comments(), whole.Comments);
    EXPECT_EQ(feed.FramesRead(), whole.Frames.size());
  }
}

}  // namespace
