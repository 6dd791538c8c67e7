// The LZW decoder's pixel sinks: what a sink must offer (PixelSink) and
// what it may offer more, each letting the decoder take a faster way
// (StringSink, PlacesStrings, RoomHasSlack, CopiesFromOutput), and the
// library's sinks: the callback form's, the image in memory, the row at a
// time.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "gif/stream/decoder.h"

namespace mirpa {

// Where the pixels go: Put takes one. A pixel is below 256 except for the
// first code after a clear in a corrupt raster, which is passed on whole.
template <class S>
concept PixelSink = requires(S& sink, std::uint16_t pixel) {
  sink.Put(pixel);
};

// A sink that also takes a whole decoded string at once, first pixel first.
template <class S>
concept StringSink = PixelSink<S> && requires(S& sink, const std::uint8_t* pixels, std::size_t n) {
  sink.PutString(pixels, n);
};

// A sink that says where its next pixels go: Room(n) points at the place of
// the next n pixels, one after the other, when writing them there and then
// calling Advance(n) is all that taking them needs (nullptr when they do not
// fit in one piece, or would finish something the sink has more to do for,
// such as a row). The decoder writes such strings straight into place.
template <class S>
concept PlacesStrings = PixelSink<S> && requires(S& sink, std::size_t n) {
  { sink.Room(n) } -> std::same_as<std::uint8_t*>;
  sink.Advance(n);
};

// Bytes after a Room that the decoder may write freely, in a sink that says
// `static constexpr bool RoomHasSlack = true`: a short string then goes out
// as one 8-byte store. What lies past the pixels taken is undefined.
inline constexpr std::size_t RoomSlack = 8;

// The callback form's sink.
struct CallbackSink {
  void Put(std::uint16_t pixel) { GifPutPixel(pixel); }
};

// A sink that fills an image in memory, pixel after pixel (rows top to
// bottom for an image that is not interlaced); pixels beyond its end are
// counted and dropped. Pixels is the caller's memory, which must be there
// whenever a decode writes through the sink. The decoder writes in pieces:
// up to 16 bytes after the last pixel received may have been overwritten.
// The decoder may copy strings from the pixels it has written
// (CopiesFromOutput).
struct SpanSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
  static constexpr bool CopiesFromOutput = true;
  std::span<std::uint8_t> Pixels;
  std::size_t Count = 0;  // pixels received
  void Put(std::uint16_t pixel) {
    if (Count < Pixels.size()) Pixels[Count] = static_cast<std::uint8_t>(pixel);
    ++Count;
  }
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    if (Count < Pixels.size())
      std::memcpy(&Pixels[Count], pixels, n < Pixels.size() - Count ? n : Pixels.size() - Count);
    Count += n;
  }
  std::uint8_t* Room(std::size_t n) {
    return Count + n + RoomSlack <= Pixels.size() ? Pixels.data() + Count : nullptr;
  }
  void Advance(std::size_t n) { Count += n; }
};

// A sink that gathers one row at a time and hands each full row to
// `onRow(std::span<const std::uint8_t>)`, in the order the raster holds them
// (the interlace passes for an interlaced image). Rows of width 0 are never
// full: such an image's pixels are dropped. The last, partial row stays in
// Row (Filled pixels) when the raster ends. Row is the caller's memory; the
// span handed to onRow is Row itself, its pixels there until the next row
// fills it.
template <class OnRow>
struct RowSink {
  std::span<std::uint8_t> Row;
  OnRow OnFullRow;
  std::size_t Filled = 0;

  void Put(std::uint16_t pixel) {
    if (Row.empty()) return;
    Row[Filled] = static_cast<std::uint8_t>(pixel);
    if (++Filled == Row.size()) RowDone();
  }
  void PutString(const std::uint8_t* pixels, std::size_t n) {
    if (Row.empty()) return;
    while (n > 0) {
      const std::size_t room = Row.size() - Filled;
      const std::size_t take = n < room ? n : room;
      std::memcpy(&Row[Filled], pixels, take);
      pixels += take;
      n -= take;
      Filled += take;
      if (Filled == Row.size()) RowDone();
    }
  }
  std::uint8_t* Room(std::size_t n) {
    return Filled + n < Row.size() ? Row.data() + Filled : nullptr;
  }
  void Advance(std::size_t n) { Filled += n; }

 private:
  void RowDone() {
    Filled = 0;
    OnFullRow(std::span<const std::uint8_t>(Row));
  }
};
template <class OnRow>
RowSink(std::span<std::uint8_t>, OnRow) -> RowSink<OnRow>;

namespace lzw {

template <class S>
concept HasSlack = requires {
  requires S::RoomHasSlack;
};

}  // namespace lzw

// A sink whose pixels lie one after the other in one piece of memory that
// the decoder may read back: Pixels is that memory, Count how many pixels it
// has taken (it places them at Pixels[Count] on, and its Room(n) is that
// place whenever Count + n + RoomSlack <= Pixels.size()), and it says
// `static constexpr bool CopiesFromOutput = true`. The decoder can then copy
// a string from the pixels it wrote earlier instead of following the tables,
// and write strings there without asking for room each time.
template <class S>
concept CopiesFromOutput = PlacesStrings<S> && lzw::HasSlack<S> && requires(S& sink) {
  requires S::CopiesFromOutput;
  { sink.Pixels } -> std::convertible_to<std::span<std::uint8_t>>;
  { sink.Count } -> std::convertible_to<std::size_t>;
};

}  // namespace mirpa
