// MIRPA's C interface (gif/c/mirpa.h) over the whole-file reader, the feed
// and the composer: each handle holds the C++ object, each call translates
// its arguments and results and catches what the C++ side may throw.
#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "gif/c/c_objects.h"

// Unwraps an opaque handle into the C++ object behind it, turns the C arguments into their C++
// forms, runs the reading or composing inside Guarded, and turns the outcome into a status, a
// pointer or an error kind. An exception from work on a decoder or a feed lands in that handle's
// Own error, which Report puts ahead of the C++ object's error and which makes later open,
// next-frame and push calls stop early. Constructors have no handle to keep an error in, so they
// return null. Info and frame calls lend pointers into the handle's objects instead of copying, so
// those objects must outlive the pointers.
struct mirpa_feed {
  explicit mirpa_feed(mirpa::GifFeed feed) : Feed(std::move(feed)) {}
  mirpa::GifFeed Feed;
  mirpa::Frame Frame;
  // Says whether Frame holds something to lend: mirpa_feed_frame gives null while it is false,
  // though Frame itself exists from the start.
  bool HasFrame = false;
  CError Own;
};

struct mirpa_composer {
  mirpa::Composer Composer;
  // Keeps the text of the last draw's error alive, since mirpa_error carries only a pointer and
  // the error itself is a local of mirpa_composer_draw.
  std::string Message;
};

struct mirpa_composed {
  mirpa::ComposedGif Composed;
};

namespace mirpa::c {
namespace {

// Report and mirpa_composer_draw cast the kinds by number, so the two enums must agree. A kind
// inserted before BadFrame would move it off 7 and stop the build here.
static_assert(static_cast<int>(ErrorKind::BadFrame) == MIRPA_BAD_FRAME,
              "the C kinds follow mirpa::ErrorKind");

using Blocks = std::vector<Extension>;
using Texts = std::vector<std::string>;

// The handle is the vector's own address under another type, so nothing is allocated or freed for
// it. The list calls below must cast back to exactly this type.
const mirpa_extensions* Handle(const Blocks& blocks) {
  return reinterpret_cast<const mirpa_extensions*>(&blocks);
}
const mirpa_comments* Handle(const Texts& texts) {
  return reinterpret_cast<const mirpa_comments*>(&texts);
}

// Lends the palette as flat bytes, colour i at byte 3 * i, which holds only while Color is 3
// bytes. The empty case is tested because data() alone need not be null for an empty map.
const std::uint8_t* MapBytes(const Palette& map) {
  static_assert(sizeof(Color) == 3, "a palette is 3 bytes a colour");
  return map.empty() ? nullptr : reinterpret_cast<const std::uint8_t*>(map.data());
}

mirpa_screen ScreenOf(const LogicalScreen& screen) {
  // Filled by position, so the order must follow mirpa_screen's fields. The numbers are copied but
  // the map is borrowed from the screen passed in.
  return {screen.Width,           screen.Height,      screen.Background,
          screen.ColorBits,       screen.AspectRatio, MapBytes(screen.GlobalMap),
          screen.GlobalMap.size()};
}

// The reverse of ScreenOf, but with the map copied colour by colour, so the result does not depend
// on the caller's memory.
LogicalScreen FromC(const mirpa_screen& screen) {
  LogicalScreen made;
  made.Width = screen.width;
  made.Height = screen.height;
  made.Background = screen.background;
  made.ColorBits = screen.color_bits;
  made.AspectRatio = screen.aspect_ratio;
  // A null map counts as no colours whatever global_colors says, and a count of 300 is cut to 256,
  // the most a GIF colour table can hold.
  const std::size_t colors =
      screen.global_map ? std::min<std::size_t>(screen.global_colors, 256) : 0;
  for (std::size_t i = 0; i < colors; ++i)
    made.GlobalMap.push_back(
        {screen.global_map[3 * i], screen.global_map[3 * i + 1], screen.global_map[3 * i + 2]});
  return made;
}

// What a decoder, a feed and a whole read have in common.
template <typename Source>
void FillInfo(const Source& source, mirpa_info* info) {
  if (!info) return;
  *info = {};
  // The map, signature, comments and trailing blocks are lent by address, so these accessors must
  // return references into the source. One returning a copy would leave info pointing at a
  // destroyed temporary.
  info->screen = ScreenOf(source.Screen());
  info->signature = source.Signature().c_str();
  info->signature_size = source.Signature().size();
  info->has_loop_count = source.LoopCount().has_value();
  // 0 stands both for looping forever and for no count at all, so has_loop_count has to be read
  // first.
  info->loop_count = source.LoopCount().value_or(0);
  info->comments = Handle(source.Comments());
  info->trailing = Handle(source.Trailing());
  info->frames_read = source.FramesRead();
}

// GifFile read through the accessors a decoder has.
struct FileView {
  // Only a reference, so a temporary view is enough for FillInfo: the pointers it lends lead into
  // the GifFile, not into the view.
  const GifFile& File;
  const LogicalScreen& Screen() const { return File.Screen; }
  const std::string& Signature() const { return File.Signature; }
  const Texts& Comments() const { return File.Comments; }
  std::optional<std::uint16_t> LoopCount() const { return File.LoopCount; }
  const Blocks& Trailing() const { return File.Trailing; }
  std::size_t FramesRead() const { return File.Frames.size(); }
};

// Passed to Report for results that keep no error of their own: its kind is MIRPA_OK, so the
// decoder's error shows through.
const CError NoError;

// A decoder handle on what make(options) opens.
template <typename Make>
mirpa_decoder* Made(const mirpa_options* given, Make make) {
  // Converting the options, make and new all run inside the guard, so a throw from any of them
  // becomes null. There is no handle yet to hold the error, hence the null first argument.
  return Guarded<mirpa_decoder*>(nullptr, nullptr, [&] {
    const ReadOptions options = ToReadOptions(given);
    // The budget is stored beside the decoder because mirpa_compose_decoder needs it later, when
    // the options are gone.
    return new mirpa_decoder(make(options), options.Budget);
  });
}

mirpa_status StatusOf(FeedStatus status) {
  switch (status) {
    case FeedStatus::Ready:
      return MIRPA_READY;
    case FeedStatus::NeedMore:
      return MIRPA_NEED_MORE;
    default:
      return MIRPA_END;
  }
}

template <typename Compose>
mirpa_composed* MadeComposed(CError* own, Compose compose) {
  return Guarded<mirpa_composed*>(own, nullptr, [&] { return new mirpa_composed{compose()}; });
}
// Static, because Report hands out a pointer to its message that must stay good after the call
// returns.
const CError NoObject{MIRPA_BAD_ARGUMENT, "no object given", 0};

}  // namespace

ReadOptions ToReadOptions(const mirpa_options* options) {
  ReadOptions made;
  if (!options) return made;
  const mirpa_limits& limits = options->limits;
  // Filled by position: the order must follow the fields of mirpa::Limits, not just those of
  // mirpa_limits.
  made.Budget = {limits.frame_pixels,  limits.total_pixels, limits.frames,
                 limits.comment_bytes, limits.comments,     limits.extension_bytes,
                 limits.extensions};
  made.Versions = {options->accept_gif87a != 0, options->accept_gif89a != 0};
  made.Threads = options->threads;
  return made;
}

// The message in *out points into `error` or `own`, whichever was chosen, so that one must outlive
// the caller's use of it.
mirpa_error_kind Report(const DecodeError& error, const CError& own, mirpa_error* out) {
  mirpa_error made{static_cast<mirpa_error_kind>(error.Kind), error.Message.c_str(), error.Offset};
  if (own.Kind != MIRPA_OK) made = {own.Kind, own.Message.c_str(), own.Offset};
  if (out) *out = made;
  return made.kind;
}

CError Caught(std::exception_ptr caught) {
  CError made;
  // Set before the type is known, so every exception reports this kind and only the message
  // differs: a std::length_error gives MIRPA_OUT_OF_MEMORY with its own what() text.
  made.Kind = MIRPA_OUT_OF_MEMORY;
  try {
    std::rethrow_exception(caught);
  } catch (const std::bad_alloc&) {
    made.Message = "out of memory";  // short enough to need no allocation
  } catch (const std::exception& other) {
    // Copying what() may itself allocate and throw. Guarded is noexcept, so an exception leaving
    // this function would end the process; the short text is used instead.
    try {
      made.Message = other.what();
    } catch (...) {
      made.Message = "out of memory";
    }
  } catch (...) {
    made.Message = "out of memory";
  }
  return made;
}

}  // namespace mirpa::c

using namespace mirpa::c;

extern "C" {

const char* mirpa_version(void) {
  return MIRPA_VERSION_STRING;
}
int mirpa_c_interface(void) {
  return MIRPA_C_INTERFACE;
}

// The two kinds that exist only in C are named here, since mirpa::ErrorKind has no values for
// them.
const char* mirpa_error_kind_name(mirpa_error_kind kind) {
  switch (kind) {
    case MIRPA_OUT_OF_MEMORY:
      return "out of memory";
    case MIRPA_BAD_ARGUMENT:
      return "bad argument";
    default:
      // The C++ names are literals, NUL-terminated.
      return mirpa::ErrorKindName(static_cast<mirpa::ErrorKind>(kind)).data();
  }
}

void mirpa_default_options(mirpa_options* options) {
  if (!options) return;
  // Taken from a default-constructed ReadOptions, the same source ToReadOptions uses for NULL, so
  // the two ways to ask for defaults cannot drift apart.
  const mirpa::ReadOptions defaults;
  const mirpa::Limits& limits = defaults.Budget;
  *options = {{limits.FramePixels, limits.TotalPixels, limits.Frames, limits.CommentBytes,
               limits.Comments, limits.ExtensionBytes, limits.Extensions},
              defaults.Versions.Gif87a,
              defaults.Versions.Gif89a,
              defaults.Threads};
}

size_t mirpa_extensions_count(const mirpa_extensions* list) {
  return list ? reinterpret_cast<const Blocks*>(list)->size() : 0;
}

int mirpa_extensions_get(const mirpa_extensions* list, size_t k, mirpa_extension* block) {
  if (!list || !block || k >= mirpa_extensions_count(list)) return 0;
  const mirpa::Extension& kept = (*reinterpret_cast<const Blocks*>(list))[k];
  *block = {kept.Label, kept.SubBlocks.data(), kept.SubBlocks.size()};
  return 1;
}

size_t mirpa_comments_count(const mirpa_comments* list) {
  return list ? reinterpret_cast<const Texts*>(list)->size() : 0;
}

const char* mirpa_comments_get(const mirpa_comments* list, size_t k, size_t* size) {
  if (!list || k >= mirpa_comments_count(list)) return nullptr;
  const std::string& text = (*reinterpret_cast<const Texts*>(list))[k];
  // The size matters for text with NULs inside: for the three bytes "a", NUL, "b" it is 3, where
  // strlen would give 1.
  if (size) *size = text.size();
  return text.c_str();
}

void mirpa_frame_get(const mirpa_frame* handle, mirpa_frame_info* info) {
  if (!handle || !info) return;
  const mirpa::Frame& frame = Of(handle);
  // Without a control block the fields come from a default FrameControl, so has_control tells
  // whether they were read. A transparent index of 0 is valid, which is why none is given as -1.
  const mirpa::FrameControl control = frame.Control.value_or(mirpa::FrameControl{});
  *info = {frame.Left,
           frame.Top,
           frame.Width,
           frame.Height,
           frame.Interlaced,
           frame.MinCodeSize,
           frame.Indices.data(),
           frame.Indices.size(),
           MapBytes(frame.LocalMap),
           frame.LocalMap.size(),
           frame.Control.has_value(),
           control.Delay,
           control.Disposal,
           control.UserInput,
           control.Transparent ? int{*control.Transparent} : -1,
           Handle(frame.Extensions),
           frame.Decoded,
           frame.Cut,
           frame.Offset};
}

// ---- A whole stream at once

mirpa_gif* mirpa_read_memory(const uint8_t* bytes, size_t size, const mirpa_options* options) {
  // Null with size 0 goes on as an empty stream; only null with a length is refused.
  if (!bytes && size > 0) return nullptr;
  return Guarded<mirpa_gif*>(nullptr, nullptr, [&] {
    return new mirpa_gif{mirpa::ReadGif({bytes, size}, ToReadOptions(options))};
  });
}

mirpa_gif* mirpa_read_file(const char* path, const mirpa_options* options) {
  if (!path) return nullptr;
  return Guarded<mirpa_gif*>(nullptr, nullptr, [&] {
    return new mirpa_gif{mirpa::ReadGifFile(path, ToReadOptions(options))};
  });
}

void mirpa_gif_free(mirpa_gif* gif) {
  delete gif;
}

size_t mirpa_gif_frame_count(const mirpa_gif* gif) {
  return gif ? gif->File.Frames.size() : 0;
}

const mirpa_frame* mirpa_gif_frame(const mirpa_gif* gif, size_t f) {
  // Covers a null gif too: its count is 0, so no f is below it.
  if (f >= mirpa_gif_frame_count(gif)) return nullptr;
  return Handle(gif->File.Frames[f]);
}

void mirpa_gif_info(const mirpa_gif* gif, mirpa_info* info) {
  if (gif) FillInfo(FileView{gif->File}, info);
}

mirpa_error_kind mirpa_gif_error(const mirpa_gif* gif, mirpa_error* error) {
  // The empty error is a temporary, but NoObject's kind is set, so Report replaces the pointer to
  // its message before anything leaves.
  if (!gif) return Report({}, NoObject, error);
  return Report(gif->File.Error, NoError, error);
}

// ---- Frame by frame

mirpa_decoder* mirpa_decoder_from_memory(const uint8_t* bytes, size_t size,
                                         const mirpa_options* options) {
  if (!bytes && size > 0) return nullptr;
  return Made(options, [&](const mirpa::ReadOptions& o) {
    return mirpa::Decoder({bytes, size}, o);
  });
}

mirpa_decoder* mirpa_decoder_from_file(const char* path, const mirpa_options* options) {
  if (!path) return nullptr;
  return Made(options, [&](const mirpa::ReadOptions& o) { return mirpa::OpenGifFile(path, o); });
}

mirpa_decoder* mirpa_decoder_from_reader(mirpa_read_fn read, void* user,
                                         const mirpa_options* options) {
  if (!read) return nullptr;
  // Captures the function and user by value, so the reader outlives this call. The callback's
  // result passes on unchanged, MIRPA_READ_FAILED included.
  mirpa::StreamReader reader = [read, user](std::span<std::uint8_t> into) {
    return read(user, into.data(), into.size());
  };
  return Made(options,
              [&](const mirpa::ReadOptions& o) { return mirpa::Decoder(std::move(reader), o); });
}

void mirpa_decoder_free(mirpa_decoder* decoder) {
  delete decoder;
}

mirpa_status mirpa_decoder_open(mirpa_decoder* decoder) {
  if (!decoder || decoder->Own.Kind != MIRPA_OK) return MIRPA_END;
  // A repeated open reads nothing and answers from the decoder's error, which lets
  // mirpa_decoder_next_frame call it every time.
  if (decoder->Opened) return decoder->Decoder.Error() ? MIRPA_END : MIRPA_READY;
  // Set before reading, so an open that throws still counts and the whole-stream calls refuse this
  // decoder afterwards.
  decoder->Opened = true;
  return Guarded(&decoder->Own, false, [&] { return decoder->Decoder.Open(); }) ? MIRPA_READY
                                                                                : MIRPA_END;
}

mirpa_status mirpa_decoder_next_frame(mirpa_decoder* decoder) {
  // Cleared first, so after END the accessor gives null and not a frame from an earlier call.
  if (decoder) decoder->HasFrame = false;
  if (mirpa_decoder_open(decoder) != MIRPA_READY) return MIRPA_END;
  decoder->HasFrame =
      Guarded(&decoder->Own, false, [&] { return decoder->Decoder.NextFrame(decoder->Frame); });
  return decoder->HasFrame ? MIRPA_READY : MIRPA_END;
}

const mirpa_frame* mirpa_decoder_frame(const mirpa_decoder* decoder) {
  return decoder && decoder->HasFrame ? Handle(decoder->Frame) : nullptr;
}

void mirpa_decoder_info(const mirpa_decoder* decoder, mirpa_info* info) {
  if (decoder) FillInfo(decoder->Decoder, info);
}

mirpa_error_kind mirpa_decoder_error(const mirpa_decoder* decoder, mirpa_error* error) {
  if (!decoder) return Report({}, NoObject, error);
  return Report(decoder->Decoder.Error(), decoder->Own, error);
}

mirpa_gif* mirpa_decoder_read_all(mirpa_decoder* decoder) {
  // A whole read has to begin at the stream's start, so a decoder that has been opened is refused.
  if (!decoder || decoder->Opened) return nullptr;
  decoder->Opened = true;
  // An exception returns null but is kept in the decoder, where mirpa_decoder_error can still
  // report it.
  return Guarded<mirpa_gif*>(&decoder->Own, nullptr,
                             [&] { return new mirpa_gif{mirpa::ReadGif(decoder->Decoder)}; });
}

// ---- Bytes as they arrive

mirpa_feed* mirpa_feed_new(const mirpa_options* options) {
  return Guarded<mirpa_feed*>(
      nullptr, nullptr, [&] { return new mirpa_feed(mirpa::GifFeed(ToReadOptions(options))); });
}

void mirpa_feed_free(mirpa_feed* feed) {
  delete feed;
}

mirpa_error_kind mirpa_feed_push(mirpa_feed* feed, const uint8_t* bytes, size_t size) {
  // A bad argument is returned without being stored in Own, so the feed stays usable; a failed
  // push is stored, and later pushes return its kind.
  if (!feed || (!bytes && size > 0)) return MIRPA_BAD_ARGUMENT;
  if (feed->Own.Kind != MIRPA_OK) return feed->Own.Kind;
  return Guarded(&feed->Own, MIRPA_OUT_OF_MEMORY, [&] {
    feed->Feed.Push({bytes, size});
    return MIRPA_OK;
  });
}

void mirpa_feed_close(mirpa_feed* feed) {
  if (feed) feed->Feed.Close();
}

mirpa_status mirpa_feed_open(mirpa_feed* feed) {
  if (!feed || feed->Own.Kind != MIRPA_OK) return MIRPA_END;
  // Unlike the decoder there is no opened flag: the feed is asked again each time, since NEED_MORE
  // can turn into READY after a push.
  return StatusOf(Guarded(&feed->Own, mirpa::FeedStatus::End, [&] { return feed->Feed.Open(); }));
}

mirpa_status mirpa_feed_next_frame(mirpa_feed* feed) {
  if (!feed || feed->Own.Kind != MIRPA_OK) return MIRPA_END;
  const mirpa_status status = StatusOf(Guarded(&feed->Own, mirpa::FeedStatus::End,
                                               [&] { return feed->Feed.NextFrame(feed->Frame); }));
  // READY sets the flag and END clears it. NEED_MORE leaves it alone, so mirpa_feed_frame does not
  // turn null merely because more bytes are awaited.
  if (status != MIRPA_NEED_MORE) feed->HasFrame = status == MIRPA_READY;
  return status;
}

const mirpa_frame* mirpa_feed_frame(const mirpa_feed* feed) {
  return feed && feed->HasFrame ? Handle(feed->Frame) : nullptr;
}

void mirpa_feed_info(const mirpa_feed* feed, mirpa_info* info) {
  if (feed) FillInfo(feed->Feed, info);
}

mirpa_error_kind mirpa_feed_error(const mirpa_feed* feed, mirpa_error* error) {
  if (!feed) return Report({}, NoObject, error);
  return Report(feed->Feed.Error(), feed->Own, error);
}

size_t mirpa_feed_offset(const mirpa_feed* feed) {
  return feed ? feed->Feed.Offset() : 0;
}
size_t mirpa_feed_held(const mirpa_feed* feed) {
  return feed ? feed->Feed.Held() : 0;
}

// ---- Composed canvases

mirpa_composer* mirpa_composer_new(const mirpa_screen* screen) {
  if (!screen) return nullptr;
  return Guarded<mirpa_composer*>(nullptr, nullptr, [&] {
    return new mirpa_composer{mirpa::Composer(FromC(*screen)), {}};
  });
}

void mirpa_composer_free(mirpa_composer* composer) {
  delete composer;
}

const uint8_t* mirpa_composer_draw(mirpa_composer* composer, const mirpa_frame* frame,
                                   mirpa_error* error) {
  if (!composer || !frame) {
    // With no composer there may be nowhere to keep a message, so this one is a literal, which
    // stays valid for good.
    if (error) *error = {MIRPA_BAD_ARGUMENT, "no composer or no frame", 0};
    return nullptr;
  }
  CError own;
  mirpa::DecodeError refused;
  // Two failures are told apart: an exception fills `own` and leaves canvas null, while a refused
  // frame fills `refused` and Draw still returns a canvas.
  const uint8_t* canvas = Guarded<const uint8_t*>(
      &own, nullptr, [&] { return composer->Composer.Draw(Of(frame), &refused).data(); });
  const bool failed = own.Kind != MIRPA_OK;
  // Moved before c_str() is taken below, so the pointer given out refers to the composer's copy.
  // This also ends the life of the message from the previous draw.
  composer->Message = std::move(failed ? own.Message : refused.Message);
  // Written after a good draw as well, so the caller can test the kind without clearing the struct
  // first.
  if (error)
    *error = {failed ? own.Kind : static_cast<mirpa_error_kind>(refused.Kind),
              composer->Message.c_str(), failed ? own.Offset : refused.Offset};
  return canvas;
}

mirpa_composed* mirpa_compose_memory(const uint8_t* bytes, size_t size,
                                     const mirpa_options* options) {
  if (!bytes && size > 0) return nullptr;
  return MadeComposed(nullptr, [&] {
    return mirpa::ComposeGif({bytes, size}, ToReadOptions(options));
  });
}

mirpa_composed* mirpa_compose_decoder(mirpa_decoder* decoder) {
  if (!decoder || decoder->Opened) return nullptr;
  decoder->Opened = true;
  // The canvases are bounded by the limits the decoder was made with, as this call takes no
  // options.
  return MadeComposed(&decoder->Own,
                      [&] { return mirpa::ComposeGif(decoder->Decoder, decoder->Budget); });
}

void mirpa_composed_free(mirpa_composed* composed) {
  delete composed;
}

size_t mirpa_composed_frames(const mirpa_composed* composed) {
  return composed ? composed->Composed.Frames() : 0;
}

const uint8_t* mirpa_composed_canvas(const mirpa_composed* composed, size_t f) {
  if (f >= mirpa_composed_frames(composed)) return nullptr;
  return composed->Composed.Canvas(f).data();
}

uint16_t mirpa_composed_delay(const mirpa_composed* composed, size_t f) {
  if (f >= mirpa_composed_frames(composed)) return 0;
  // The index was checked against Frames(), so Delays must hold one entry for each composed frame.
  return composed->Composed.Delays[f];
}

void mirpa_composed_screen(const mirpa_composed* composed, mirpa_screen* screen) {
  if (composed && screen) *screen = ScreenOf(composed->Composed.Screen);
}

int mirpa_composed_loop_count(const mirpa_composed* composed, uint16_t* loop_count) {
  // Returns 0 and leaves *loop_count untouched when the stream had no count; a stored count of 0
  // still returns 1.
  if (!composed || !composed->Composed.LoopCount) return 0;
  if (loop_count) *loop_count = *composed->Composed.LoopCount;
  return 1;
}

mirpa_error_kind mirpa_composed_error(const mirpa_composed* composed, mirpa_error* error) {
  if (!composed) return Report({}, NoObject, error);
  // No error of the C layer's own can exist here, because an exception while composing gave null
  // instead of an object.
  return Report(composed->Composed.Error, NoError, error);
}

}  // extern "C"
