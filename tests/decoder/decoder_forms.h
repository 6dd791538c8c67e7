// The raster decoder's forms side by side, for the forms test and the forms
// fuzz target: the callback form over bytes in memory, and the inline forms
// (sinks of single pixels and of strings that note where the source stood at
// each pixel, rows, and spans that copy, only place, or are refused every
// third room), each run after another raster so that the tables start as it
// left them, and compared with the callback form: the same pixels in the
// same order, each at the same point of the input, the same result, the
// same bytes consumed and the same tables and bit reader left behind.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "gif/decoder.h"
#include "gif/lzw_decode.h"
#include "gif/stream/decoder_internal.h"

namespace decodertest::forms {

using Bytes = std::vector<std::uint8_t>;

// What a run leaves behind.
struct DecoderState {
  std::array<std::uint16_t, mirpa::TableSize> Prefix;
  std::array<std::uint8_t, mirpa::TableSize> Suffix;
  std::uint16_t InitCodeSize, CodeSize, OldCode, InCode, FirstChar, BlockLeft;
  std::int16_t FreeCode, MaxCode, BitsLeft;
  std::uint32_t BitBuffer;
  bool operator==(const DecoderState&) const = default;

  static DecoderState Now() {
    return {mirpa::Prefix,   mirpa::Suffix,  mirpa::InitCodeSize, mirpa::CodeSize,
            mirpa::OldCode,  mirpa::InCode,  mirpa::FirstChar,    mirpa::BlockLeft,
            mirpa::FreeCode, mirpa::MaxCode, mirpa::BitsLeft,     mirpa::BitBuffer};
  }
};

// One pixel and how many bytes had been read when the sink got it.
struct Seen {
  std::uint16_t Pixel;
  std::size_t Reads;
  bool operator==(const Seen&) const = default;
};

struct Run {
  std::int16_t Result = 0;
  std::vector<Seen> Pixels;
  std::size_t Consumed = 0;
  DecoderState State{};
};

// --- the callback form ---
inline std::span<const std::uint8_t> Input;
inline std::size_t InputPos = 0;
inline std::vector<Seen>* Record = nullptr;
inline std::uint8_t ReadInput() {
  return InputPos < Input.size() ? Input[InputPos++] : 0;
}
inline void RecordPixel(std::uint16_t pixel) {
  Record->push_back({pixel, InputPos});
}

inline Run DecodePublic(std::span<const std::uint8_t> raster) {
  Run run;
  Input = raster;
  InputPos = 0;
  Record = &run.Pixels;
  mirpa::GifReadByte = ReadInput;
  mirpa::GifPutPixel = RecordPixel;
  run.Result = mirpa::DecodeRaster();
  run.Consumed = InputPos;
  run.State = DecoderState::Now();
  return run;
}

// --- inline forms: a memory source, and sinks that see it ---
// A memory source that the sinks look at, so not one the decoder may copy.
struct WatchedSource : mirpa::MemorySource {
  static constexpr bool WorksOnACopy = false;
};
static_assert(mirpa::lzw::WorksOnACopy<mirpa::MemorySource> &&
              !mirpa::lzw::WorksOnACopy<WatchedSource>);

struct PixelRecorder {
  const WatchedSource* Source;
  std::vector<Seen>* Out;
  void Put(std::uint16_t pixel) { Out->push_back({pixel, Source->Pos}); }
};
struct StringRecorder : PixelRecorder {
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) Out->push_back({pixels[i], Source->Pos});
  }
};
static_assert(!mirpa::StringSink<PixelRecorder> && mirpa::StringSink<StringRecorder>);

template <class Sink>
Run DecodeInline(std::span<const std::uint8_t> raster) {
  Run run;
  WatchedSource source;
  source.Bytes = raster;
  Sink sink;
  sink.Source = &source;
  sink.Out = &run.Pixels;
  run.Result = mirpa::DecodeRaster(source, sink);
  run.Consumed = source.Pos;
  run.State = DecoderState::Now();
  return run;
}

// A sink into memory that does not let the decoder copy from its output, so
// every table places its strings (from their values when short), where the
// span sink places only some.
struct PlacingSpan : mirpa::SpanSink {
  static constexpr bool CopiesFromOutput = false;
};
static_assert(mirpa::PlacesStrings<PlacingSpan> && mirpa::lzw::HasSlack<PlacingSpan> &&
              !mirpa::CopiesFromOutput<PlacingSpan> && mirpa::CopiesFromOutput<mirpa::SpanSink>);
// One that turns down every third room it is asked for, so that each way a
// string can take when its place is refused is taken too.
struct RefusingSpan : mirpa::SpanSink {
  static constexpr bool CopiesFromOutput = false;
  std::size_t Asked = 0;
  std::uint8_t* Room(std::size_t n) { return ++Asked % 3 == 0 ? nullptr : SpanSink::Room(n); }
};

// Pixels into an image of `room` pixels: the ones that fit, and the count.
template <class Sink>
Run DecodeIntoSpan(std::span<const std::uint8_t> raster, std::size_t room, std::size_t* count) {
  Run run;
  Bytes image(room, 0xEE);
  mirpa::MemorySource source{raster};
  Sink sink;
  sink.Pixels = image;
  run.Result = mirpa::DecodeRaster(source, sink);
  for (std::size_t i = 0; i < std::min(sink.Count, room); ++i) run.Pixels.push_back({image[i], 0});
  *count = sink.Count;
  run.Consumed = source.Pos;
  run.State = DecoderState::Now();
  return run;
}

// Pixels in rows of `width`: the full rows in order, then the partial one.
inline Run DecodeIntoRows(std::span<const std::uint8_t> raster, std::size_t width) {
  Run run;
  Bytes row(width);
  mirpa::MemorySource source{raster};
  mirpa::RowSink sink{std::span<std::uint8_t>(row), [&](std::span<const std::uint8_t> full) {
                        for (std::uint8_t p : full) run.Pixels.push_back({p, 0});
                      }};
  run.Result = mirpa::DecodeRaster(source, sink);
  for (std::size_t i = 0; i < sink.Filled; ++i) run.Pixels.push_back({row[i], 0});
  run.Consumed = source.Pos;
  run.State = DecoderState::Now();
  return run;
}

inline std::vector<Seen> LowBytesOnly(std::vector<Seen> pixels) {
  for (Seen& s : pixels) s = {static_cast<std::uint16_t>(s.Pixel & 0xFF), 0};
  return pixels;
}

// Decodes `raster` after `before` in every form and compares each with the
// callback form; the first difference found, or "" when they all agree.
inline std::string FormsDisagreement(const std::vector<std::uint8_t>& before,
                                     const std::vector<std::uint8_t>& raster) {
  auto after = [&](auto decode) {
    DecodePublic(before);
    return decode();
  };
  const Run reference = after([&] { return DecodePublic(raster); });
  std::string found;
  auto check = [&](const Run& run, const Run& expected, bool positions, const std::string& form) {
    if (!found.empty()) return;
    const char* what = run.Result != expected.Result       ? "result"
                       : run.Consumed != expected.Consumed ? "bytes consumed"
                       : !(run.State == expected.State)    ? "state left"
                       // Sinks into memory keep bytes; only a corrupt
                       // raster's first code after a clear can be wider.
                       : (positions ? !(run.Pixels == expected.Pixels)
                                    : !(LowBytesOnly(run.Pixels) == LowBytesOnly(expected.Pixels)))
                           ? "pixels"
                           : nullptr;
    if (what != nullptr) found = form + ": " + what;
  };
  check(after([&] { return DecodeInline<PixelRecorder>(raster); }), reference, true,
        "pixel at a time");
  check(after([&] { return DecodeInline<StringRecorder>(raster); }), reference, true, "strings");
  for (std::size_t width : {1u, 7u, 64u})
    check(after([&] { return DecodeIntoRows(raster, width); }), reference, false,
          "rows of " + std::to_string(width));
  const std::size_t total = reference.Pixels.size();
  // Room to spare lets even a short raster be copied from the output.
  for (std::size_t room : {total, total / 2, total + mirpa::lzw::SmallOutput}) {
    // The pixels that fit; the span's count is of all of them.
    Run clipped = reference;
    for (std::size_t i = room; i < total; ++i) clipped.Pixels[i] = {0, 0};
    for (const std::string_view form : {"span", "placing span", "refusing span"}) {
      std::size_t count = 0;
      Run run = after([&] {
        return form == "span"           ? DecodeIntoSpan<mirpa::SpanSink>(raster, room, &count)
               : form == "placing span" ? DecodeIntoSpan<PlacingSpan>(raster, room, &count)
                                        : DecodeIntoSpan<RefusingSpan>(raster, room, &count);
      });
      const std::string name = std::string(form) + ", room " + std::to_string(room);
      if (count != total && found.empty()) found = name + ": pixel count";
      run.Pixels.resize(total, {0, 0});
      check(run, clipped, false, name);
    }
  }
  return found;
}

}  // namespace decodertest::forms
