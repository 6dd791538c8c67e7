// The benchmark pictures written as whole GIF87a files in memory, by our
// encoder and by giflib's: a grey global map, then each frame an image of the
// whole screen, not interlaced.
#pragma once

#include <gif_lib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

#include "bench/pictures.h"
#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/gif_writer.h"
#include "gif/lzw_encode.h"

namespace bench {

// How our rasters are written: through the public calls (EncodePixel per
// pixel, GifWriteByte per byte), the inline ones (EncodePixels per row into
// a vector sink, as the converter does), or a GifWriter made for the file
// (the whole-file writer's form, a state of its own each time).
enum class EncodePath { Public, Inline, Writer };
constexpr const char* EncodePathName(EncodePath path) {
  switch (path) {
    case EncodePath::Public:
      return "public";
    case EncodePath::Inline:
      return "inline";
    case EncodePath::Writer:
      return "writer";
  }
  return "?";
}

inline std::uint8_t Grey(int index, int bits) {
  return static_cast<std::uint8_t>(index * 255 / ((1 << bits) - 1));
}

// What WriteOurs wrote last.
inline std::vector<std::uint8_t> Written;

inline void CollectByte(std::uint8_t byte) {
  Written.push_back(byte);
}

// Our record writers and raster encoder, into Written.
inline void WriteOurs(const Picture& p, EncodePath path) {
  Written.clear();
  tolve::GifWriteByte = CollectByte;
  tolve::InitEncoder();
  const auto width = static_cast<std::uint16_t>(p.Width);
  const auto height = static_cast<std::uint16_t>(p.Height);
  const auto bits = static_cast<std::uint16_t>(p.Bits);
  mirpa::GifSignature = "GIF87a";
  mirpa::ActiveMap = 0;
  mirpa::PixelBits[0] = bits;
  mirpa::GifInfo.GlobalColors = static_cast<std::uint16_t>(1u << bits);
  for (int i = 0; i < (1 << bits); ++i)
    mirpa::MapRed[i] = mirpa::MapGreen[i] = mirpa::MapBlue[i] = Grey(i, bits);
  tolve::WriteSignature();
  tolve::WriteScreenDescriptor(width, height, 0, bits, bits, true);
  tolve::WriteColorMap();
  for (int f = 0; f < p.Frames; ++f) {
    tolve::GifWriteByte(',');
    tolve::WriteImageDescriptor(0, 0, width, height, bits, false, false);
    const std::span<const std::uint8_t> frame = p.Frame(f);
    if (path == EncodePath::Public) {
      for (std::uint8_t pixel : frame) tolve::EncodePixel(pixel);
      tolve::FinishRaster();
    } else {
      tolve::VectorSink sink{Written};
      for (std::size_t y = 0; y < height; ++y)
        tolve::EncodePixels(frame.subspan(y * width, width), sink);
      tolve::FinishRaster(sink);
    }
  }
  tolve::GifWriteByte(';');
}

// The picture as the whole-file writer takes it: a screen with the grey map
// and a frame of the whole screen for each of its frames.
struct WriterInput {
  mirpa::LogicalScreen Screen;
  std::vector<mirpa::Frame> Frames;
};

inline WriterInput MakeWriterInput(const Picture& p) {
  WriterInput in;
  in.Screen.Width = static_cast<std::uint16_t>(p.Width);
  in.Screen.Height = static_cast<std::uint16_t>(p.Height);
  in.Screen.ColorBits = static_cast<std::uint8_t>(p.Bits);
  for (int i = 0; i < (1 << p.Bits); ++i)
    in.Screen.GlobalMap.push_back({Grey(i, p.Bits), Grey(i, p.Bits), Grey(i, p.Bits)});
  for (int f = 0; f < p.Frames; ++f) {
    mirpa::Frame frame;
    frame.Width = in.Screen.Width;
    frame.Height = in.Screen.Height;
    const std::span<const std::uint8_t> pixels = p.Frame(f);
    frame.Indices.assign(pixels.begin(), pixels.end());
    in.Frames.push_back(std::move(frame));
  }
  return in;
}

// A GifWriter made for the file, into Written.
inline void WriteWithWriter(const WriterInput& in) {
  Written.clear();
  tolve::GifWriter writer(Written);
  writer.Begin(in.Screen, tolve::GifVersion::Gif87a);
  for (const mirpa::Frame& frame : in.Frames) writer.Add(frame);
  writer.Finish();
}

inline int AppendToVector(GifFileType* gif, const GifByteType* data, int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
  out->insert(out->end(), data, data + length);
  return length;
}

// giflib's EGifOpen with a memory writer, EGifPutLine per row and
// EGifCloseFile; `reserve` bytes are set aside first.
inline std::vector<std::uint8_t> WriteGiflib(const Picture& p, std::size_t reserve = 0) {
  std::vector<std::uint8_t> out;
  out.reserve(reserve);
  int err = 0;
  GifFileType* gif = EGifOpen(&out, AppendToVector, &err);
  if (gif == nullptr) {
    std::fprintf(stderr, "EGifOpen failed: %s\n", GifErrorString(err));
    std::exit(1);
  }
  EGifSetGifVersion(gif, false);
  const int colors = 1 << p.Bits;
  ColorMapObject* map = GifMakeMapObject(colors, nullptr);
  for (int i = 0; i < colors; ++i)
    map->Colors[i] = {Grey(i, p.Bits), Grey(i, p.Bits), Grey(i, p.Bits)};
  EGifPutScreenDesc(gif, p.Width, p.Height, p.Bits, 0, map);
  std::vector<GifPixelType> line(static_cast<std::size_t>(p.Width));
  for (int f = 0; f < p.Frames; ++f) {
    EGifPutImageDesc(gif, 0, 0, p.Width, p.Height, false, nullptr);
    const std::span<const std::uint8_t> frame = p.Frame(f);
    for (std::size_t y = 0; y < static_cast<std::size_t>(p.Height); ++y) {
      std::copy_n(frame.begin() + static_cast<std::ptrdiff_t>(y * line.size()), line.size(),
                  line.begin());
      EGifPutLine(gif, line.data(), p.Width);
    }
  }
  EGifCloseFile(gif, &err);
  GifFreeMapObject(map);
  return out;
}

}  // namespace bench
