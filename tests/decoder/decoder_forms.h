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

// One pixel and how many bytes had been read when the sink got it (rasters
// here are far below 4 GiB; the narrower count halves the memory a run
// records).
struct Seen {
  std::uint16_t Pixel;
  std::uint32_t Reads;
  bool operator==(const Seen&) const = default;
};

struct Run {
  std::int16_t Result = 0;
  std::vector<Seen> Pixels;  // the forms that see the source: each pixel where it was read
  Bytes Kept;                // the forms into memory: the pixels they kept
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
  Record->push_back({pixel, static_cast<std::uint32_t>(InputPos)});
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

// A raster decoded for the state it leaves alone, for the next one to start
// from: the inline form over a sink of strings that drops them, which leaves
// the callback form's state (the "strings" form below is held to that) at a
// fraction of its cost.
struct DroppingSink {
  void Put(std::uint16_t) {}
  void PutString(const std::uint8_t*, std::size_t) {}
};
inline void DecodeUnrecorded(std::span<const std::uint8_t> raster) {
  mirpa::MemorySource source{raster};
  DroppingSink sink;
  mirpa::DecodeRaster(source, sink);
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
  void Put(std::uint16_t pixel) {
    Out->push_back({pixel, static_cast<std::uint32_t>(Source->Pos)});
  }
};
struct StringRecorder : PixelRecorder {
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
      Out->push_back({pixels[i], static_cast<std::uint32_t>(Source->Pos)});
  }
};
static_assert(!mirpa::StringSink<PixelRecorder> && mirpa::StringSink<StringRecorder>);

// Room for `expected` pixels is made at once.
template <class Sink>
Run DecodeInline(std::span<const std::uint8_t> raster, std::size_t expected = 0) {
  Run run;
  run.Pixels.reserve(expected);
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
  run.Kept.assign(room, 0xEE);
  mirpa::MemorySource source{raster};
  Sink sink;
  sink.Pixels = run.Kept;
  run.Result = mirpa::DecodeRaster(source, sink);
  run.Kept.resize(std::min(sink.Count, room));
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
                        run.Kept.insert(run.Kept.end(), full.begin(), full.end());
                      }};
  run.Result = mirpa::DecodeRaster(source, sink);
  run.Kept.insert(run.Kept.end(), row.begin(),
                  row.begin() + static_cast<std::ptrdiff_t>(sink.Filled));
  run.Consumed = source.Pos;
  run.State = DecoderState::Now();
  return run;
}

// Whether a form into memory kept those of the `expected` pixels that fit
// in `room`. Sinks into memory keep bytes, where only a corrupt raster's
// first code after a clear can be wider.
inline bool KeptPixels(const Bytes& kept, const std::vector<Seen>& expected, std::size_t room) {
  if (kept.size() != std::min(room, expected.size())) return false;
  for (std::size_t i = 0; i < kept.size(); ++i)
    if (kept[i] != static_cast<std::uint8_t>(expected[i].Pixel)) return false;
  return true;
}
// The state with the first pixel of the last string as a byte: a string
// that starts with a root above 255 (a minimum code size of 9) leaves that
// root whole as FirstChar where the decoder follows prefixes to it, and its
// low byte where it places strings from values or copies them in memory.
inline DecoderState WithByteFirstChar(DecoderState state) {
  state.FirstChar &= 0xFF;
  return state;
}

// Decodes `raster` after `before` in every form and compares each with the
// callback form; the first difference found, or "" when they all agree.
// `reference`, when given, gets the callback form's run.
inline std::string FormsDisagreement(const std::vector<std::uint8_t>& before,
                                     const std::vector<std::uint8_t>& raster,
                                     Run* reference = nullptr) {
  // Each form starts from the tables `before` leaves.
  auto after = [&](auto decode) {
    DecodeUnrecorded(before);
    return decode();
  };
  Run own;
  Run& expected = reference != nullptr ? *reference : own;
  expected = after([&] { return DecodePublic(raster); });
  const std::size_t total = expected.Pixels.size();
  std::string found;
  // The forms that see the source give its pixels where it gave them; the
  // forms into memory keep those that fit in `room`, as bytes.
  auto check = [&](const Run& run, bool positions, std::size_t room, const std::string& form) {
    if (!found.empty()) return;
    const bool samePixels =
        positions ? run.Pixels == expected.Pixels : KeptPixels(run.Kept, expected.Pixels, room);
    const bool sameState = positions
                               ? run.State == expected.State
                               : WithByteFirstChar(run.State) == WithByteFirstChar(expected.State);
    const char* what = run.Result != expected.Result       ? "result"
                       : run.Consumed != expected.Consumed ? "bytes consumed"
                       : !sameState                        ? "state left"
                       : !samePixels                       ? "pixels"
                                                           : nullptr;
    if (what != nullptr) found = form + ": " + what;
  };
  check(after([&] { return DecodeInline<PixelRecorder>(raster, total); }), true, total,
        "pixel at a time");
  check(after([&] { return DecodeInline<StringRecorder>(raster, total); }), true, total, "strings");
  for (std::size_t width : {1u, 7u, 64u})
    check(after([&] { return DecodeIntoRows(raster, width); }), false, total,
          "rows of " + std::to_string(width));
  // Room to spare lets even a short raster be copied from the output.
  for (std::size_t room : {total, total / 2, total + mirpa::lzw::SmallOutput}) {
    for (const std::string_view form : {"span", "placing span", "refusing span"}) {
      std::size_t count = 0;
      Run run = after([&] {
        return form == "span"           ? DecodeIntoSpan<mirpa::SpanSink>(raster, room, &count)
               : form == "placing span" ? DecodeIntoSpan<PlacingSpan>(raster, room, &count)
                                        : DecodeIntoSpan<RefusingSpan>(raster, room, &count);
      });
      const std::string name = std::string(form) + ", room " + std::to_string(room);
      // The pixels that fit; the span's count is of all of them.
      if (count != total && found.empty()) found = name + ": pixel count";
      check(run, false, room, name);
    }
  }
  return found;
}

}  // namespace decodertest::forms
