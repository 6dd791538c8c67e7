/*
 * Decodes a PNG held in memory with libpng, keeping 8-bit palette images as raw indices and
 * turning other colour types into RGB triples. DecodePng owns the libpng structs and the result,
 * while Decode does the calls that may fail and jump back to it. The indexed reader builds on this
 * and accepts only 8-bit palette files.
 */
#include "tests/support/png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "tests/support/giflib_io.h"

namespace testsupport {
namespace {

struct Source {
  const std::vector<std::uint8_t>* Bytes;
  std::size_t Next = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t length) {
  auto* s = static_cast<Source*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp in Decode, so the copy below never runs past
  // the input.
  if (s->Next + length > s->Bytes->size()) png_error(png, "truncated");
  std::memcpy(out, s->Bytes->data() + s->Next, length);
  s->Next += length;
}

// All longjmps land here; nothing in this frame needs a destructor.
const char* Decode(png_structp png, png_infop info, DecodedPng* out) {
  if (setjmp(png_jmpbuf(png))) return "libpng error";
  png_read_info(png, info);
  out->Width = static_cast<int>(png_get_image_width(png, info));
  out->Height = static_cast<int>(png_get_image_height(png, info));
  out->BitDepth = png_get_bit_depth(png, info);
  out->ColorType = png_get_color_type(png, info);
  png_colorp palette = nullptr;
  int count = 0;
  if (png_get_PLTE(png, info, &palette, &count) != 0) {
    out->Palette.resize(static_cast<std::size_t>(count) * 3);
    for (int i = 0; i < count; ++i) {
      out->Palette[i * 3] = palette[i].red;
      out->Palette[i * 3 + 1] = palette[i].green;
      out->Palette[i * 3 + 2] = palette[i].blue;
    }
  }
  // Below 8 bits several pixels share a byte: at 4 bits, two. Such rows would not be one index per
  // byte.
  if (out->ColorType == PNG_COLOR_TYPE_PALETTE && out->BitDepth != 8) return "not 8-bit";
  if (out->ColorType != PNG_COLOR_TYPE_PALETTE) {
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_gray_to_rgb(png);
    png_set_palette_to_rgb(png);
    // Makes png_get_rowbytes count the converted row: 10 pixels of 16-bit RGBA go from 80 bytes to
    // 30. BitDepth and ColorType keep the file's own values.
    png_read_update_info(png, info);
  }
  const png_size_t rowBytes = png_get_rowbytes(png, info);
  out->Pixels.resize(rowBytes * out->Height);
  for (int y = 0; y < out->Height; ++y)
    png_read_row(png, out->Pixels.data() + y * rowBytes, nullptr);
  // Reads on to the end chunk, so a file cut off after its pixels is refused too.
  png_read_end(png, nullptr);
  return nullptr;
}

}  // namespace

std::optional<DecodedPng> DecodePng(const std::vector<std::uint8_t>& bytes, std::string* error) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    if (error) *error = "no memory";
    return std::nullopt;
  }
  Source source{&bytes};
  png_set_read_fn(png, &source, ReadFromSource);
  DecodedPng out;
  const char* failure = Decode(png, info, &out);
  // Runs on success and failure alike. The failure text is a string literal, so it outlives the
  // structs.
  png_destroy_read_struct(&png, &info, nullptr);
  if (failure != nullptr) {
    if (error) *error = failure;
    return std::nullopt;
  }
  return out;
}

std::optional<DecodedPng> ReadIndexedPng(const std::string& path) {
  // A missing file arrives as empty bytes, which fail as truncated and give nullopt.
  std::optional<DecodedPng> png = DecodePng(ReadFileBytes(path), nullptr);
  if (!png || png->ColorType != PNG_COLOR_TYPE_PALETTE || png->BitDepth != 8) return std::nullopt;
  return png;
}

}  // namespace testsupport
