// Reads arbitrary streams' records as a viewer does, and decodes each of
// the first images' rasters (of images up to MaxImagePixels) in every form of the decoder (the
// callback form, the inline forms over sinks of single pixels, of strings, of rows and of spans,
// and Wevlin's row store against the same store taking one pixel at a time, in one of its
// rectangles), each after the raster before it; a form that hands on other pixels, at other read
// positions, or ends with another result, other bytes consumed or another state than the callback
// form is a finding. The image descriptor sets the run-on bound, as in the programs. (The viewers'
// sinks are their flows' own and are fuzzed through fuzz_vindra and fuzz_panorel.)
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "gif/decoder.h"
#include "tests/converter/row_store_forms.h"
#include "tests/decoder/decoder_forms.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

const std::uint8_t* Data;
std::size_t Size;
std::size_t Pos;

// The records' bytes: the input, then zeros.
std::uint8_t ReadRecordByte() {
  return Pos < Size ? Data[Pos++] : (++Pos, 0);
}

// Images compared per input; a longer stream adds little but time.
constexpr int MaxImages = 2;
// The largest image compared, as large as the whole-file targets' frames
// (fuzzgif::SmallLimits): each form runs to the image's run-on bound (2 x
// its pixels + 65,536), some 25 decodes in all, and the runs of a larger
// image can take tenths of a second. The forms' ways all turn at sizes well
// inside it (SmallOutput, the bound of the smallest image). An image beyond
// it ends the input; fuzz_decoder decodes images of every size.
constexpr std::uint64_t MaxImagePixels = std::uint64_t{1} << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Data = data;
  Size = size;
  Pos = 0;
  mirpa::GifReadByte = ReadRecordByte;
  mirpa::ActiveMap = 0;
  mirpa::ReadSignature();
  mirpa::ReadScreenDescriptor();
  if (mirpa::HasGlobalMap) mirpa::ReadColorMap();
  Bytes before;
  for (int images = 0; Pos < Size && images < MaxImages;) {
    const std::uint8_t block = ReadRecordByte();
    if (block == ',') {
      mirpa::ReadImageDescriptor();
      if (std::uint64_t{mirpa::GifInfo.ImageWidth} * mirpa::GifInfo.ImageHeight > MaxImagePixels)
        break;
      mirpa::ActiveMap = mirpa::HasLocalMap ? 1 : 0;
      if (mirpa::HasLocalMap) mirpa::ReadColorMap();
      const Bytes raster(data + std::min(Pos, size), data + size);
      decodertest::forms::Run run;
      if (!decodertest::forms::FormsDisagreement(before, raster, &run).empty()) std::abort();
      namespace rowstore = wevlintest::rowstore;
      // One of the row store's rectangles an image, picked by where its
      // raster starts in the input.
      const rowstore::Rectangle& r = rowstore::Rectangles[Pos % std::size(rowstore::Rectangles)];
      if (!(rowstore::DecodeInto<wevlin::RowStoreSink>(raster, r) ==
            rowstore::DecodeInto<rowstore::OnePixelAtATime>(raster, r)))
        std::abort();
      // Past the raster as the callback form read it, then on with the
      // records.
      Pos += run.Consumed;
      mirpa::GifReadByte = ReadRecordByte;
      if (run.Result != 0) break;
      before = raster;
      ++images;
    } else if (block == '!') {
      mirpa::SkipExtension();
    }
  }
  return 0;
}
