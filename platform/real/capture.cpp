// The screen capture as an indexed-colour PNG, built in memory with libpng.
#include "platform/real/capture.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>

#include "platform/real/colour_table.h"

namespace pc {
namespace {

void AppendToVector(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(png));
  bool grown = true;
  try {
    out->insert(out->end(), data, data + length);
  } catch (...) {
    grown = false;
  }
  // Leaves through libpng's own error path, outside the handler.
  if (!grown) png_error(png, "out of memory");
}

void NoFlush(png_structp) {}

int PaletteSize(VideoMode mode) {
  switch (mode) {
    case VideoMode::Cga4:
      return 4;
    case VideoMode::Vga13:
      return 256;
    case VideoMode::Text:
      break;
  }
  return 1;  // a text screen has no picture: one black entry, every pixel 0
}

// Everything libpng may leave by longjmp happens here, with no object in
// this frame that needs a destructor.
bool WritePng(png_structp png, png_infop info, const VideoState& video, const png_color* palette,
              int paletteSize, png_bytep row) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, ScreenWidth, ScreenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, paletteSize);
  png_write_info(png, info);
  for (int y = 0; y < ScreenHeight; ++y) {
    std::ranges::copy(video.RowAt(y), row);
    png_write_row(png, row);
  }
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<std::uint8_t> EncodeCapturePng(const VideoState& video) {
  std::vector<std::uint8_t> out;
  const int paletteSize = PaletteSize(video.Mode);
  const std::array<Rgb8, 256> colours = ColourTable(video);
  std::array<png_color, 256> palette{};
  for (int i = 0; i < paletteSize; ++i) palette[i] = {colours[i][0], colours[i][1], colours[i][2]};
  std::array<png_byte, ScreenWidth> row{};

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return {};
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return {};
  }
  png_set_write_fn(png, &out, AppendToVector, NoFlush);
  const bool ok = WritePng(png, info, video, palette.data(), paletteSize, row.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) out.clear();
  return out;
}

}  // namespace pc
