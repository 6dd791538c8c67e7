// Another project's program on the installed libraries: writes a two-frame
// file and reads it back whole and frame by frame, and encodes one pixel and
// decodes it back through the callbacks and through the inline templates.
#include <cstdio>
#include <vector>

#include "gif/decoder.h"
#include "gif/encoder.h"
#include "gif/gif_file.h"
#include "gif/gif_writer.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_encode.h"

namespace {
std::vector<std::uint8_t> Bytes;
std::size_t Next;
int Pixel = -1;
void Write(std::uint8_t b) {
  Bytes.push_back(b);
}
std::uint8_t Read() {
  return Next < Bytes.size() ? Bytes[Next++] : 0;
}
void Put(std::uint16_t p) {
  Pixel = p;
}
}  // namespace

// A 2 x 2 animation of two frames, written and read back.
bool WholeFileRoundTrip() {
  mirpa::GifFile gif;
  gif.Screen.Width = gif.Screen.Height = 2;
  gif.Screen.GlobalMap = {{0, 0, 0}, {255, 0, 0}};
  gif.LoopCount = 0;
  for (std::uint8_t i = 0; i < 2; ++i) {
    mirpa::Frame frame;
    frame.Width = frame.Height = 2;
    frame.Indices = {i, 1, 0, i};
    frame.Control = mirpa::FrameControl{10, 1, false, std::nullopt};
    gif.Frames.push_back(frame);
  }
  const tolve::WriteResult written = tolve::WriteGif(gif);
  const mirpa::GifFile back = mirpa::ReadGif(written.Bytes);
  const auto canvases = mirpa::ComposeAll(back);
  // The same bytes frame by frame through a reader, three bytes at a time.
  std::size_t given = 0, streamed = 0;
  mirpa::Decoder decoder([&](std::span<std::uint8_t> into) {
    std::size_t n = 0;
    for (; n < into.size() && n < 3 && given < written.Bytes.size(); ++n)
      into[n] = written.Bytes[given++];
    return n;
  });
  mirpa::Frame frame;
  if (decoder.Open())
    while (decoder.NextFrame(frame) && streamed < back.Frames.size())
      streamed += frame.Indices == back.Frames[streamed].Indices;
  std::printf("whole file: %zu bytes, %zu frames, error %d\n", written.Bytes.size(),
              back.Frames.size(), static_cast<int>(back.Error.Kind));
  return written && !back.Error && back.Frames.size() == 2 &&
         back.Frames[1].Indices == gif.Frames[1].Indices && canvases.size() == 2 &&
         canvases[0][4] == 255 && back.LoopCount == 0 && streamed == 2 && !decoder.Error();
}

int main() {
  const bool wholeOk = WholeFileRoundTrip();
  tolve::GifWriteByte = Write;
  tolve::InitEncoder();
  mirpa::ActiveMap = 0;
  mirpa::PixelBits = {1, 1};
  tolve::EncodePixel(1);
  tolve::FinishRaster();
  mirpa::GifReadByte = Read;
  mirpa::GifPutPixel = Put;
  const int result = mirpa::DecodeRaster();
  std::printf("%zu bytes, result %d, pixel %d\n", Bytes.size(), result, Pixel);

  std::vector<std::uint8_t> raster;
  tolve::VectorSink out{raster};
  const std::uint8_t pixels[] = {1, 0, 1};
  tolve::EncodePixels(pixels, out);
  tolve::FinishRaster(out);
  std::vector<std::uint8_t> image(3);
  mirpa::MemorySource in{raster};
  mirpa::SpanSink sink{image};
  // Up to the end code: the zero-length block after it is left to the host.
  const int inlineResult = mirpa::DecodeRaster(in, sink);
  std::printf("inline: %zu bytes, result %d, pixels %d %d %d, count %zu, read %zu\n", raster.size(),
              inlineResult, image[0], image[1], image[2], sink.Count, in.Pos);
  const bool inlineOk = inlineResult == 0 && sink.Count == 3 && image[0] == 1 && image[1] == 0 &&
                        image[2] == 1 && in.Pos == raster.size() - 1;
  return wholeOk && Bytes.size() == 5 && result == 0 && Pixel == 1 && inlineOk ? 0 : 1;
}
