/*
 * Reads and writes GIF data through giflib in memory, and gets fixture bytes from files or shell
 * commands. Decoding hands giflib a cursor over the input, lets it load the whole stream, then
 * copies the screen, maps, pixels and control values into plain structs before giflib frees its
 * own. Encoding runs the other way, with giflib's writes appended to a vector that is complete
 * only once the encoder is closed. Fixture commands write into a scratch directory, and their
 * output is read back before it is removed.
 */
#include "tests/support/giflib_io.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "tests/support/gif_builder.h"
#include "tests/support/scratch_dir.h"

namespace testsupport {
namespace {

// Borrows the input vector, which must outlive the giflib handle. pos never passes the size, so
// the subtraction in ReadFromMemory cannot wrap.
struct MemoryReader {
  const std::vector<std::uint8_t>* bytes;
  std::size_t pos;
};

int ReadFromMemory(GifFileType* gif, GifByteType* buffer, int length) {
  auto* reader = static_cast<MemoryReader*>(gif->UserData);
  std::size_t left = reader->bytes->size() - reader->pos;
  // Near the end this gives a short count: with 10 bytes, pos 8 and a request for 5, it copies 2
  // and returns 2. giflib takes a count below its request as a read error.
  std::size_t n = std::min<std::size_t>(left, static_cast<std::size_t>(length));
  std::memcpy(buffer, reader->bytes->data() + reader->pos, n);
  reader->pos += n;
  return static_cast<int>(n);
}

int WriteToMemory(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  // giflib compares this with the length it asked for, so the full length reports success.
  return length;
}

std::vector<std::uint8_t> MapBytes(const ColorMapObject* map) {
  std::vector<std::uint8_t> out;
  // A missing map gives an empty vector; a map of 4 entries gives 12 bytes.
  if (map == nullptr) return out;
  for (int i = 0; i < map->ColorCount; ++i) {
    out.push_back(map->Colors[i].Red);
    out.push_back(map->Colors[i].Green);
    out.push_back(map->Colors[i].Blue);
  }
  return out;
}

}  // namespace

std::optional<GiflibPicture> DecodeWithGiflib(const std::vector<std::uint8_t>& bytes,
                                              std::string* error) {
  MemoryReader reader{&bytes, 0};
  int err = 0;
  GifFileType* gif = DGifOpen(&reader, ReadFromMemory, &err);
  // giflib names only the errors it knows; others are given by number.
  const auto describe = [](int code) {
    const char* text = GifErrorString(code);
    return text != nullptr ? std::string(text) : "giflib error " + std::to_string(code);
  };
  if (gif == nullptr) {
    if (error) *error = describe(err);
    return std::nullopt;
  }
  if (DGifSlurp(gif) != GIF_OK) {
    // The error code lives in the handle, so it must be read before DGifCloseFile frees it.
    if (error) *error = describe(gif->Error);
    DGifCloseFile(gif, &err);
    return std::nullopt;
  }
  GiflibPicture pic;
  pic.ScreenWidth = gif->SWidth;
  pic.ScreenHeight = gif->SHeight;
  pic.ColorResolution = gif->SColorResolution;
  pic.Background = gif->SBackGroundColor;
  pic.HasGlobalMap = gif->SColorMap != nullptr;
  pic.GlobalMap = MapBytes(gif->SColorMap);
  for (int i = 0; i < gif->ImageCount; ++i) {
    const SavedImage& saved = gif->SavedImages[i];
    GiflibImage image;
    image.Left = saved.ImageDesc.Left;
    image.Top = saved.ImageDesc.Top;
    image.Width = saved.ImageDesc.Width;
    image.Height = saved.ImageDesc.Height;
    image.Interlaced = saved.ImageDesc.Interlace;
    image.HasLocalMap = saved.ImageDesc.ColorMap != nullptr;
    image.LocalMap = MapBytes(saved.ImageDesc.ColorMap);
    // The cast comes before the multiplication, so the product is formed in size_t and not in int.
    std::size_t count = static_cast<std::size_t>(image.Width) * image.Height;
    if (saved.RasterBits != nullptr)
      image.Pixels.assign(saved.RasterBits, saved.RasterBits + count);
    GraphicsControlBlock control;
    // Fails when the image has no graphic control block; the defaults of GiflibImage then stand,
    // with -1 for no transparent index.
    if (DGifSavedExtensionToGCB(gif, i, &control) == GIF_OK) {
      image.Disposal = control.DisposalMode;
      image.Delay = control.DelayTime;
      image.Transparent = control.TransparentColor;
    }
    pic.Images.push_back(std::move(image));
  }
  DGifCloseFile(gif, &err);
  return pic;
}

std::vector<std::uint8_t> EncodeWithGiflib(int width, int height, int bits,
                                           const std::vector<std::uint8_t>& pixels,
                                           bool interlaced) {
  std::vector<std::uint8_t> out;
  int err = 0;
  GifFileType* gif = EGifOpen(&out, WriteToMemory, &err);
  EXPECT_NE(gif, nullptr);
  if (gif == nullptr) return out;
  // Must come before EGifPutScreenDesc, which writes the signature with the version.
  EGifSetGifVersion(gif, false);  // GIF87a
  int colors = 1 << bits;
  ColorMapObject* map = GifMakeMapObject(colors, nullptr);
  for (int i = 0; i < colors; ++i) {
    // Spreads the greys evenly from 0 to 255: with bits 2 the four entries are 0, 85, 170 and 255.
    // A single colour would divide by zero, so it is set to 0.
    auto v = static_cast<GifByteType>(colors > 1 ? i * 255 / (colors - 1) : 0);
    map->Colors[i] = {v, v, v};
  }
  EGifPutScreenDesc(gif, width, height, bits, 0, map);
  EGifPutImageDesc(gif, 0, 0, width, height, interlaced, nullptr);
  // EGifPutLine takes a non-const pointer, so each row goes through this buffer and the caller's
  // pixels stay untouched.
  std::vector<GifPixelType> line(static_cast<std::size_t>(width));
  // giflib writes the lines in the order given; an interlaced image takes
  // its rows in pass order.
  for (int y : giftest::RowsInStreamOrder(height, interlaced)) {
    // Pixels must hold width * height entries. With width 4, row 2 starts at entry 8.
    std::copy_n(pixels.begin() + static_cast<std::ptrdiff_t>(y) * width, width, line.begin());
    EGifPutLine(gif, line.data(), width);
  }
  // Closing writes the trailer, so out is not a whole GIF before this. giflib keeps its own copy
  // of the map, and ours is freed separately.
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

// A file that cannot be opened gives an empty vector, the same as an empty file.
std::vector<std::uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFileBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> MakeWithTool(const std::string& command) {
  ScratchDir dir("gif87-fixture");
  if (!dir.Made()) {
    ADD_FAILURE() << "mkdtemp failed";
    return {};
  }
  std::string out = dir.Path("out.gif");
  // The commands are written with ImageMagick's `convert`; where `magick` is
  // installed it takes the same arguments and is the command to use.
  std::string full =
      "OUT='" + out + "'; export OUT; " +
      "if command -v magick >/dev/null 2>&1; then convert() { magick \"$@\"; }; fi; " + command;
  int rc = std::system(full.c_str());
  EXPECT_EQ(rc, 0) << "fixture command failed: " << command;
  // Read before dir goes out of scope, which deletes the file. A failed command does not stop
  // here, so what it did write is still returned.
  auto bytes = ReadFileBytes(out);
  EXPECT_FALSE(bytes.empty()) << "fixture command wrote nothing: " << command;
  return bytes;
}

}  // namespace testsupport
