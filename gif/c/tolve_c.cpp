// TOLVE's C interface (gif/c/tolve.h) over the whole-file writer: a handle
// holds the bytes and the GifWriter appending to them.
#include <memory>
#include <string>
#include <vector>

#include "gif/c/c_objects.h"
#include "gif/c/tolve.h"
#include "gif/file/gif_writer.h"

// Puts exception-free C functions over the C++ writer by turning C structs into the library's own
// types and its results into error kinds. A handle moves one way: begin sets Begun, the calls that
// add to the stream go through Writing, and finish or an exception drops Writer, after which
// further writing is refused while Bytes can still be read. The whole-file functions skip those
// steps and return a handle already in its finished state. Bytes is declared before Writer because
// Writer refers to it and must be destroyed first.
struct tolve_writer {
  std::vector<std::uint8_t> Bytes;
  std::unique_ptr<tolve::GifWriter> Writer;  // none once finished
  bool Begun = false;
  // Backs the message pointer handed out by Told, so that pointer lasts until the next result
  // replaces the string or the handle is freed.
  std::string Message;
};

namespace {

using mirpa::c::Guarded;

// A null map gives an empty palette whatever colors says; otherwise 3 * colors bytes are read, so
// colour 2 comes from bytes 6, 7 and 8.
mirpa::Palette MapOf(const std::uint8_t* map, std::size_t colors) {
  mirpa::Palette made;
  if (!map) return made;
  made.reserve(colors);
  for (std::size_t i = 0; i < colors; ++i)
    made.push_back({map[3 * i], map[3 * i + 1], map[3 * i + 2]});
  return made;
}

mirpa::Frame FrameOf(const tolve_frame& given) {
  mirpa::Frame made;
  made.Left = given.left;
  made.Top = given.top;
  made.Width = given.width;
  made.Height = given.height;
  made.Interlaced = given.interlaced != 0;
  // Widening the width first keeps the product out of int: 65535 x 65535 is 4294836225, more than
  // a 32-bit int holds. Null indices leave the frame's own empty.
  if (given.indices)
    made.Indices.assign(given.indices, given.indices + std::size_t{given.width} * given.height);
  made.LocalMap = MapOf(given.local_map, given.local_colors);
  if (given.has_control) {
    made.Control = mirpa::FrameControl{given.delay, given.disposal, given.user_input != 0, {}};
    // The range is tested before narrowing, since 256 would otherwise become index 0; a value
    // outside 0..255 means no transparent index.
    if (given.transparent >= 0 && given.transparent < 256)
      made.Control->Transparent = static_cast<std::uint8_t>(given.transparent);
  }
  return made;
}

tolve::GifVersion VersionOf(tolve_version version) {
  switch (version) {
    case TOLVE_GIF87A:
      return tolve::GifVersion::Gif87a;
    case TOLVE_GIF89A:
      return tolve::GifVersion::Gif89a;
    // A C caller can pass a number outside the enum, and it is taken as Auto too.
    default:
      return tolve::GifVersion::Auto;
  }
}

// *error from the writer's result; the message is kept by the writer.
mirpa_error_kind Told(tolve_writer& writer, tolve::WriteError given, tolve_error* error) {
  writer.Message = std::move(given.Message);
  const auto kind = static_cast<mirpa_error_kind>(given.Kind);
  if (error) *error = {kind, writer.Message.c_str(), given.Frame};
  return kind;
}

// The writer's own refusal (out of order, a NULL argument, out of memory).
mirpa_error_kind Refused(mirpa_error_kind kind, const char* why, tolve_error* error) {
  if (error) *error = {kind, why, 0};
  return kind;
}

// body(GifWriter&) on a writer begun and not finished.
template <typename Body>
mirpa_error_kind Writing(tolve_writer* writer, tolve_error* error, Body body) {
  if (!writer || !writer->Begun || !writer->Writer)
    return Refused(MIRPA_BAD_ARGUMENT, "the writer is not between begin and finish", error);
  CError own;
  const mirpa_error_kind kind =
      Guarded(&own, MIRPA_OUT_OF_MEMORY, [&] { return body(*writer->Writer); });
  // Tests own, not kind: a body that returns a refusal such as MIRPA_BAD_FRAME has ended normally,
  // and the writer can go on to the next frame.
  if (own.Kind != MIRPA_OK) {
    writer->Writer.reset();  // what it wrote may be cut: it takes no more
    return Refused(own.Kind, "out of memory", error);
  }
  return kind;
}

}  // namespace

extern "C" {

void tolve_default_frame(tolve_frame* frame) {
  if (!frame) return;
  *frame = {};
  frame->transparent = -1;
}

tolve_writer* tolve_writer_new(void) {
  return Guarded<tolve_writer*>(nullptr, nullptr, [] {
    auto made = std::make_unique<tolve_writer>();
    // The writer is tied to the Bytes inside this heap object, so the handle must stay where it
    // was made.
    made->Writer = std::make_unique<tolve::GifWriter>(made->Bytes);
    return made.release();
  });
}

void tolve_writer_free(tolve_writer* writer) {
  delete writer;
}

mirpa_error_kind tolve_writer_begin(tolve_writer* writer, const mirpa_screen* screen,
                                    tolve_version version, long loop_count) {
  // A loop count above 65535 is refused here because the cast below would wrap it, 65536 becoming
  // 0.
  if (!writer || !screen || writer->Begun || !writer->Writer || loop_count > 65535)
    return MIRPA_BAD_ARGUMENT;
  // Set before anything is written, so a begin that fails partway can't be repeated onto the same
  // bytes.
  writer->Begun = true;
  CError own;
  const mirpa_error_kind kind = Guarded(&own, MIRPA_OUT_OF_MEMORY, [&] {
    mirpa::LogicalScreen made;
    made.Width = screen->width;
    made.Height = screen->height;
    made.Background = screen->background;
    made.ColorBits = screen->color_bits;
    made.AspectRatio = screen->aspect_ratio;
    made.GlobalMap = MapOf(screen->global_map, screen->global_colors);
    std::optional<std::uint16_t> loop;
    // Any negative count, not just -1, leaves out the looping block.
    if (loop_count >= 0) loop = static_cast<std::uint16_t>(loop_count);
    writer->Writer->Begin(made, VersionOf(version), loop);
    return MIRPA_OK;
  });
  if (kind != MIRPA_OK) writer->Writer.reset();
  return kind;
}

mirpa_error_kind tolve_writer_comment(tolve_writer* writer, const char* text, size_t size) {
  if (!text && size > 0) return MIRPA_BAD_ARGUMENT;
  return Writing(writer, nullptr, [&](tolve::GifWriter& out) {
    out.Comment({text, size});
    return MIRPA_OK;
  });
}

mirpa_error_kind tolve_writer_add(tolve_writer* writer, const tolve_frame* frame,
                                  tolve_error* error) {
  // Null indices are let through when the width or height is 0, as there are no pixels to read.
  if (!frame || (!frame->indices && frame->width > 0 && frame->height > 0))
    return Refused(MIRPA_BAD_ARGUMENT, "no frame or no indices", error);
  return Writing(writer, error, [&](tolve::GifWriter& out) {
    return Told(*writer, out.Add(FrameOf(*frame)).Error, error);
  });
}

mirpa_error_kind tolve_writer_add_read(tolve_writer* writer, const mirpa_frame* frame,
                                       tolve_error* error) {
  if (!frame) return Refused(MIRPA_BAD_ARGUMENT, "no frame", error);
  return Writing(writer, error, [&](tolve::GifWriter& out) {
    return Told(*writer, out.Add(mirpa::c::Of(frame)).Error, error);
  });
}

mirpa_error_kind tolve_writer_block(tolve_writer* writer, const mirpa_extension* block,
                                    tolve_error* error) {
  if (!block || (!block->sub_blocks && block->size > 0))
    return Refused(MIRPA_BAD_ARGUMENT, "no block", error);
  return Writing(writer, error, [&](tolve::GifWriter& out) {
    mirpa::Extension made{block->label, {block->sub_blocks, block->sub_blocks + block->size}};
    return Told(*writer, out.Block(made).Error, error);
  });
}

mirpa_error_kind tolve_writer_finish(tolve_writer* writer) {
  const mirpa_error_kind kind = Writing(writer, nullptr, [&](tolve::GifWriter& out) {
    out.Finish();
    return MIRPA_OK;
  });
  // Ends the handle's writing life, so a second finish or a late frame is refused by Writing.
  if (kind == MIRPA_OK) writer->Writer.reset();
  return kind;
}

const uint8_t* tolve_writer_bytes(const tolve_writer* writer, size_t* size) {
  if (size) *size = writer ? writer->Bytes.size() : 0;
  // The pointer goes straight into the vector, whose storage may move when a later call appends.
  return writer ? writer->Bytes.data() : nullptr;
}

namespace {

tolve_writer* WriteWhole(const mirpa_gif* gif, const tolve::WriteOptions& options,
                         tolve_error* error) {
  if (!gif) return nullptr;
  return Guarded<tolve_writer*>(nullptr, nullptr, [&] {
    auto made = std::make_unique<tolve_writer>();
    tolve::WriteResult written = tolve::WriteGif(gif->File, options);
    made->Bytes = std::move(written.Bytes);
    // With Begun set and Writer left null, the handle looks just like one that went through
    // finish.
    made->Begun = true;
    // Told runs once the handle exists because the message must live in it; release comes last, so
    // an exception before it still frees the handle.
    Told(*made, std::move(written.Error), error);
    return made.release();
  });
}

}  // namespace

tolve_writer* tolve_write_gif(const mirpa_gif* gif, tolve_version version, tolve_error* error) {
  return WriteWhole(gif, {.Version = VersionOf(version)}, error);
}

tolve_writer* tolve_write_gif_smaller(const mirpa_gif* gif, tolve_version version,
                                      tolve_error* error) {
  return WriteWhole(gif, {.Version = VersionOf(version), .Optimize = true}, error);
}

}  // extern "C"
