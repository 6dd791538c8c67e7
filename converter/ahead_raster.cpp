// What a worker makes of a raster read ahead: a decoder of its own decodes
// it from its bytes into a buffer of the image's size, and an encoder of its
// own encodes that buffer in the output's row order. A raster whose decode
// could come out differently from the one-thread run's in any way (refused,
// cut by the end of the input, running on past its image, or ending where
// the bytes it leaves unread are not plain) is not Usable.
#include "converter/ahead_raster.h"

#include <exception>
#include <memory>
#include <utility>

#include "converter/row_store.h"
#include "gif/lzw_decode.h"
#include "gif/lzw_encode.h"
#include "gif/raster_decoder.h"

namespace wevlin {

namespace {

using Pieces = std::span<const std::span<const std::uint8_t>>;

// The raster's bytes where the input holds them, piece after piece, as the
// decoder reads them: zeros past their end, as from a file that has run
// out. The decoder looks ahead within one piece only (Window) and gives back
// only bytes of the piece it reads.
struct PiecesSource : mirpa::MemorySource {
  Pieces All;
  std::size_t Next = 0;    // the piece after the one being read
  std::size_t Before = 0;  // the bytes of the pieces before it

  std::uint8_t ReadByte() {
    if (Pos < Bytes.size()) [[likely]]
      return Bytes[Pos++];
    return NextPiece();
  }
  std::uint8_t NextPiece() {
    while (Pos == Bytes.size() && Next < All.size()) {
      Before += Bytes.size();
      Bytes = All[Next++];
      Pos = 0;
    }
    return Pos < Bytes.size() ? Bytes[Pos++] : 0;
  }
  std::size_t Used() const { return Before + Pos; }
};

// True when the one-thread run takes exactly the raster's `size` bytes: the
// decoder read its zero-length block (or stopped right before it), or
// stopped within a sub-block's data, whose rest and the following
// sub-blocks are skipped by their lengths. A decoder that stops right at
// another sub-block's length byte may leave it for the block loop,
// depending on bits unused.
bool EndsLikeOneThread(Pieces raster, std::size_t size, std::size_t used) {
  if (used + 1 >= size) return true;
  std::size_t piece = 0, start = 0;  // the piece holding byte `at`, and its offset
  for (std::size_t at = 1; at < size;) {
    if (at == used) return false;
    while (at - start >= raster[piece].size()) start += raster[piece++].size();
    at += std::size_t{1} + raster[piece][at - start];
  }
  return true;
}

void Decode(AheadRaster& raster) {
  thread_local mirpa::RasterDecoder decoder;
  const auto area = static_cast<std::size_t>(raster.Shape.Area);
  raster.Pixels.resize(area + 2 * mirpa::RoomSlack + 16);
  PiecesSource source{{}, raster.Source};
  mirpa::SpanSink sink{std::span(raster.Pixels).first(area)};
  const std::int16_t result = decoder.Decode(source, sink, raster.Shape.Bound);
  raster.Count = sink.Count;
  raster.Usable = result == 0 && sink.Count <= area &&
                  EndsLikeOneThread(raster.Source, raster.Size, source.Used());
  // A raster that fills its image exactly leaves in the screen copy just
  // its pixels, which the one-thread run then reads back in the output's
  // order: they are encoded from here.
  raster.Encodes = raster.Usable && sink.Count == area && area > 0;
}

// The decoded image's rows in the output's order: the index in the input's
// row order of each row the output walk meets.
std::span<const std::uint32_t> OutputOrder(const RasterShape& shape) {
  const auto height = static_cast<std::uint32_t>(shape.Area / shape.Width);
  thread_local std::vector<std::uint32_t> inputRow, order;
  inputRow.resize(height);
  order.clear();
  const auto walk = [height](bool laced, auto onRow) {
    mirpa::PassRow<std::int64_t> at{laced ? FirstLacePass : SinglePass, 0};
    for (std::uint32_t i = 0; i < height; ++i) {
      onRow(i, static_cast<std::size_t>(at.Y));
      at = mirpa::NextPassRow<std::int64_t>(at, 0, height, height);
    }
  };
  walk(shape.InputLaced, [&](std::uint32_t i, std::size_t y) { inputRow[y] = i; });
  walk(shape.OutputLaced, [&](std::uint32_t, std::size_t y) { order.push_back(inputRow[y]); });
  return order;
}

// The rows of the decoded pixels in the output's order, as the encoder of
// the one-thread run writes them, with the bytes handed over by each row.
void Encode(AheadRaster& raster) {
  const std::span<const std::uint8_t> pixels = std::span(raster.Pixels).first(raster.Count);
  const std::size_t width = raster.Shape.Width;
  const std::span<const std::uint32_t> order = OutputOrder(raster.Shape);
  raster.Encoded.clear();
  // Room for any raster of the image, so that the encoder never moves it.
  raster.Encoded.reserve(raster.Count + raster.Count / 2 + 1024);
  // One encoder a thread, as the one-thread run keeps one for every raster:
  // a raster that starts clears its tables (one given up halfway, by an
  // exception, is dropped so). Made on the heap at the thread's first
  // raster: as a thread's own static data it would be copied into every
  // thread the process starts.
  thread_local std::unique_ptr<tolve::lzw::EncoderState> state;
  if (!state) state = std::make_unique<tolve::lzw::EncoderState>();
  tolve::lzw::EncoderState& encoder = *state;
  encoder.NewRaster = true;
  encoder.MapBits = raster.Shape.MapBits;
  encoder.RasterPixels = static_cast<std::uint32_t>(raster.Count);
  tolve::VectorSink sink{raster.Encoded};
  raster.RowEnds.clear();
  raster.RowEnds.reserve(order.size());
  for (const std::uint32_t row : order) {
    tolve::EncodePixels(encoder, pixels.subspan(std::size_t{row} * width, width), sink);
    raster.RowEnds.push_back(raster.Encoded.size());
  }
  tolve::FinishRaster(encoder, sink);
}

}  // namespace

void DecodeAndEncode(AheadRaster& raster) {
  try {
    Decode(raster);
  } catch (...) {
    raster.Usable = raster.Encodes = false;
  }
  const bool encodes = raster.Encodes;
  // The flow may take the pixels, and give the raster back, from here on.
  raster.Decoded.set_value();
  if (!encodes) return;
  try {
    Encode(raster);
    raster.EncodeDone.set_value();
  } catch (...) {
    raster.EncodeDone.set_exception(std::current_exception());
  }
}

}  // namespace wevlin
