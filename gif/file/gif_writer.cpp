// The whole-file writer: records written into the caller's byte vector, each
// raster through the LZW encoder on the writer's own state; the kept blocks
// as they stood, those the simple fields are read from by the rule at
// WriteGif.
#include "gif/file/gif_writer.h"

#include <algorithm>
#include <array>

#include "gif/file/frame_encoding.h"
#include "gif/file/frame_optimizer.h"
#include "gif/file/one_map.h"
#include "gif/stream/lzw_encode.h"
#include "gif/stream/record_writers.h"

namespace tolve {
namespace {

using mirpa::Extension;

constexpr std::uint8_t Introducer = '!';
// The application name under which the looping extension is known.
constexpr std::string_view LoopingApplication = "NETSCAPE2.0";

std::size_t Pixels(const mirpa::Frame& frame) {
  return std::size_t{frame.Width} * frame.Height;
}

// What GifVersion::Auto writes GIF89a for.
bool WantsGif89a(const mirpa::GifFile& file) {
  if (file.Signature == "GIF89a" || !file.Comments.empty() || file.LoopCount ||
      !file.Trailing.empty() || file.Screen.AspectRatio != 0)
    return true;
  for (const mirpa::Frame& frame : file.Frames)
    if (frame.Control || !frame.Extensions.empty()) return true;
  return false;
}

// Sub-blocks of `data`, 255 bytes at most each, and the terminator.
void AppendSubBlocks(std::vector<std::uint8_t>& out, std::span<const std::uint8_t> data) {
  while (!data.empty()) {
    const std::size_t length = std::min<std::size_t>(data.size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(length));
    data = data.subspan(length);
  }
  out.push_back(0);
}

// The writer's own forms of the blocks the simple fields are read from.
Extension ControlBlock(const mirpa::FrameControl& control) {
  const auto delay = records::Word(control.Delay);
  return {mirpa::GraphicControlLabel,
          {4,
           static_cast<std::uint8_t>(((control.Disposal & 7) << 2) | (control.UserInput ? 2 : 0) |
                                     (control.Transparent ? 1 : 0)),
           delay[0], delay[1], control.Transparent.value_or(0), 0}};
}

Extension LoopBlock(std::uint16_t count) {
  const std::size_t name = LoopingApplication.size();
  const auto word = records::Word(count);
  Extension block{mirpa::ApplicationLabel, std::vector<std::uint8_t>(1 + name + 5)};
  block.SubBlocks[0] = static_cast<std::uint8_t>(name);
  std::copy(LoopingApplication.begin(), LoopingApplication.end(), block.SubBlocks.begin() + 1);
  const std::array<std::uint8_t, 5> data{3, 1, word[0], word[1], 0};
  std::copy(data.begin(), data.end(),
            block.SubBlocks.begin() + 1 + static_cast<std::ptrdiff_t>(name));
  return block;
}

// The first error only.
void Note(WriteError& error, WriteError found) {
  if (!error) error = std::move(found);
}

// The frame a read error concerns: the one it cut or stopped short, else
// the count of frames that start before it.
std::size_t FrameOfError(const mirpa::GifFile& file) {
  std::size_t before = 0;
  while (before < file.Frames.size() && file.Frames[before].Offset < file.Error.Offset) ++before;
  if (before > 0) {
    const mirpa::Frame& last = file.Frames[before - 1];
    if (last.Cut || last.Decoded < Pixels(last)) return before - 1;
  }
  return before;
}

}  // namespace

// What WriteGif writes at the places of the comments and of the looping
// block, from the file's fields.
struct FileFields {
  const mirpa::GifFile& File;
  std::size_t Places = 0;               // comment blocks kept in the file
  std::size_t PlacesSeen = 0;           // of them written so far
  const Extension* LastLoop = nullptr;  // the block LoopCount is read from

  explicit FileFields(const mirpa::GifFile& file) : File(file) {
    auto look = [&](const std::vector<Extension>& blocks) {
      for (const Extension& block : blocks) {
        if (block.Label == mirpa::CommentLabel) ++Places;
        if (block.IsWhole() && block.LoopCount()) LastLoop = &block;
      }
    };
    for (const mirpa::Frame& frame : file.Frames) look(frame.Extensions);
    look(file.Trailing);
  }

  // A comment's place: its comment, and after the last place the rest.
  void CommentAt(GifWriter& writer) {
    const std::size_t k = PlacesSeen++;
    const std::vector<std::string>& comments = File.Comments;
    const std::size_t end = PlacesSeen == Places ? comments.size() : k + 1;
    for (std::size_t i = k; i < end && i < comments.size(); ++i) writer.Comment(comments[i]);
  }
};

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

void GifWriter::Begin(const mirpa::LogicalScreen& screen, GifVersion version,
                      std::optional<std::uint16_t> loopCount) {
  VectorSink sink{*out_};
  records::WriteSignature(sink, version == GifVersion::Gif87a ? "GIF87a" : "GIF89a");
  const bool hasMap = !screen.GlobalMap.empty();
  const std::uint8_t bits = MapBits(screen.GlobalMap.size());
  screenBits_ = bits;
  const std::uint8_t colorBits = screen.ColorBits != 0 ? screen.ColorBits : bits;
  records::WriteScreenDescriptor(sink, screen.Width, screen.Height, screen.Background, colorBits,
                                 bits, hasMap, screen.AspectRatio);
  if (hasMap) PutMap(screen.GlobalMap, bits);
  if (loopCount) PutRaw(LoopBlock(*loopCount));
}

void GifWriter::Comment(std::string_view text) {
  Put(Introducer);
  Put(mirpa::CommentLabel);
  AppendSubBlocks(*out_,
                  std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void GifWriter::PutRaw(const Extension& block) {
  Put(Introducer);
  Put(block.Label);
  out_->insert(out_->end(), block.SubBlocks.begin(), block.SubBlocks.end());
}

Added GifWriter::Block(const Extension& block) {
  WriteError error;
  PutBlocks(std::span(&block, 1), nullptr, nullptr, error);
  if (error) error.Frame = frames_;
  return {std::move(error)};
}

// Each block in turn: a comment's place filled from the file's comments
// (none without a file), the frame's last graphic control from *control and
// the file's last looping block from its LoopCount, each as kept while it
// says the same; the rest as kept, when whole.
void GifWriter::PutBlocks(std::span<const Extension> blocks,
                          const std::optional<mirpa::FrameControl>* control, FileFields* file,
                          WriteError& error) {
  std::size_t lastControl = blocks.size();
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (blocks[i].Label == mirpa::GraphicControlLabel) lastControl = i;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Extension& block = blocks[i];
    if (block.Label == mirpa::CommentLabel) {
      if (file != nullptr) file->CommentAt(*this);
      continue;
    }
    const bool whole = block.IsWhole();
    if (control != nullptr && block.Label == mirpa::GraphicControlLabel) {
      if (!*control) continue;
      if (i == lastControl && (!whole || block.Control() != **control)) {
        PutRaw(ControlBlock(**control));
        continue;
      }
    }
    if (file != nullptr && whole && block.LoopCount()) {
      const std::optional<std::uint16_t>& count = file->File.LoopCount;
      if (!count) continue;
      if (&block == file->LastLoop && block.LoopCount() != count) {
        PutRaw(LoopBlock(*count));
        continue;
      }
    }
    if (!whole) {
      Note(error, {mirpa::ErrorKind::BadBlock,
                   "a kept block's sub-blocks are not whole; it is left out", frames_});
      continue;
    }
    PutRaw(block);
  }
}

Added GifWriter::Add(const mirpa::Frame& frame) {
  return AddFrame(frame, nullptr);
}

Added GifWriter::AddFrame(const mirpa::Frame& frame, FileFields* file) {
  const std::size_t index = frames_++;
  const char* refused = !frame.HoldsItsPixels()       ? "its indices are not width x height"
                        : frame.LocalMap.size() > 256 ? "its map has more than 256 colours"
                                                      : nullptr;
  if (refused != nullptr) {
    // Its comments are the file's, not the frame's: they stay.
    if (file != nullptr)
      for (const Extension& block : frame.Extensions)
        if (block.Label == mirpa::CommentLabel) file->CommentAt(*this);
    return {{mirpa::ErrorKind::BadFrame, refused, index}};
  }
  WriteError error;
  PutBlocks(frame.Extensions, &frame.Control, file, error);
  const bool controlKept =
      std::any_of(frame.Extensions.begin(), frame.Extensions.end(),
                  [](const Extension& block) { return block.Label == mirpa::GraphicControlLabel; });
  if (frame.Control && !controlKept) PutRaw(ControlBlock(*frame.Control));

  const bool hasMap = !frame.LocalMap.empty();
  const std::uint8_t bits = hasMap ? MapBits(frame.LocalMap.size()) : screenBits_;
  VectorSink sink{*out_};
  Put(',');
  records::WriteImageDescriptor(sink, frame.Left, frame.Top, frame.Width, frame.Height,
                                hasMap ? bits : 1, hasMap, frame.Interlaced);
  if (hasMap) PutMap(frame.LocalMap, bits);
  PutRaster(frame);
  if (error) error.Frame = index;
  return {std::move(error)};
}

// The raster as frame_encoding.h writes it.
void GifWriter::PutRaster(const mirpa::Frame& frame) {
  VectorSink sink{*out_};
  EncodeFrameRaster(*encoder_, frame, screenBits_, sink, narrowCodes_);
}

void GifWriter::Finish() {
  Put(';');
}

WriteResult GifWriter::WriteFile(const mirpa::GifFile& file, GifVersion version, bool narrowCodes) {
  WriteResult result;
  if (version == GifVersion::Auto)
    version = WantsGif89a(file) ? GifVersion::Gif89a : GifVersion::Gif87a;
  FileFields fields(file);
  GifWriter writer(result.Bytes);
  writer.narrowCodes_ = narrowCodes;
  writer.Begin(file.Screen, version, fields.LastLoop == nullptr ? file.LoopCount : std::nullopt);
  if (fields.Places == 0)
    for (const std::string& comment : file.Comments) writer.Comment(comment);
  for (const mirpa::Frame& frame : file.Frames)
    if (Added added = writer.AddFrame(frame, &fields); !added)
      Note(result.Error, std::move(added.Error));
  writer.PutBlocks(file.Trailing, nullptr, &fields, result.Error);  // its frame: the count
  writer.Finish();
  if (file.Error)
    Note(result.Error, {file.Error.Kind,
                        "the file was read with an error (" + file.Error.Message +
                            "), and is written as it was read",
                        FrameOfError(file)});
  return result;
}

WriteResult WriteGif(const mirpa::GifFile& file, GifVersion version) {
  return GifWriter::WriteFile(file, version, false);
}

WriteResult WriteGif(const mirpa::GifFile& file, const WriteOptions& options) {
  WriteResult best = WriteGif(file, options.Version);
  const bool refused = std::any_of(file.Frames.begin(), file.Frames.end(), [](const auto& frame) {
    return !frame.HoldsItsPixels() || frame.LocalMap.size() > 256;
  });
  if (!options.Optimize || refused) return best;
  // The frames optimized on the file's maps, and on one map for them all.
  const auto smallest = [&](const mirpa::GifFile& from) {
    std::optional<std::vector<mirpa::Frame>> frames = OptimizeFrames(from);
    if (!frames) return;
    const mirpa::GifFile smaller{from.Signature, from.Screen,   std::move(*frames), from.Comments,
                                 from.LoopCount, from.Trailing, from.Error};
    WriteResult written = GifWriter::WriteFile(smaller, options.Version, true);
    if (written.Bytes.size() < best.Bytes.size()) best = std::move(written);
  };
  smallest(file);
  if (const std::optional<mirpa::GifFile> one = InOneMap(file)) smallest(*one);
  return best;
}

}  // namespace tolve
