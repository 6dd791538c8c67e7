// The whole-file writer: records written into the caller's byte vector, each
// raster through the LZW encoder on the writer's own state.
#include "gif/file/gif_writer.h"

#include <algorithm>
#include <array>

#include "gif/base/pass_walk.h"
#include "gif/stream/lzw_encode.h"
#include "gif/stream/record_writers.h"

namespace tolve {
namespace {

constexpr std::uint8_t Introducer = '!';
constexpr std::uint8_t CommentLabel = 0xFE;
constexpr std::uint8_t ApplicationLabel = 0xFF;
// The application name under which the looping extension is known.
constexpr std::string_view LoopingApplication = "NETSCAPE2.0";

bool HasExtensions(const mirpa::GifFile& file) {
  if (!file.Comments.empty() || file.LoopCount) return true;
  for (const mirpa::Frame& frame : file.Frames)
    if (frame.Control) return true;
  return false;
}

}  // namespace

std::uint8_t MapBits(std::size_t colors) {
  std::uint8_t bits = 1;
  while (bits < 8 && (std::size_t{1} << bits) < colors) ++bits;
  return bits;
}

GifWriter::GifWriter(std::vector<std::uint8_t>& out)
    : out_(&out), encoder_(std::make_unique<lzw::EncoderState>()) {}

GifWriter::~GifWriter() = default;

void GifWriter::PutWord(std::uint16_t value) {
  VectorSink sink{*out_};
  records::WriteWord(sink, value);
}

// The map, filled up with black to 2^bits colours.
void GifWriter::PutMap(const mirpa::Palette& map, std::uint8_t bits) {
  VectorSink sink{*out_};
  records::WriteColorMap(sink, std::size_t{1} << bits, [&map](std::size_t i) {
    const mirpa::Color color = i < map.size() ? map[i] : mirpa::Color{};
    return std::array<std::uint8_t, 3>{color.R, color.G, color.B};
  });
}

void GifWriter::Begin(const mirpa::LogicalScreen& screen, bool gif89a,
                      std::optional<std::uint16_t> loopCount) {
  VectorSink sink{*out_};
  records::WriteSignature(sink, gif89a ? "GIF89a" : "GIF87a");
  const bool hasMap = !screen.GlobalMap.empty();
  const std::uint8_t bits = MapBits(screen.GlobalMap.size());
  screenBits_ = bits;
  const std::uint8_t colorBits = screen.ColorBits != 0 ? screen.ColorBits : bits;
  records::WriteScreenDescriptor(sink, screen.Width, screen.Height, screen.Background, colorBits,
                                 bits, hasMap);
  if (hasMap) PutMap(screen.GlobalMap, bits);
  if (loopCount) {
    Put(Introducer);
    Put(ApplicationLabel);
    Put(static_cast<std::uint8_t>(LoopingApplication.size()));
    out_->insert(out_->end(), LoopingApplication.begin(), LoopingApplication.end());
    Put(3);
    Put(1);
    PutWord(*loopCount);
    Put(0);
  }
}

void GifWriter::Comment(std::string_view text) {
  Put(Introducer);
  Put(CommentLabel);
  while (!text.empty()) {
    const std::size_t length = text.size() < 255 ? text.size() : 255;
    Put(static_cast<std::uint8_t>(length));
    out_->insert(out_->end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(length));
    text.remove_prefix(length);
  }
  Put(0);
}

bool GifWriter::Add(const mirpa::Frame& frame) {
  const std::size_t width = frame.Width;
  if (!frame.HoldsItsPixels() || frame.LocalMap.size() > 256) return false;
  if (frame.Control) {
    const mirpa::FrameControl& control = *frame.Control;
    Put(Introducer);
    Put(mirpa::GraphicControlLabel);
    Put(4);
    Put(static_cast<std::uint8_t>(((control.Disposal & 7) << 2) | (control.UserInput ? 2 : 0) |
                                  (control.Transparent ? 1 : 0)));
    PutWord(control.Delay);
    Put(control.Transparent.value_or(0));
    Put(0);
  }
  const bool hasMap = !frame.LocalMap.empty();
  const std::uint8_t bits = hasMap ? MapBits(frame.LocalMap.size()) : screenBits_;
  // The code size follows the map the frame is drawn with, widened when an
  // index lies beyond it, so that no index is lost.
  const std::uint8_t highest =
      frame.Indices.empty() ? 0 : *std::max_element(frame.Indices.begin(), frame.Indices.end());
  const std::uint8_t codeBits = std::max(bits, MapBits(std::size_t{highest} + 1));
  VectorSink sink{*out_};
  Put(',');
  records::WriteImageDescriptor(sink, frame.Left, frame.Top, frame.Width, frame.Height,
                                hasMap ? bits : 1, hasMap, frame.Interlaced);
  if (hasMap) PutMap(frame.LocalMap, bits);

  lzw::EncoderState& encoder = *encoder_;
  encoder.MapBits = codeBits;
  encoder.NewRaster = true;
  // The rows in the raster's order: the passes' for an interlaced frame,
  // else the single pass (5), top to bottom.
  mirpa::PassRow<std::uint32_t> at{static_cast<std::uint16_t>(frame.Interlaced ? 1 : 5), 0};
  for (std::uint32_t n = 0; n < frame.Height; ++n) {
    EncodePixels(encoder, std::span(frame.Indices).subspan(at.Y * width, width), sink);
    at = mirpa::NextPassRow<std::uint32_t>(at, 0, frame.Height, frame.Height);
  }
  FinishRaster(encoder, sink);
  return true;
}

void GifWriter::Finish() {
  Put(';');
}

WriteResult WriteGif(const mirpa::GifFile& file, GifVersion version) {
  WriteResult result;
  const bool gif89a =
      version == GifVersion::Gif89a || (version == GifVersion::Auto && HasExtensions(file));
  GifWriter writer(result.Bytes);
  writer.Begin(file.Screen, gif89a, file.LoopCount);
  for (const std::string& comment : file.Comments) writer.Comment(comment);
  for (std::size_t i = 0; i < file.Frames.size(); ++i)
    if (!writer.Add(file.Frames[i]) && result.Error.empty())
      result.Error = "frame " + std::to_string(i) +
                     ": its indices are not width x height, or its map has more than 256 colours";
  writer.Finish();
  return result;
}

}  // namespace tolve
