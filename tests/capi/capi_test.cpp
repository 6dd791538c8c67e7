// The C interface against the C++ one: every way of reading gives, through
// the C accessors alone, the file ReadGif gives; the canvases are
// Composer's; the writer's bytes are GifWriter's; errors, limits and
// arguments the C side refuses. Compiled as C++, so the headers are checked
// to compile as C++ too.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "gif/mirpa.h"
#include "gif/tolve.h"
#include "tests/decoder/gif_test_files.h"
#include "tests/support/gif_file_compare.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Unpacks three bytes per colour, so colour 2 comes from bytes 6, 7 and 8. With `colors` 0 the
// pointer is not read, so an absent map comes back as an empty palette whatever `bytes` holds.
mirpa::Palette Map(const std::uint8_t* bytes, std::size_t colors) {
  mirpa::Palette map;
  for (std::size_t i = 0; i < colors; ++i)
    map.push_back({bytes[3 * i], bytes[3 * i + 1], bytes[3 * i + 2]});
  return map;
}

// Walks the list until the accessor says there is no k-th block, and only then compares with the
// count, so the two accessors are checked against each other. The sub-blocks are copied, so the
// result doesn't depend on the list afterwards.
std::vector<mirpa::Extension> Blocks(const mirpa_extensions* list) {
  std::vector<mirpa::Extension> blocks;
  mirpa_extension block;
  for (std::size_t k = 0; mirpa_extensions_get(list, k, &block); ++k)
    blocks.push_back({block.label, Bytes(block.sub_blocks, block.sub_blocks + block.size)});
  EXPECT_EQ(blocks.size(), mirpa_extensions_count(list));
  return blocks;
}

// Rebuilds a C++ frame from the C accessors as a deep copy: indices, maps and extension blocks are
// all copied out, so the result stays good after the handle is freed or its decoder moves on to
// the next frame.
mirpa::Frame FrameOf(const mirpa_frame* handle) {
  mirpa_frame_info f;
  mirpa_frame_get(handle, &f);
  mirpa::Frame frame;
  frame.Left = f.left, frame.Top = f.top, frame.Width = f.width, frame.Height = f.height;
  frame.Interlaced = f.interlaced;
  frame.MinCodeSize = f.min_code_size;
  frame.Indices.assign(f.indices, f.indices + f.indices_size);
  frame.LocalMap = Map(f.local_map, f.local_colors);
  // Control stays empty without has_control, which keeps a frame with no control record distinct
  // from one whose control fields are all zero.
  if (f.has_control) {
    frame.Control = mirpa::FrameControl{f.delay, f.disposal, f.user_input != 0, {}};
    // Index 0 is a valid transparent colour, so absence is told by a negative value and the test
    // must be >= 0, not a test for non-zero.
    if (f.transparent >= 0) frame.Control->Transparent = static_cast<std::uint8_t>(f.transparent);
  }
  frame.Extensions = Blocks(f.extensions);
  frame.Decoded = f.decoded, frame.Cut = f.cut, frame.Offset = f.offset;
  return frame;
}

// The fields of a file but its frames, and its error, as the C side gives them.
void TakeInfo(const mirpa_info& info, mirpa_error_kind kind, const mirpa_error& error,
              mirpa::GifFile& file) {
  // The size is passed along, so the signature isn't cut at a zero byte and needs no terminator.
  file.Signature.assign(info.signature, info.signature_size);
  const mirpa_screen& s = info.screen;
  file.Screen = {
      s.width,       s.height, s.background, s.color_bits, Map(s.global_map, s.global_colors),
      s.aspect_ratio};
  for (std::size_t k = 0; k < mirpa_comments_count(info.comments); ++k) {
    std::size_t size = 0;
    const char* text = mirpa_comments_get(info.comments, k, &size);
    // Built from pointer and size, so a comment with a zero byte inside it is compared whole.
    file.Comments.emplace_back(text, size);
  }
  // A loop count of 0 is a value of its own, so the flag decides whether LoopCount is set, not the
  // number.
  if (info.has_loop_count) file.LoopCount = info.loop_count;
  file.Trailing = Blocks(info.trailing);
  // The kind an error call returns and the kind it writes into the struct have to agree; callers
  // may use either one.
  EXPECT_EQ(kind, error.kind);
  // The cast relies on mirpa_error_kind and mirpa::ErrorKind numbering their kinds alike. Other
  // tests here cast the opposite way on the same ground.
  file.Error = {static_cast<mirpa::ErrorKind>(error.kind), error.message, error.offset};
}

// Copies a whole read file out of its handle, which stays the caller's to free.
mirpa::GifFile FromGif(const mirpa_gif* gif) {
  mirpa::GifFile file;
  for (std::size_t f = 0; f < mirpa_gif_frame_count(gif); ++f)
    file.Frames.push_back(FrameOf(mirpa_gif_frame(gif, f)));
  // An index equal to the count is the first one out of range and must give NULL rather than the
  // last frame.
  EXPECT_EQ(mirpa_gif_frame(gif, mirpa_gif_frame_count(gif)), nullptr);
  mirpa_info info;
  mirpa_gif_info(gif, &info);
  EXPECT_EQ(info.frames_read, file.Frames.size());
  mirpa_error error;
  const mirpa_error_kind kind = mirpa_gif_error(gif, &error);
  TakeInfo(info, kind, error, file);
  return file;
}

// Every frame a decoder gives, one at a time; the decoder is freed.
mirpa::GifFile FromDecoder(mirpa_decoder* decoder) {
  // There is no current frame before the first mirpa_decoder_next_frame nor after the one that
  // ends the loop, and both ends are checked. The information is taken after the loop because
  // blocks behind the last frame, such as Trailing, are known only then.
  mirpa::GifFile file;
  EXPECT_EQ(mirpa_decoder_frame(decoder), nullptr);
  while (mirpa_decoder_next_frame(decoder) == MIRPA_READY)
    file.Frames.push_back(FrameOf(mirpa_decoder_frame(decoder)));
  EXPECT_EQ(mirpa_decoder_frame(decoder), nullptr);
  mirpa_info info;
  mirpa_decoder_info(decoder, &info);
  mirpa_error error;
  const mirpa_error_kind kind = mirpa_decoder_error(decoder, &error);
  TakeInfo(info, kind, error, file);
  mirpa_decoder_free(decoder);
  return file;
}

// The bytes pushed `piece` at a time, each frame taken as soon as it comes.
mirpa::GifFile FromFeed(const Bytes& bytes, std::size_t piece, const mirpa_options* options) {
  // Asks for a frame first and pushes bytes only when the feed has neither a frame nor an end to
  // give. Once the input is used up it closes the feed and asks again, so the loop relies on a
  // closed feed reaching MIRPA_END. A refused stream also leaves by MIRPA_END, and its reason is
  // picked up from mirpa_feed_error afterwards.
  mirpa_feed* feed = mirpa_feed_new(options);
  mirpa::GifFile file;
  std::size_t pushed = 0;
  for (;;) {
    const mirpa_status status = mirpa_feed_next_frame(feed);
    if (status == MIRPA_END) break;
    if (status == MIRPA_READY) {
      file.Frames.push_back(FrameOf(mirpa_feed_frame(feed)));
      continue;
    }
    // This test comes before the push, so an empty file is closed at once. Otherwise its piece
    // size, bytes.size() and thus 0, would push nothing for ever.
    if (pushed == bytes.size()) {
      mirpa_feed_close(feed);
      continue;
    }
    // The last push may be short: 20 bytes in pieces of 7 go in as 7, 7 and 6.
    const std::size_t n = std::min(piece, bytes.size() - pushed);
    EXPECT_EQ(mirpa_feed_push(feed, bytes.data() + pushed, n), MIRPA_OK);
    pushed += n;
  }
  mirpa_info info;
  mirpa_feed_info(feed, &info);
  mirpa_error error;
  const mirpa_error_kind kind = mirpa_feed_error(feed, &error);
  TakeInfo(info, kind, error, file);
  mirpa_feed_free(feed);
  return file;
}

// A read position over bytes it doesn't own; they must outlive the decoder reading them. The
// position only moves forward, so a second decoder needs a Memory of its own.
struct Memory {
  const Bytes* bytes;
  std::size_t at = 0;
};

// Hands out at most what is left, so `at` can't pass the end. Once everything has been given it
// returns 0, which is how a reader reports the end of its input, as opposed to MIRPA_READ_FAILED.
extern "C" size_t ReadMemory(void* user, uint8_t* into, size_t size) {
  Memory& memory = *static_cast<Memory*>(user);
  const std::size_t n = std::min(size, memory.bytes->size() - memory.at);
  std::memcpy(into, memory.bytes->data() + memory.at, n);
  memory.at += n;
  return n;
}

std::vector<std::string> TestFiles() {
  std::vector<std::string> files = giftest::CorpusFiles();
  for (const auto& [name, path] : giftest::ToolAnimations()) files.push_back(path);
  return files;
}

// ReadGif's result on the same bytes is the reference for all forms. Differences returns an empty
// string when two files agree, so a failure prints what differs.
TEST(CInterface, EveryReadingFormGivesReadGifsFile) {
  for (const std::string& path : TestFiles()) {
    SCOPED_TRACE(path);
    const Bytes bytes = testsupport::ReadFileBytes(path);
    const mirpa::GifFile expected = mirpa::ReadGif(bytes);

    mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), nullptr);
    EXPECT_EQ(testsupport::Differences(FromGif(gif), expected), "") << "read from memory";
    mirpa_gif_free(gif);
    gif = mirpa_read_file(path.c_str(), nullptr);
    EXPECT_EQ(testsupport::Differences(FromGif(gif), expected), "") << "read from the file";
    mirpa_gif_free(gif);

    EXPECT_EQ(
        testsupport::Differences(
            FromDecoder(mirpa_decoder_from_memory(bytes.data(), bytes.size(), nullptr)), expected),
        "")
        << "decoder on memory";
    EXPECT_EQ(testsupport::Differences(FromDecoder(mirpa_decoder_from_file(path.c_str(), nullptr)),
                                       expected),
              "")
        << "decoder on the file";
    Memory memory{&bytes};
    EXPECT_EQ(testsupport::Differences(
                  FromDecoder(mirpa_decoder_from_reader(ReadMemory, &memory, nullptr)), expected),
              "")
        << "decoder on a reader";
    // The first Memory stands at its end by now, so reading again takes a new one.
    Memory again{&bytes};
    mirpa_decoder* decoder = mirpa_decoder_from_reader(ReadMemory, &again, nullptr);
    // The file read whole is an object apart from its decoder, and each has its own free call.
    gif = mirpa_decoder_read_all(decoder);
    EXPECT_EQ(testsupport::Differences(FromGif(gif), expected), "") << "a reader read whole";
    mirpa_gif_free(gif);
    mirpa_decoder_free(decoder);

    // Pieces of 1 put a boundary between every two bytes, pieces of 7 cut records at shifting
    // places, and the full size is a single push.
    for (std::size_t piece : {std::size_t{1}, std::size_t{7}, bytes.size()})
      EXPECT_EQ(testsupport::Differences(FromFeed(bytes, piece, nullptr), expected), "")
          << "feed in pieces of " << piece;
  }
}

// ComposeAll gives the expected canvases. They are compared with a composer drawn frame by frame,
// then with both ways of composing a file in one call.
TEST(CInterface, CanvasesAreComposersAndComposeGifs) {
  for (const std::string& path : TestFiles()) {
    SCOPED_TRACE(path);
    const Bytes bytes = testsupport::ReadFileBytes(path);
    const mirpa::GifFile file = mirpa::ReadGif(bytes);
    const auto expected = mirpa::ComposeAll(file);
    // Four bytes per pixel, so a 24 by 16 screen takes 1536 bytes. Starting from size_t keeps the
    // whole product in that type.
    const std::size_t canvasBytes = std::size_t{file.Screen.Width} * file.Screen.Height * 4;

    mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), nullptr);
    mirpa_info info;
    mirpa_gif_info(gif, &info);
    mirpa_composer* composer = mirpa_composer_new(&info.screen);
    // Has to stop the test on a mismatch, since the loop below asks for as many frames as were
    // expected.
    ASSERT_EQ(mirpa_gif_frame_count(gif), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
      mirpa_error error;
      // One composer serves the whole file, and the frames must go in file order, because a canvas
      // builds on what earlier frames left. Each canvas is compared before the next draw.
      const std::uint8_t* canvas = mirpa_composer_draw(composer, mirpa_gif_frame(gif, f), &error);
      EXPECT_EQ(error.kind, MIRPA_OK);
      EXPECT_EQ(Bytes(canvas, canvas + canvasBytes), expected[f]) << "frame " << f;
    }
    mirpa_composer_free(composer);
    mirpa_gif_free(gif);

    Memory memory{&bytes};
    mirpa_decoder* decoder = mirpa_decoder_from_reader(ReadMemory, &memory, nullptr);
    for (mirpa_composed* composed : {mirpa_compose_memory(bytes.data(), bytes.size(), nullptr),
                                     mirpa_compose_decoder(decoder)}) {
      ASSERT_EQ(mirpa_composed_frames(composed), expected.size());
      for (std::size_t f = 0; f < expected.size(); ++f) {
        const std::uint8_t* canvas = mirpa_composed_canvas(composed, f);
        EXPECT_EQ(Bytes(canvas, canvas + canvasBytes), expected[f]) << "frame " << f;
        // A frame without a control record counts as delay 0.
        EXPECT_EQ(mirpa_composed_delay(composed, f),
                  file.Frames[f].Control ? file.Frames[f].Control->Delay : 0);
      }
      EXPECT_EQ(mirpa_composed_canvas(composed, expected.size()), nullptr);
      mirpa_screen screen;
      mirpa_composed_screen(composed, &screen);
      EXPECT_EQ(Map(screen.global_map, screen.global_colors), file.Screen.GlobalMap);
      // Starts at 0 so that the comparison with value_or(0) also holds for a file without a loop
      // count. The return value tells that case from a stored count of 0.
      std::uint16_t loop = 0;
      EXPECT_EQ(mirpa_composed_loop_count(composed, &loop) == 1, file.LoopCount.has_value());
      EXPECT_EQ(loop, file.LoopCount.value_or(0));
      mirpa_error error;
      EXPECT_EQ(mirpa_composed_error(composed, &error),
                static_cast<mirpa_error_kind>(file.Error.Kind));
      EXPECT_EQ(error.offset, file.Error.Offset);
      mirpa_composed_free(composed);
    }
    mirpa_decoder_free(decoder);
  }
}

// Follows a feed whose last byte is held back: running out of bytes is a state to wait in, not an
// error, and asking again after the next push carries on from there.
TEST(CInterface, AFeedWaitsForTheBytesOfItsNextRecord) {
  const Bytes two = giftest::TwoFrames();
  mirpa_feed* feed = mirpa_feed_new(nullptr);
  EXPECT_EQ(mirpa_feed_open(feed), MIRPA_NEED_MORE);
  ASSERT_EQ(mirpa_feed_push(feed, two.data(), two.size() - 1), MIRPA_OK);  // all but the trailer
  EXPECT_EQ(mirpa_feed_open(feed), MIRPA_READY);
  EXPECT_EQ(mirpa_feed_next_frame(feed), MIRPA_READY);
  EXPECT_EQ(mirpa_feed_next_frame(feed), MIRPA_READY);
  EXPECT_EQ(mirpa_feed_next_frame(feed), MIRPA_NEED_MORE);
  EXPECT_NE(mirpa_feed_frame(feed), nullptr) << "the last frame given stays";
  // The offset counts bytes the feed has consumed, while held counts those pushed but not yet
  // consumed. Here everything pushed has been used.
  EXPECT_EQ(mirpa_feed_offset(feed), two.size() - 1);
  EXPECT_EQ(mirpa_feed_held(feed), 0u);
  ASSERT_EQ(mirpa_feed_push(feed, &two.back(), 1), MIRPA_OK);
  // Pushing by itself consumes nothing: the trailer waits as one held byte until
  // mirpa_feed_next_frame reads it, which then moves the offset to the full size.
  EXPECT_EQ(mirpa_feed_held(feed), 1u);
  EXPECT_EQ(mirpa_feed_next_frame(feed), MIRPA_END);
  EXPECT_EQ(mirpa_feed_error(feed, nullptr), MIRPA_OK);
  EXPECT_EQ(mirpa_feed_offset(feed), two.size());
  // At MIRPA_END the current frame is gone, whereas under MIRPA_NEED_MORE it stayed available.
  EXPECT_EQ(mirpa_feed_frame(feed), nullptr);
  mirpa_feed_free(feed);
}

// Each case is first read through ReadGif with matching options, whose error is the reference, and
// the asserted kind makes sure the case provokes the refusal it is named for. The C reader and a
// feed in pieces of 5 must then report the same.
TEST(CInterface, RefusedStreamsGiveTheirKindAndOffset) {
  const Bytes two = giftest::TwoFrames();
  const Bytes cut(two.begin(), two.begin() + two.size() / 2);
  // Apart from the signature this is a well-formed file: a 1 by 1 screen, no colour map, and the
  // trailer. The version digits are thus the one reason to refuse it.
  const Bytes notGif = {'G', 'I', 'F', '8', '8', 'a', 1, 0, 1, 0, 0, 0, 0, ';'};
  mirpa_options tight;
  mirpa_default_options(&tight);
  tight.limits.frame_pixels = 100;  // the first frame has 108
  mirpa_options only87;
  mirpa_default_options(&only87);
  only87.accept_gif89a = 0;
  const Bytes gif89 = giftest::ToolAnimations().empty()
                          ? Bytes{}
                          : testsupport::ReadFileBytes(giftest::ToolAnimations()[0].second);
  struct Case {
    const char* name;
    const Bytes* bytes;
    const mirpa_options* options;
    mirpa_error_kind kind;
  } cases[] = {
      {"not a GIF", &notGif, nullptr, MIRPA_NOT_A_GIF},
      {"cut", &cut, nullptr, MIRPA_TRUNCATED},
      {"a frame past the limit", &two, &tight, MIRPA_LIMIT_EXCEEDED},
      {"GIF89a not accepted", &gif89, &only87, MIRPA_NOT_A_GIF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mirpa::ReadOptions options;
    // The C++ options are matched to the C ones by address. A new case with options of its own
    // needs its own line here, or the reference is read with the defaults.
    if (c.options == &tight) options.Budget.FramePixels = 100;
    if (c.options == &only87) options.Versions = mirpa::SignatureVersions::Gif87aOnly();
    const mirpa::GifFile expected = mirpa::ReadGif(*c.bytes, options);
    ASSERT_EQ(static_cast<mirpa_error_kind>(expected.Error.Kind), c.kind);
    mirpa_gif* gif = mirpa_read_memory(c.bytes->data(), c.bytes->size(), c.options);
    mirpa_error error;
    EXPECT_EQ(mirpa_gif_error(gif, &error), c.kind);
    EXPECT_EQ(error.offset, expected.Error.Offset);
    EXPECT_EQ(error.message, expected.Error.Message);
    EXPECT_STRNE(mirpa_error_kind_name(c.kind), "unknown");
    mirpa_gif_free(gif);
    EXPECT_EQ(testsupport::Differences(FromFeed(*c.bytes, 5, c.options), expected), "");
  }
}

// Two kinds of failure are kept apart. A source that can't be read still yields an object, which
// carries the error and must be freed; arguments that make no sense yield NULL or
// MIRPA_BAD_ARGUMENT.
TEST(CInterface, UnreadableSourcesAndBadArguments) {
  mirpa_decoder* missing = mirpa_decoder_from_file("/nonexistent/file.gif", nullptr);
  EXPECT_EQ(mirpa_decoder_open(missing), MIRPA_END);
  EXPECT_EQ(mirpa_decoder_error(missing, nullptr), MIRPA_UNREADABLE);
  mirpa_decoder_free(missing);
  mirpa_gif* gif = mirpa_read_file("/nonexistent/file.gif", nullptr);
  EXPECT_EQ(mirpa_gif_error(gif, nullptr), MIRPA_UNREADABLE);
  EXPECT_EQ(mirpa_gif_frame_count(gif), 0u);
  mirpa_gif_free(gif);

  mirpa_error error;
  const Bytes two = giftest::TwoFrames();
  Memory memory{&two};
  mirpa_decoder* decoder = mirpa_decoder_from_reader(ReadMemory, &memory, nullptr);
  // Opening has already taken the header from the reader, so the calls that need a decoder from
  // its start must refuse it below. They don't take it over: the test still frees it.
  ASSERT_EQ(mirpa_decoder_open(decoder), MIRPA_READY);
  EXPECT_EQ(mirpa_decoder_read_all(decoder), nullptr) << "a decoder already opened";
  EXPECT_EQ(mirpa_compose_decoder(decoder), nullptr);
  mirpa_decoder_free(decoder);

  EXPECT_EQ(mirpa_read_memory(nullptr, 10, nullptr), nullptr);
  EXPECT_EQ(mirpa_decoder_from_reader(nullptr, nullptr, nullptr), nullptr);
  // With no object to hold an error, the call fills in the caller's struct itself.
  EXPECT_EQ(mirpa_gif_error(nullptr, &error), MIRPA_BAD_ARGUMENT);
  EXPECT_STREQ(error.message, "no object given");
  EXPECT_EQ(mirpa_composer_draw(nullptr, nullptr, &error), nullptr);
  EXPECT_EQ(error.kind, MIRPA_BAD_ARGUMENT);
  // Every free call accepts NULL, as free() does, so clean-up code needs no test of its own.
  mirpa_gif_free(nullptr);
  mirpa_decoder_free(nullptr);
  mirpa_feed_free(nullptr);
  mirpa_composer_free(nullptr);
  mirpa_composed_free(nullptr);
  tolve_writer_free(nullptr);
}

TEST(CInterface, AReaderThatFailsEndsTheDecodeUnreadable) {
  // A header and a frame whose raster the reader fails inside.
  const Bytes two = giftest::TwoFrames();
  // Makes sure that stopping at 40 bytes leaves data unread and that the copy below stays within
  // the file.
  ASSERT_GT(two.size(), 60u);
  struct Failing {
    const Bytes* bytes;
    std::size_t at = 0;
  } failing{&two};
  // The lambda captures nothing, so it converts to a plain function pointer; its state travels
  // through `user`.
  auto read = [](void* user, uint8_t* into, size_t size) -> size_t {
    auto& f = *static_cast<Failing*>(user);
    // MIRPA_READ_FAILED says the source broke, while a return of 0 would say it ended. That is why
    // MIRPA_UNREADABLE is expected here and not MIRPA_TRUNCATED.
    if (f.at >= 40) return MIRPA_READ_FAILED;
    const std::size_t n = std::min<std::size_t>(size, 40 - f.at);
    std::memcpy(into, f.bytes->data() + f.at, n);
    f.at += n;
    return n;
  };
  mirpa_decoder* decoder = mirpa_decoder_from_reader(read, &failing, nullptr);
  while (mirpa_decoder_next_frame(decoder) == MIRPA_READY) {
  }
  mirpa_error error;
  EXPECT_EQ(mirpa_decoder_error(decoder, &error), MIRPA_UNREADABLE);
  // The offset is the number of bytes delivered before the failure. A first request for 64 bytes,
  // say, gets 40, and the next call fails.
  EXPECT_EQ(error.offset, 40u);
  mirpa_decoder_free(decoder);
}

// A frame that doesn't fit its own size is reported through the error kind while the canvas is
// still returned, so a caller can't take a non-null canvas as success.
TEST(CInterface, ComposerRefusesAFrameNotItsSize) {
  const Bytes two = giftest::TwoFrames();
  mirpa_gif* gif = mirpa_read_memory(two.data(), two.size(), nullptr);
  mirpa_info info;
  mirpa_gif_info(gif, &info);
  mirpa_composer* composer = mirpa_composer_new(&info.screen);
  // A frame made by hand in C++ whose indices are short, seen through the handle.
  mirpa::Frame shortFrame = mirpa::ReadGif(two).Frames[0];
  // Leaves 107 indices for a frame of 108 pixels.
  shortFrame.Indices.pop_back();
  mirpa_error error;
  // The cast works because a mirpa_frame handle is a pointer to a mirpa::Frame underneath; a
  // change to that representation breaks this test.
  const std::uint8_t* canvas =
      mirpa_composer_draw(composer, reinterpret_cast<const mirpa_frame*>(&shortFrame), &error);
  ASSERT_NE(canvas, nullptr);
  EXPECT_EQ(error.kind, MIRPA_BAD_FRAME);
  EXPECT_NE(std::string(error.message), "");
  EXPECT_EQ(canvas[3], 0) << "nothing drawn";
  mirpa_composer_free(composer);
  mirpa_gif_free(gif);
}

TEST(CInterface, OptionsCarryTheLimitsAndThreads) {
  mirpa_options options;
  mirpa_default_options(&options);
  // The C defaults are checked against a default-made ReadOptions, so the two sets can't drift
  // apart in the fields compared.
  const mirpa::ReadOptions defaults;
  EXPECT_EQ(options.limits.frame_pixels, defaults.Budget.FramePixels);
  EXPECT_EQ(options.limits.extensions, defaults.Budget.Extensions);
  EXPECT_TRUE(options.accept_gif87a && options.accept_gif89a);
  EXPECT_EQ(options.threads, 0u);
  // Any thread count gives the same file.
  const Bytes bytes = testsupport::ReadFileBytes(giftest::ToolAnimations()[1].second);
  for (unsigned threads : {1u, 3u}) {
    options.threads = threads;
    mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), &options);
    EXPECT_EQ(testsupport::Differences(FromGif(gif), mirpa::ReadGif(bytes)), "");
    mirpa_gif_free(gif);
  }
  options.threads = 0;
  // One frame is allowed, so the second one hits the limit, and the frame read before it is kept.
  options.limits.frames = 1;
  mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), &options);
  EXPECT_EQ(mirpa_gif_error(gif, nullptr), MIRPA_LIMIT_EXCEEDED);
  EXPECT_EQ(mirpa_gif_frame_count(gif), 1u);
  mirpa_gif_free(gif);

  // A decoder's options bound the canvases composed from it.
  mirpa_default_options(&options);
  // This comes to 768 pixels. The options had to go back to their defaults first: with the limit
  // of one frame still set, the same error kind would come from that limit instead.
  options.limits.total_pixels = 24 * 16 * 2;  // the frames read, not their canvases
  mirpa_decoder* decoder = mirpa_decoder_from_memory(bytes.data(), bytes.size(), &options);
  mirpa_composed* composed = mirpa_compose_decoder(decoder);
  EXPECT_EQ(mirpa_composed_error(composed, nullptr), MIRPA_LIMIT_EXCEEDED);
  EXPECT_EQ(mirpa_composed_frames(composed), 0u);
  mirpa_composed_free(composed);
  mirpa_decoder_free(decoder);
}

// The macros are fixed when this test is compiled and the functions answer from the library, so a
// header that doesn't belong to the library shows here.
TEST(CInterface, VersionMacrosAreTheLibrarys) {
  EXPECT_STREQ(mirpa_version(), MIRPA_VERSION_STRING);
  EXPECT_EQ(mirpa_c_interface(), MIRPA_C_INTERFACE);
  EXPECT_EQ(std::to_string(MIRPA_VERSION_MAJOR) + "." + std::to_string(MIRPA_VERSION_MINOR),
            MIRPA_VERSION_STRING);
}

// ---- The writer

TEST(CWriter, FramesWrittenReadBackAsGifWritersBytes) {
  // The same four colours appear as a Palette in the C++ half below; the two must be changed
  // together.
  const std::uint8_t map[] = {0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255};
  const std::uint8_t local[] = {9, 9, 9, 200, 100, 50};
  std::vector<std::uint8_t> first(6 * 4), second(3 * 2, 1);
  // Uses all four indices of the map: the first row is 0 1 2 3 0 1 and the second 2 3 0 1 2 3.
  for (std::size_t i = 0; i < first.size(); ++i) first[i] = i % 4;

  tolve_writer* writer = tolve_writer_new();
  // Filled by position: the aspect ratio stands before the map here, but after it in
  // mirpa::LogicalScreen.
  const mirpa_screen screen{6, 4, 0, 8, 0, map, 4};
  // The last argument is the loop count. 0 is a real count and gets written; a negative number
  // means none.
  ASSERT_EQ(tolve_writer_begin(writer, &screen, TOLVE_AUTO, 0), MIRPA_OK);
  EXPECT_EQ(tolve_writer_comment(writer, "made in C", 9), MIRPA_OK);
  tolve_frame frame;
  tolve_default_frame(&frame);
  frame.width = 6, frame.height = 4, frame.indices = first.data();
  frame.has_control = 1, frame.delay = 7, frame.disposal = 2, frame.transparent = 3;
  EXPECT_EQ(tolve_writer_add(writer, &frame, nullptr), MIRPA_OK);
  // Clears the first frame's control fields, which would otherwise be written with the second
  // frame too.
  tolve_default_frame(&frame);
  frame.left = 2, frame.top = 1, frame.width = 3, frame.height = 2, frame.interlaced = 1;
  frame.indices = second.data(), frame.local_map = local, frame.local_colors = 2;
  EXPECT_EQ(tolve_writer_add(writer, &frame, nullptr), MIRPA_OK);
  // Sub-blocks in their stored form: a length of 3, three bytes, and the zero length that ends
  // them.
  const std::uint8_t app[] = {3, 'a', 'b', 'c', 0};
  const mirpa_extension block{0xFF, app, sizeof app};
  EXPECT_EQ(tolve_writer_block(writer, &block, nullptr), MIRPA_OK);
  EXPECT_EQ(tolve_writer_finish(writer), MIRPA_OK);
  std::size_t size = 0;
  // The bytes belong to the writer, so they are compared before it is freed.
  const std::uint8_t* bytes = tolve_writer_bytes(writer, &size);

  // GifWriter appends to this vector. It must get the same calls in the same order as the C writer
  // above for the bytes to match.
  Bytes expected;
  tolve::GifWriter made(expected);
  mirpa::LogicalScreen s{6, 4, 0, 8, {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {0, 0, 255}}, 0};
  made.Begin(s, tolve::GifVersion::Auto, 0);
  made.Comment("made in C");
  mirpa::Frame a;
  a.Width = 6, a.Height = 4, a.Indices = first;
  a.Control = mirpa::FrameControl{7, 2, false, 3};
  made.Add(a);
  mirpa::Frame b;
  b.Left = 2, b.Top = 1, b.Width = 3, b.Height = 2, b.Interlaced = true, b.Indices = second;
  b.LocalMap = {{9, 9, 9}, {200, 100, 50}};
  made.Add(b);
  made.Block({0xFF, {3, 'a', 'b', 'c', 0}});
  made.Finish();
  EXPECT_EQ(Bytes(bytes, bytes + size), expected);
  // Equal bytes alone would also pass if both writers made the same broken file, so the result is
  // read back as well.
  EXPECT_EQ(mirpa::ReadGif(expected).Error.Kind, mirpa::ErrorKind::None);
  tolve_writer_free(writer);
}

// Refused calls must leave the writer usable: it is begun after a refused add, finished after
// refused frames and a refused block, and the output is checked at the end.
TEST(CWriter, RefusesWhatGifWriterRefusesAndCallsOutOfOrder) {
  const std::uint8_t map[] = {0, 0, 0, 255, 255, 255};
  const mirpa_screen screen{2, 2, 0, 1, 0, map, 2};
  const std::uint8_t pixels[4] = {0, 1, 1, 0};
  tolve_writer* writer = tolve_writer_new();
  tolve_error error;
  tolve_frame frame;
  tolve_default_frame(&frame);
  frame.width = 2, frame.height = 2, frame.indices = pixels;
  EXPECT_EQ(tolve_writer_add(writer, &frame, &error), MIRPA_BAD_ARGUMENT) << "before begin";
  ASSERT_EQ(tolve_writer_begin(writer, &screen, TOLVE_GIF87A, -1), MIRPA_OK);
  EXPECT_EQ(tolve_writer_begin(writer, &screen, TOLVE_GIF87A, -1), MIRPA_BAD_ARGUMENT);

  // 300 colours of three bytes each, more than the 256 a GIF colour map can have. The memory is
  // really there, so it is the frame's content that is refused.
  std::vector<std::uint8_t> big(3 * 300);
  frame.local_map = big.data(), frame.local_colors = 300;
  EXPECT_EQ(tolve_writer_add(writer, &frame, &error), MIRPA_BAD_FRAME);
  EXPECT_EQ(error.kind, MIRPA_BAD_FRAME);
  EXPECT_NE(std::string(error.message), "");
  EXPECT_EQ(error.frame, 0u);
  // With the map put right, the missing pixel pointer is what remains. It is an argument error
  // rather than a bad frame.
  frame.local_map = nullptr, frame.local_colors = 0, frame.indices = nullptr;
  EXPECT_EQ(tolve_writer_add(writer, &frame, &error), MIRPA_BAD_ARGUMENT);
  // The length byte announces 5 bytes but two follow, and no zero length ends the data.
  const std::uint8_t cut[] = {5, 1, 2};
  const mirpa_extension block{0xFE + 1, cut, sizeof cut};
  EXPECT_EQ(tolve_writer_block(writer, &block, &error), MIRPA_BAD_BLOCK);
  std::size_t before = 0;
  tolve_writer_bytes(writer, &before);
  EXPECT_EQ(tolve_writer_finish(writer), MIRPA_OK);
  EXPECT_EQ(tolve_writer_finish(writer), MIRPA_BAD_ARGUMENT) << "finished once";
  std::size_t size = 0;
  const std::uint8_t* bytes = tolve_writer_bytes(writer, &size);
  // Finishing adds one byte, the trailer.
  EXPECT_EQ(size, before + 1);
  EXPECT_EQ(bytes[size - 1], ';');
  EXPECT_EQ(std::memcmp(bytes, "GIF87a", 6), 0);
  tolve_writer_free(writer);
}

// Three ways of writing are compared with their C++ twins: the whole file, the whole file made
// smaller, and frame by frame. Bytes and error are both compared, so a file the writer refuses
// must be refused alike.
TEST(CWriter, ReadFilesWriteBackAsWriteGifWritesThem) {
  for (const std::string& path : TestFiles()) {
    SCOPED_TRACE(path);
    const Bytes bytes = testsupport::ReadFileBytes(path);
    const mirpa::GifFile file = mirpa::ReadGif(bytes);
    const tolve::WriteResult expected = tolve::WriteGif(file);
    mirpa_gif* gif = mirpa_read_memory(bytes.data(), bytes.size(), nullptr);
    tolve_error error;
    tolve_writer* whole = tolve_write_gif(gif, TOLVE_AUTO, &error);
    std::size_t size = 0;
    const std::uint8_t* written = tolve_writer_bytes(whole, &size);
    EXPECT_EQ(Bytes(written, written + size), expected.Bytes);
    EXPECT_EQ(error.kind, static_cast<mirpa_error_kind>(expected.Error.Kind));
    EXPECT_EQ(error.message, expected.Error.Message);
    EXPECT_EQ(error.frame, expected.Error.Frame);
    tolve_writer_free(whole);
    const tolve::WriteResult smaller = tolve::WriteGif(file, tolve::WriteOptions{.Optimize = true});
    whole = tolve_write_gif_smaller(gif, TOLVE_AUTO, &error);
    written = tolve_writer_bytes(whole, &size);
    EXPECT_EQ(Bytes(written, written + size), smaller.Bytes);
    EXPECT_EQ(error.kind, static_cast<mirpa_error_kind>(smaller.Error.Kind));
    tolve_writer_free(whole);

    // Frame by frame, each read frame as it is: GifWriter's bytes for the same calls.
    Bytes byFrames;
    tolve::GifWriter made(byFrames);
    made.Begin(file.Screen, tolve::GifVersion::Gif89a, file.LoopCount);
    mirpa_info info;
    mirpa_gif_info(gif, &info);
    tolve_writer* writer = tolve_writer_new();
    // The version is forced to GIF89a on both sides. Since 0 is a valid loop count, a file without
    // one is passed as -1.
    tolve_writer_begin(writer, &info.screen, TOLVE_GIF89A,
                       info.has_loop_count ? long{info.loop_count} : -1);
    for (std::size_t f = 0; f < file.Frames.size(); ++f) {
      // A frame that is refused doesn't end the loop. Both writers must refuse it with the same
      // kind and go on, so the final bytes also show that they skipped the same frames.
      const tolve::Added added = made.Add(file.Frames[f]);
      EXPECT_EQ(tolve_writer_add_read(writer, mirpa_gif_frame(gif, f), &error),
                static_cast<mirpa_error_kind>(added.Error.Kind));
    }
    made.Finish();
    tolve_writer_finish(writer);
    written = tolve_writer_bytes(writer, &size);
    EXPECT_EQ(Bytes(written, written + size), byFrames);
    tolve_writer_free(writer);
    mirpa_gif_free(gif);
  }
}

}  // namespace
