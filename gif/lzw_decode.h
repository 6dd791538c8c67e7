// The LZW raster decoder's core, written once for every byte source and
// pixel sink. DecodeRaster() in gif/decoder.h is this core with a source that
// calls GifReadByte and a sink that calls GifPutPixel, once per byte and per
// pixel; a host that knows its source and sink at compile time calls
// DecodeRaster(source, sink) with its own, and the compiler can inline them.
//
// Whatever the source and sink, the core reads the same bytes at the same
// moments (a byte only when a code needs one of its bits), and hands on the
// same pixels in the same order: a sink that looks at the source sees it as
// the callback form would have left it at that pixel.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "gif/decoder.h"

namespace mirpa {

// The raster decoder's state: one instance, shared by every form. A host
// reads it only to look behind the scenes (the tests do); the core keeps
// its hot part in locals while a raster is decoded.
// LZW raster decoder state.
inline constexpr std::size_t TableSize = 4096;  // codes 0..4095

extern std::uint16_t InitCodeSize;  // the raster's minimum code size
extern std::uint16_t CodeSize;      // current code width, InitCodeSize + 1 .. 12
extern std::uint16_t ClearCode;     // 2^InitCodeSize
extern std::uint16_t EndCode;       // ClearCode + 1
extern std::uint16_t FirstFree;     // ClearCode + 2, the first entry after a clear
extern std::int16_t FreeCode;       // the next entry to be made
extern std::int16_t MaxCode;        // 2^CodeSize: the width grows when FreeCode reaches it
extern std::uint16_t OldCode;       // the previous code, as read
extern std::uint16_t InCode;        // the code just read
extern std::uint16_t FirstChar;     // first pixel of the string just decoded
extern std::array<std::uint16_t, TableSize> Prefix;
extern std::array<std::uint8_t, TableSize> Suffix;
// Strings are built backwards from the end of the pixel stack; the 16 bytes
// after it let a string be copied from there in 16-byte pieces.
inline constexpr std::size_t StackSlack = 16;
extern std::array<std::uint8_t, TableSize + StackSlack> PixelStack;
extern std::int16_t StackCount;
extern std::uint32_t BitBuffer;  // unused bits of the last data byte in bits 16 and up
extern std::int16_t BitsLeft;    // how many of them, 0..8

// The width starts one bit above the minimum code size; the entries start
// right after the two control codes.
void ResetCodeSize();

// Where the raster's bytes come from: ReadByte gives the next one.
template <class S>
concept ByteSource = requires(S& source) {
  { source.ReadByte() } -> std::convertible_to<std::uint8_t>;
};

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

// The callback form's source and sink.
struct CallbackSource {
  std::uint8_t ReadByte() { return GifReadByte(); }
};
struct CallbackSink {
  void Put(std::uint16_t pixel) { GifPutPixel(pixel); }
};

// A source over bytes in memory; zeros past their end, as from a file that
// has run out.
struct MemorySource {
  static constexpr bool WorksOnACopy = true;
  std::span<const std::uint8_t> Bytes;
  std::size_t Pos = 0;
  std::uint8_t ReadByte() { return Pos < Bytes.size() ? Bytes[Pos++] : 0; }
  std::span<const std::uint8_t> Window() const {
    return Pos < Bytes.size() ? Bytes.subspan(Pos) : std::span<const std::uint8_t>{};
  }
  void Skip(std::ptrdiff_t n) {
    Pos = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(Pos) + n);
  }
};

// A sink that fills an image in memory, pixel after pixel (rows top to
// bottom for an image that is not interlaced); pixels beyond its end are
// counted and dropped. The decoder writes in pieces: up to 16 bytes after
// the last pixel received may have been overwritten.
struct SpanSink {
  static constexpr bool WorksOnACopy = true;
  static constexpr bool RoomHasSlack = true;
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
// Row (Filled pixels) when the raster ends.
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

// A source or sink that nothing else looks at while a raster is decoded
// (WorksOnACopy) is decoded with a copy of it, which the compiler can keep
// in registers; the copy goes back to the caller's when the raster ends (an
// exception leaves the caller's as it was before the raster).
template <class T>
concept WorksOnACopy = requires {
  requires T::WorksOnACopy;
};

// A source the decoder works on a copy of, whose bytes it can see ahead:
// Window() gives the bytes from the next one on that can be read now (as
// many as are at hand), Skip(n) moves on by n (back, for n < 0). The bit
// reader loads several bytes of a sub-block at once from such a source and
// gives back what it did not use before it reads a byte the slow way, and
// when the raster ends.
template <class S>
concept ReadsAhead = ByteSource<S> && WorksOnACopy<S> && requires(S& source, std::ptrdiff_t n) {
  { source.Window() } -> std::convertible_to<std::span<const std::uint8_t>>;
  source.Skip(n);
};

// One data byte of the current sub-block sequence: a length byte is read
// when the block is used up; a zero-length block yields -1 and leaves the
// count 0, so the next call reads the following byte as a length byte.
template <class Count, ByteSource Source>
std::int32_t NextDataByte(Count& blockLeft, Source& source) {
  if (blockLeft == 0) [[unlikely]] {
    blockLeft = source.ReadByte();
    if (blockLeft == 0) [[unlikely]]
      return -1;
  }
  --blockLeft;
  return source.ReadByte();
}

// The 8 bytes of v in the opposite order.
inline std::uint64_t ByteSwap(std::uint64_t v) {
  std::uint64_t r = 0;
  for (int i = 0; i < 8; ++i) r = (r << 8) | ((v >> (8 * i)) & 0xFF);
  return r;
}

// The bit reader: variable-width codes from the data sub-blocks, least
// significant bit first. Window is a window on the bit stream: bit 16 is the
// next unused bit, the bits below it the last ones used, and Left unused bits
// sit from bit 16 up. Each byte goes in right above the unused bits, and each
// code shifts the window by its width. A byte is read only when the code
// needs one of its bits. The zero-length block that ends the data ends the
// raster as an end code would: the bits of a code cut short by it are
// dropped and the end code is returned.
struct BitReader {
  std::uint64_t Window = 0;
  std::uint32_t Left = 0;
  std::uint32_t BlockLeft = 0;

  template <ByteSource Source>
  [[gnu::always_inline]] std::uint32_t Code(std::uint32_t width, std::uint32_t mask,
                                            std::uint32_t endCode, Source& source) {
    if constexpr (ReadsAhead<Source>) {
      if (Left < width) {
        // As many bytes of this sub-block as fit above the unused bits, at
        // most six, in one load, when they make up the code.
        const std::span<const std::uint8_t> ahead = source.Window();
        const std::uint32_t room = (48 - Left) / 8;
        const std::uint32_t take = BlockLeft < room ? BlockLeft : room;
        if (ahead.size() >= 8 && Left + 8 * take >= width) [[likely]] {
          std::uint64_t bytes = 0;
          std::memcpy(&bytes, ahead.data(), sizeof bytes);
          if constexpr (std::endian::native == std::endian::big) bytes = ByteSwap(bytes);
          bytes &= ~std::uint64_t{0} >> (64 - 8 * take);
          Window |= bytes << (16 + Left);
          Left += 8 * take;
          BlockLeft -= take;
          source.Skip(static_cast<std::ptrdiff_t>(take));
        } else {
          GiveBack(source);
        }
      }
    }
    while (Left < width) {
      const std::int32_t byte = NextDataByte(BlockLeft, source);
      if (byte < 0) [[unlikely]] {
        Window >>= Left;
        Left = 0;
        return endCode;
      }
      Window |= static_cast<std::uint64_t>(byte) << (16 + Left);
      Left += 8;
    }
    const auto code = static_cast<std::uint32_t>(Window >> 16) & mask;
    Window >>= width;
    Left -= width;
    return code;
  }

  // Returns the whole bytes loaded ahead and not used to the source, so that
  // the reader is as one that reads a byte only when a code needs it.
  template <ByteSource Source>
  void GiveBack(Source& source) {
    if constexpr (ReadsAhead<Source>) {
      const std::uint32_t bytes = Left / 8;
      if (bytes == 0) return;
      Left -= 8 * bytes;
      Window &= (std::uint64_t{1} << (16 + Left)) - 1;
      BlockLeft += bytes;
      source.Skip(-static_cast<std::ptrdiff_t>(bytes));
    }
  }
};

// The library's bit reader state (BitBuffer, BitsLeft, BlockLeft) as a
// reader, and back. Between codes at most 8 bits are unused, so the window's
// low 32 bits are all there is of it.
BitReader LoadBitReader();
void SaveBitReader(const BitReader& reader);

// The state a raster starts from: the bit reader and the string state zero,
// and the tables as a fresh process has them (a corrupt raster can read an
// entry before it makes it). Only the entries that rasters have written
// since are cleared; until a raster ends normally all of them count.
void StartRasterState();

// Writes the hot state back at the end of a raster; `highest` is one past
// the highest entry it made.
void SaveRasterState(std::uint32_t codeSize, std::uint32_t mask, std::uint32_t freeCode,
                     std::uint32_t oldCode, std::uint32_t inCode, std::uint32_t firstChar,
                     const BitReader& reader, std::uint32_t highest);

inline constexpr std::size_t StringRoom = 4096;  // codes 0..4095: no string is longer

// The most pixels a raster delivers: twice the image's (GifInfo as the image
// descriptor set it) and 65,536 more. No real file's raster comes near it; one
// whose codes run on past its image (the hosts place such pixels again from
// the first row) ends there as if its end code had come, so that a file's cost
// follows its size and its image's, not what its codes expand to.
inline std::uint64_t RunOnBound(const GifInfoRecord& info) {
  return 2 * std::uint64_t{info.ImageWidth} * info.ImageHeight + 65536;
}

// The ways a table's codes are taken: each string followed through the
// tables onto the stack and handed on; written into the sink's place (from
// its value when short); or copied from the output already written.
inline constexpr int FollowWay = 0;
inline constexpr int PlaceWay = 1;
inline constexpr int CopyWay = 2;
// A memory sink's table copies after one of LongString pixels a code or
// more; it places after one of MixedStrings / 4 or more, where roots and
// entries mix; after a table of roots almost only, each code's test for a
// root predicts well, and following the tables is quickest.
inline constexpr std::size_t LongString = 4;
inline constexpr std::size_t MixedStrings = 5;

// Where each entry's string was last written by a SpanSink: a string made
// from the previous one and the first pixel of the next lies in the output
// already, so it can be copied from there instead of followed through the
// tables.
inline std::array<std::uint32_t, TableSize> StringStart;
inline std::array<std::uint16_t, TableSize> StringLength;
// Each entry's pixels, first in the lowest byte, for strings of up to 8.
inline std::array<std::uint64_t, TableSize> StringValue;

template <class S>
concept HasSlack = requires {
  requires S::RoomHasSlack;
};

// The first n (1..8) pixels at `p` as a string value; 8 bytes are readable.
inline std::uint64_t ValueAt(const std::uint8_t* p, std::size_t n) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
  return n >= 8 ? v : v & ((std::uint64_t{1} << (8 * n)) - 1);
}

// Writes a string value as 8 bytes, first pixel first.
inline void StoreValue(std::uint8_t* p, std::uint64_t v) {
  if constexpr (std::endian::native == std::endian::big) v = ByteSwap(v);
  std::memcpy(p, &v, sizeof v);
}

// Copies n pixels, n > 0, from `from` to `to` (earlier in the same output,
// from + n <= to, or elsewhere), in 16-byte
// pieces: the last one may write up to 15 bytes past n (the caller has room
// there), and each piece is read whole before it is written, so a piece may
// reach into the bytes it is written over.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) {
    std::uint8_t piece[16];
    std::memcpy(piece, from + i, 16);
    std::memcpy(to + i, piece, 16);
  }
}

// `t` itself, as an expression whose type depends on `tag`.
template <class T, class Tag>
inline T& DependentOn(T& t, Tag) {
  return t;
}

template <ByteSource Source, PixelSink Sink>
[[gnu::always_inline]] inline std::int16_t DecodeRasterCore(Source& source, Sink& sink) {
  StartRasterState();
  InitCodeSize = source.ReadByte();
  if (InitCodeSize < 2 || InitCodeSize > 9) return -1;
  ResetCodeSize();

  // The hot state lives in locals for the length of the raster and is
  // written back to the globals when it ends.
  const std::uint32_t clearCode = ClearCode;
  const std::uint32_t endCode = EndCode;
  const std::uint32_t firstFree = FirstFree;
  std::uint32_t codeSize = CodeSize;
  std::uint32_t mask = CodeMask[codeSize];  // MaxCode - 1
  std::uint32_t freeCode = FirstFree;
  std::uint32_t oldCode = 0;
  std::uint32_t inCode = 0;
  std::uint32_t firstChar = 0;
  std::uint32_t highest = freeCode;  // entries below it may have been written
  BitReader bits;
  std::uint16_t* const prefix = Prefix.data();
  std::uint8_t* const suffix = Suffix.data();
  // Strings are built backwards from the end of the stack, so that they lie
  // first pixel first and go out in one piece.
  std::uint8_t* const stackEnd = PixelStack.data() + TableSize;
  std::int16_t result = 0;
  // Pixels still to deliver before the run-on bound ends the raster; each way
  // takes its string's length off, and the string that reaches the bound is
  // cut there (StringRoom below it, every string goes whole).
  std::uint64_t budget = RunOnBound(GifInfo);

  // A sink that gives the place of the next pixels gets each string written
  // straight there, backwards from its last pixel; that needs each entry's
  // length, kept beside the tables. The lengths hold while every code of
  // the table has been a root, an entry made or the one about to be made:
  // from a code beyond the table on (or a first code that is no root), the
  // entries are no longer what their lengths say, and the table's strings
  // are followed onto the stack until the next clear.
  constexpr bool Places = PlacesStrings<Sink>;
  std::uint16_t* const length = StringLength.data();
  bool lengthsHold = false;
  // With slack after the room, the strings of up to 8 pixels are kept whole
  // as values beside the tables too, and go out in one store: no walk, and
  // roots and entries alike (roots are strings of one).
  constexpr bool Values = Places && HasSlack<Sink>;
  std::uint64_t* const value = StringValue.data();
  std::uint64_t prevValue = 0;  // the last string's value, if 8 or shorter
  if constexpr (Values) {
    for (std::uint32_t root = 0; root < clearCode; ++root) {
      value[root] = root;
      length[root] = 1;
    }
    length[clearCode] = 0;
    length[endCode] = 0;
  }

  // With a sink into memory, a table's strings can be copied from the output
  // already written (each entry's string is the previous string and the
  // first pixel of the next, which lie there one after the other) instead of
  // followed through the tables. That pays for long strings only, so the
  // way is chosen per table: the raster's first table copies, and each later
  // one goes the way the strings of the table before it suggest (LongString,
  // MixedStrings). Copying needs the lengths to hold, and stops near the end
  // of the image (the copy needs 16 bytes of slack after any string).
  constexpr bool Linear = std::same_as<Sink, SpanSink>;
  int tableWay = FollowWay;      // how the current table goes
  std::uint32_t prevStart = 0;   // where the last string went
  std::uint32_t prevLength = 0;  // and its length
  std::uint32_t copyEnd = 0;     // strings that start below it fit
  std::size_t tableStart = 0;    // pixels before the current table
  if constexpr (Linear) {
    if (sink.Pixels.size() < (std::size_t{1} << 31) && sink.Pixels.size() > StringRoom + 16)
      copyEnd = static_cast<std::uint32_t>(sink.Pixels.size() - StringRoom - 16);
    tableWay = CopyWay;
  }
  auto count = [&]() -> std::size_t {
    if constexpr (Linear) return sink.Count;
    return 0;
  };

  auto readCode = [&]() __attribute__((always_inline)) {
    return bits.Code(codeSize, mask, endCode, source);
  };

  // The pixels from `from` to `end`, at least one.
  auto putString = [&](const std::uint8_t* from, const std::uint8_t* end) {
    if constexpr (Linear) {
      // A short copy in place of a call to memcpy, where there is room.
      const auto n = static_cast<std::size_t>(end - from);
      if (sink.Count + n + 16 <= sink.Pixels.size()) {
        CopyString(sink.Pixels.data() + sink.Count, from, n);
        sink.Count += n;
        return;
      }
    }
    if constexpr (StringSink<Sink>) {
      sink.PutString(from, static_cast<std::size_t>(end - from));
    } else {
      do {
        sink.Put(*from++);
      } while (from != end);
    }
  };

  // The entry for the previous string plus the first pixel of this one.
  // The width grows right after entry 2^width - 1 has been made, so
  // FreeCode reaches mask + 1 only at width 12: the table is then full, no
  // more entries are made and the width stays 12 until the next clear.
  auto addEntry = [&](std::uint32_t first, auto way) __attribute__((always_inline)) {
    constexpr int Way = decltype(way)::value;
    if (freeCode <= mask) [[likely]] {
      suffix[freeCode] = static_cast<std::uint8_t>(first);
      prefix[freeCode] = static_cast<std::uint16_t>(oldCode);
      if constexpr (Way == CopyWay) StringStart[freeCode] = prevStart;
      if constexpr (Way == CopyWay || (Places && Way == PlaceWay))
        length[freeCode] = static_cast<std::uint16_t>(prevLength + 1);
      // Only strings of up to 8 have a value, so the shift stays in range.
      if constexpr (Values && Way == PlaceWay)
        value[freeCode] = prevValue | std::uint64_t{first} << (8 * prevLength & 63);
      ++freeCode;
      if (freeCode > mask && codeSize < 12) [[unlikely]] {
        ++codeSize;
        mask = mask * 2 + 1;
      }
    }
  };

  // The start of a table, at the start of the raster and after a clear
  // code: a run of clear codes is one clear, and the code after it is a
  // single pixel, whatever its value, with no entry made. False at the end.
  auto startTable = [&]() -> bool {
    std::uint32_t code = 0;
    do {
      code = readCode();
    } while (code == clearCode);
    if (code == endCode) return false;
    oldCode = code;
    firstChar = code;
    prevStart = static_cast<std::uint32_t>(count());
    prevLength = 1;
    prevValue = code;
    sink.Put(static_cast<std::uint16_t>(code));
    lengthsHold = code < clearCode;
    return --budget != 0;
  };

  // One table's codes, up to the clear code (true) or the end of the raster
  // (false). Each string's entry is made before its pixels go out: the sink
  // cannot tell, and less state has to be kept across its calls.
  auto decodeTable = [&](auto way) __attribute__((always_inline))->bool {
    constexpr int Way = decltype(way)::value;
    constexpr bool Copy = Way == CopyWay;
    constexpr bool Placing = Places && Way != FollowWay;
    constexpr bool Valued = Values && Way == PlaceWay;
    constexpr bool Lengths = Placing || Copy;
    const auto copy = way;
    // The memory sink's own members, named through `copy` so that they are
    // looked at only in the form that copies (a compiler may otherwise check
    // them in the discarded branches of the other forms too).
    auto& memory = DependentOn(sink, copy);
    // A string of one or two pixels taken straight from the table is about to
    // go to the sink: what the next entry needs to know of it.
    auto rememberShort = [&](std::uint32_t length, std::uint32_t value)
        __attribute__((always_inline)) {
      if constexpr (Lengths) {
        prevStart = static_cast<std::uint32_t>(count());
        prevLength = length;
      }
      if constexpr (Valued) prevValue = value;
    };
    // The string of inCode, built on the stack down to `top`, whose first
    // pixel is `first`: its entry, then its pixels, cut at the run-on bound.
    // False when the bound is reached.
    auto sendString = [&](std::uint32_t first, const std::uint8_t* top)
                          __attribute__((always_inline))
                              ->bool {
      firstChar = first;
      addEntry(first, copy);
      oldCode = inCode;
      const auto n = static_cast<std::uint64_t>(stackEnd - top);
      if (n >= budget) [[unlikely]] {
        putString(top, top + budget);
        return false;
      }
      budget -= n;
      const std::size_t before = count();
      putString(top, stackEnd);
      if constexpr (Lengths) {
        prevStart = static_cast<std::uint32_t>(before);
        prevLength = static_cast<std::uint32_t>(stackEnd - top);
      }
      if constexpr (Valued) {
        if (prevLength <= 8) prevValue = ValueAt(top, prevLength);
      }
      return true;
    };
    for (;;) {
      std::uint32_t code = readCode();

      if constexpr (Valued) {
        // Roots and entries of up to 8 pixels, while the lengths hold: each
        // string goes out from its value in one store. The control codes
        // have length 0, so they, the longer strings, the code about to be
        // made and those beyond the table leave this loop for the ways
        // below. (A loop of its own, so that its state stays in registers.)
        if (lengthsHold) {
          for (;;) {
            if (code >= freeCode) [[unlikely]]
              break;
            const std::uint32_t n = length[code];
            std::uint8_t* const at = memory.Room(n);
            if (n - 1 >= 8 || at == nullptr || n >= budget) [[unlikely]]
              break;
            budget -= n;
            const std::uint64_t v = value[code];
            StoreValue(at, v);
            const auto first = static_cast<std::uint32_t>(v & 0xFF);
            inCode = code;
            firstChar = first;
            addEntry(first, copy);
            oldCode = code;
            prevLength = n;
            prevValue = v;
            memory.Advance(n);
            code = readCode();
          }
        }
      }

      if constexpr (Copy) {
        const auto at = static_cast<std::uint32_t>(memory.Count);
        if (lengthsHold && at < copyEnd && code - clearCode >= 2 && budget > StringRoom)
            [[likely]] {
          std::uint8_t* const out = memory.Pixels.data();
          if (code < clearCode) {
            inCode = code;
            firstChar = code;
            addEntry(code, copy);
            oldCode = code;
            out[at] = static_cast<std::uint8_t>(code);
            prevStart = at;
            prevLength = 1;
            memory.Count = at + 1;
            --budget;
            continue;
          }
          if (code <= freeCode) {
            // In the table, or the entry about to be made: the previous
            // string and its own first pixel.
            const bool inTable = code < freeCode;
            const std::uint32_t from = inTable ? StringStart[code] : prevStart;
            const std::uint32_t n = inTable ? length[code] : prevLength + 1;
            inCode = code;
            firstChar = out[from];
            addEntry(firstChar, copy);
            oldCode = code;
            CopyString(out + at, out + from, inTable ? n : n - 1);
            if (!inTable) out[at + n - 1] = static_cast<std::uint8_t>(firstChar);
            prevStart = at;
            prevLength = n;
            memory.Count = at + n;
            budget -= n;
            continue;
          }
          lengthsHold = false;  // beyond the table
        }
      }

      if constexpr (Linear && Way == FollowWay) {
        // A table after one of roots almost only: its roots in a loop of
        // their own, so that its state stays in registers.
        while (code < clearCode) {
          inCode = code;
          firstChar = code;
          addEntry(code, copy);
          oldCode = code;
          sink.Put(static_cast<std::uint8_t>(code));
          if (--budget == 0) [[unlikely]]
            return false;
          code = readCode();
        }
      }

      if (code < clearCode) {
        // A root code: one pixel.
        inCode = code;
        firstChar = code;
        addEntry(code, copy);
        oldCode = code;
        rememberShort(1, code);
        sink.Put(static_cast<std::uint8_t>(code));
        if (--budget == 0) [[unlikely]]
          return false;
        continue;
      }

      // The two control codes in one test.
      if (code - clearCode < 2) [[unlikely]] {
        if (code == endCode) return false;
        if (freeCode > highest) highest = freeCode;
        if constexpr (Linear) {
          const std::size_t pixels = count() - tableStart, codes = freeCode - firstFree + 1;
          tableWay = pixels >= LongString * codes         ? CopyWay
                     : 4 * pixels >= MixedStrings * codes ? PlaceWay
                                                          : FollowWay;
          tableStart = count();
        }
        codeSize = InitCodeSize + 1u;
        mask = CodeMask[codeSize];
        freeCode = firstFree;
        return true;
      }
      inCode = code;

      if constexpr (Placing) {
        if (code > freeCode) lengthsHold = false;
        if (lengthsHold) {
          // In the table, or the entry about to be made (the previous string
          // and its own first pixel): written backwards into its place.
          const bool inTable = code < freeCode;
          const std::uint32_t n = inTable ? length[code] : prevLength + 1;
          std::uint8_t* const at = n < budget ? memory.Room(n) : nullptr;
          if (at != nullptr) [[likely]] {
            std::uint8_t* last = at + n - 1;
            std::uint32_t c = code;
            if (!inTable) {
              *last-- = static_cast<std::uint8_t>(firstChar);
              c = oldCode;
            }
            while (last != at) {
              *last-- = suffix[c];
              c = prefix[c];
            }
            *at = static_cast<std::uint8_t>(c);
            firstChar = c;
            addEntry(c, copy);
            oldCode = code;
            prevStart = static_cast<std::uint32_t>(count());
            prevLength = n;
            if constexpr (Valued) {
              if (n <= 8) prevValue = ValueAt(at, n);
            }
            memory.Advance(n);
            budget -= n;
            continue;
          }
        }
      }

      std::uint8_t* top = stackEnd;
      if (code < freeCode) {
        // The most common entry, a root and one more pixel, needs no chain.
        const std::uint32_t first = prefix[code];
        if (first < firstFree) {
          if constexpr (StringSink<Sink> || Linear) {
            *--top = suffix[code];
            *--top = static_cast<std::uint8_t>(first);
            if (!sendString(first, top)) return false;
          } else if (budget <= 2) [[unlikely]] {
            // The bound comes within these two pixels.
            firstChar = first;
            addEntry(first, copy);
            oldCode = code;
            sink.Put(static_cast<std::uint8_t>(first));
            if (budget == 2) sink.Put(suffix[code]);
            return false;
          } else {
            // A sink of single pixels takes the two straight from the table.
            const std::uint8_t last = suffix[code];
            firstChar = first;
            addEntry(first, copy);
            oldCode = code;
            rememberShort(2, first | std::uint32_t{last} << 8);
            sink.Put(static_cast<std::uint8_t>(first));
            sink.Put(last);
            budget -= 2;
          }
          continue;
        }
      } else {
        // A code not yet in the table (or beyond it) stands for the previous
        // string followed by that string's first pixel.
        if (code > freeCode) lengthsHold = false;
        code = oldCode;
        *--top = static_cast<std::uint8_t>(firstChar);
      }
      while (code >= firstFree) {
        // A well-formed chain is at most 4092 long; a longer one is a
        // corrupt stream or a cycle, and would overflow the stack.
        if (top == stackEnd - (StringRoom - 1)) [[unlikely]] {
          result = -1;
          return false;
        }
        *--top = suffix[code];
        code = prefix[code];
      }
      *--top = static_cast<std::uint8_t>(code);
      if (!sendString(code, top)) return false;
    }
  };

  while (startTable()) {
    bool cleared = false;
    if constexpr (Linear) {
      if (tableWay == CopyWay)
        cleared = decodeTable(std::integral_constant<int, CopyWay>{});
      else if (tableWay == PlaceWay)
        cleared = decodeTable(std::integral_constant<int, PlaceWay>{});
      else
        cleared = decodeTable(std::integral_constant<int, FollowWay>{});
    } else if constexpr (Places) {
      cleared = decodeTable(std::integral_constant<int, PlaceWay>{});
    } else {
      cleared = decodeTable(std::integral_constant<int, FollowWay>{});
    }
    if (!cleared) break;
  }

  if (freeCode > highest) highest = freeCode;
  bits.GiveBack(source);
  SaveRasterState(codeSize, mask, freeCode, oldCode, inCode, firstChar, bits, highest);
  return result;
}

}  // namespace lzw

// Expands one raster from `source` into `sink`; the result, the run-on bound
// (RunOnBound, from GifInfo) and the state left behind are DecodeRaster()'s. If the source or the
// sink throws, the raster ends there: the tables hold the entries made so far, the rest of the
// decoder state is as the raster's start left it, and the next raster starts
// afresh.
template <ByteSource Source, PixelSink Sink>
std::int16_t DecodeRaster(Source& source, Sink& sink) {
  // Plain locals, so that nothing but the core can reach the copies.
  if constexpr (lzw::WorksOnACopy<Source> && lzw::WorksOnACopy<Sink>) {
    Source from = source;
    Sink to = sink;
    const std::int16_t result = lzw::DecodeRasterCore(from, to);
    source = from;
    sink = to;
    return result;
  } else if constexpr (lzw::WorksOnACopy<Source>) {
    Source from = source;
    const std::int16_t result = lzw::DecodeRasterCore(from, sink);
    source = from;
    return result;
  } else if constexpr (lzw::WorksOnACopy<Sink>) {
    Sink to = sink;
    const std::int16_t result = lzw::DecodeRasterCore(source, to);
    sink = to;
    return result;
  } else {
    return lzw::DecodeRasterCore(source, sink);
  }
}

}  // namespace mirpa
