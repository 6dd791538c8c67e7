/*
 * Decodes a GIF held in memory through the mirpa library's global state and callbacks, and returns
 * its parts as plain values. DecodeStream installs a local feed and the pixel sink, then
 * ReadStream walks the blocks. The sink, PlacePixel, finds its image through the file-wide Place,
 * so StartPlacement must run before each raster, and two decodes cannot overlap.
 */
#include "tests/support/mirpa_host.h"

#include "gif/stream/decoder_internal.h"

namespace decodertest {
namespace {

// The image being filled by PlacePixel.
struct Placement {
  DecodedImage* Image = nullptr;
  int CurX = 0;
  mirpa::PassRow<int> At{5, 0};
  int RowsLeft = 0;       // rows not yet filled; pixels after the last are extra
  std::size_t Extra = 0;  // pixels after the last row
  std::size_t ExtraBound = 0;
} Place;

// Images larger than this (a damaged descriptor) are decoded but not kept:
// their pixels only count against the bound.
constexpr std::size_t MaxKeptPixels = std::size_t{1} << 20;

void StartPlacement(DecodedImage& image, std::size_t bound) {
  // Interlaced images start in pass 1, others in pass 5. RowsLeft stays 0 until the size is
  // accepted, so for 2000 x 1000 (2,000,000 pixels against 1,048,576) every pixel counts as extra.
  Place =
      Placement{&image, 0, {static_cast<std::uint16_t>(image.Interlaced ? 1 : 5), 0}, 0, 0, bound};
  std::size_t area = static_cast<std::size_t>(image.Width) * image.Height;
  if (image.Width == 0 || area > MaxKeptPixels) return;
  image.Pixels.assign(area, 0);
  Place.RowsLeft = image.Height;
}

void PlacePixel(std::uint16_t pixel) {
  DecodedImage& image = *Place.Image;
  ++image.Delivered;
  // Reads counts calls, so a value equal to the size still means the last byte read was a real
  // one.
  if (Current->ReadsPastEnd == 0 && Current->Reads <= Current->Bytes.size())
    ++image.DeliveredFromInput;
  if (Place.RowsLeft == 0) {
    // Bound 0 throws on the first extra pixel; bound 3 lets three pass and throws on the fourth.
    if (++Place.Extra > Place.ExtraBound) throw RunBound();
    return;
  }
  image.Pixels[static_cast<std::size_t>(Place.At.Y) * image.Width + Place.CurX] =
      static_cast<std::uint8_t>(pixel);
  if (++Place.CurX < image.Width) return;
  Place.CurX = 0;
  --Place.RowsLeft;
  Place.At =
      mirpa::NextPassRow(Place.At, 0, image.Height, static_cast<std::uint32_t>(image.Height));
}

std::vector<std::uint8_t> ActiveMapBytes() {
  std::vector<std::uint8_t> map;
  for (std::size_t i = 0; i < mirpa::GifInfo.Colors(mirpa::ActiveMap); ++i) {
    map.push_back(mirpa::MapRed[i]);
    map.push_back(mirpa::MapGreen[i]);
    map.push_back(mirpa::MapBlue[i]);
  }
  return map;
}

void ReadStream(Feed& feed, std::size_t pixelBound, DecodedStream& out) {
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  out.Signature = mirpa::GifSignature;
  mirpa::ReadScreenDescriptor();
  out.ScreenWidth = mirpa::GifInfo.ScreenWidth;
  out.ScreenHeight = mirpa::GifInfo.ScreenHeight;
  out.ColorBits = mirpa::GifInfo.ColorBits;
  out.Background = mirpa::GifInfo.Background;
  out.HasGlobalMap = mirpa::HasGlobalMap;
  if (mirpa::HasGlobalMap) {
    mirpa::ReadColorMap();
    out.GlobalMap = ActiveMapBytes();
  }
  // A byte that opens no known block is passed over.
  while (!feed.Exhausted()) {
    std::uint8_t block = FeedByte();
    if (block == ';') break;
    if (block == '!') {
      mirpa::SkipExtension();
    } else if (block == ',') {
      mirpa::ReadImageDescriptor();
      DecodedImage image;
      image.Left = mirpa::GifInfo.ImageLeft;
      image.Top = mirpa::GifInfo.ImageTop;
      image.Width = mirpa::GifInfo.ImageWidth;
      image.Height = mirpa::GifInfo.ImageHeight;
      image.Interlaced = mirpa::Interlaced;
      image.HasLocalMap = mirpa::HasLocalMap;
      mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
      if (mirpa::HasLocalMap) mirpa::ReadColorMap();
      image.Map = ActiveMapBytes();
      out.Images.push_back(std::move(image));
      // Place points into out.Images, so the image is stored first; a later push_back may move it,
      // but Place is then set anew before the next raster.
      StartPlacement(out.Images.back(), pixelBound);
      out.Images.back().Result = mirpa::DecodeRaster();
      if (out.Images.back().Result != 0) break;
      // A raster that ended on its end code before its data's end: the
      // rest of its sub-blocks is data, skipped as the programs do.
      if (mirpa::BlockLeft > 0 || mirpa::BitsLeft > 0) mirpa::SkipSubBlocks();
    }
  }
}

}  // namespace

DecodedStream DecodeStream(const std::vector<std::uint8_t>& bytes, std::size_t pixelBound) {
  Feed feed;
  feed.Bytes = bytes;
  feed.MaxReadsPastEnd = std::size_t{1} << 20;
  Install(feed);
  // Must follow Install, which sets RecordPixel as the sink.
  mirpa::GifPutPixel = PlacePixel;
  DecodedStream out;
  try {
    // Filled by reference, so what was decoded before a RunBound is still returned.
    ReadStream(feed, pixelBound, out);
  } catch (const RunBound&) {
    out.Stopped = true;
  }
  // The feed is local, so the global pointer must not outlive it.
  Current = nullptr;
  return out;
}

}  // namespace decodertest
