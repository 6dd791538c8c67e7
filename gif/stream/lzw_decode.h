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

#include <algorithm>
#include <array>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>

#include "gif/stream/decoder.h"

namespace mirpa {

// The raster decoder's state: one instance, shared by every form. A host
// reads it only to look behind the scenes (the tests do); the core
// (lzw::Core) works on the tables and keeps the rest in itself while a
// raster is decoded, and this state is written when the raster ends.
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
// the last pixel received may have been overwritten. The decoder may copy
// strings from the pixels it has written (CopiesFromOutput).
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

// A source that brings a bit reader of its own (`typename S::Bits`, made
// from the source) is read with it in place of BitReader: one whose bytes
// need no sub-block logic per code. Such a reader has BitReader's Code and
// GiveBack and gives the same codes, and, for the stretches of place from
// values, CodesAtHand (how many codes of up to 16 bits its data still holds,
// at least) and CodeAtHand (the next code, its bits known to be there); the
// raster's bit state is not kept behind (it is for decoders with tables of
// their own).
template <class S>
concept BringsBitReader = ByteSource<S> && requires(S& source) {
  typename S::Bits;
  {typename S::Bits(source)};
};

template <class S>
struct ReaderFor {
  using type = BitReader;
};
template <BringsBitReader S>
struct ReaderFor<S> {
  using type = typename S::Bits;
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

// The ways a table's codes can be taken. Each makes the same entries and
// hands on the same pixels; they differ in where a string's pixels come
// from:
// - follow the tables: the string is built on the stack, last pixel first,
//   from its entry's chain of prefixes, then handed to the sink;
// - place: the string is written backwards straight into the sink's place
//   for it (Room), from the same chain, or in one store from its value when
//   it has at most 8 pixels;
// - copy forward: the string is copied from the sink's own output, where
//   the previous string and the first pixel of the next lie one after the
//   other (each entry's string is exactly that).
inline constexpr int FollowWay = 0;
inline constexpr int PlaceWay = 1;
inline constexpr int CopyWay = 2;
// The rule that chooses a table's way in a sink that copies: copy after a
// table of LongString pixels a code or more, place after one of
// MixedStrings / 4 or more (roots and entries mix), follow otherwise (a
// table of roots almost only, where each code's test for a root predicts
// well).
inline constexpr std::size_t LongString = 4;
inline constexpr std::size_t MixedStrings = 5;
// A sink that copies and has room for fewer pixels than this starts in the
// place way, all others in the copy way.
inline constexpr std::size_t SmallOutput = 4 * (StringRoom + 16);

// The side tables of the ways, beside Prefix and Suffix: where each entry's
// string was last written (copy), its length (place and copy), and for
// strings of up to 8 pixels the pixels themselves, first in the lowest byte
// (place).
inline std::array<std::uint32_t, TableSize> StringStart;
inline std::array<std::uint16_t, TableSize> StringLength;
inline std::array<std::uint64_t, TableSize> StringValue;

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

namespace lzw {

// What a code's string took: a way, or a way's fallback (the code then goes
// on to the next way). For the tests, which count them to show that the
// corpus reaches each.
enum class Step {
  Copied,         // copy forward
  CopyPastEnd,    // fallback: too near the output's end to copy
  CopyNearBound,  // fallback: too near the run-on bound to copy
  BeyondTable,    // fallback: a code beyond the table, the lengths stop holding
  PlacedValue,    // place, in one store from the value
  ValueRefused,   // fallback: the sink gave no room for a value
  Placed,         // place, from the chain of prefixes
  PlaceRefused,   // fallback: the sink gave no room for the string
  FollowedRoot,   // follow: a root
  FollowedPair,   // follow: a root and one more pixel
  FollowedChain,  // follow: the chain of prefixes onto the stack
  CutAtBound,     // the string that reached the run-on bound
  ChainTooLong,   // a chain longer than any table allows: result -1
};

// Hooks the library's and the programs' sinks never offer, so that they
// cost nothing there: a sink with `Took(Step)` is told each step a code
// takes (the tests count them); one with `static constexpr int OnlyWay`
// that copies takes every table that way (the bench measures each way
// alone).
template <class S>
concept CountsSteps = requires(S& sink, Step step) {
  sink.Took(step);
};
template <class S>
concept ForcesWay = requires {
  S::OnlyWay;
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
// from + n <= to, or elsewhere), in 16-byte pieces: the last one may write
// up to 15 bytes past n (the caller has room there), and each piece is read
// whole before it is written, so a piece may reach into the bytes it is
// written over.
inline void CopyString(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 16) {
    std::uint8_t piece[16];
    std::memcpy(piece, from + i, 16);
    std::memcpy(to + i, piece, 16);
  }
}

// The tables one decoder works in: the string tables, the stack strings are
// built on (TableSize + StackSlack bytes) and the ways' side tables. The core
// reaches them through a view with a member function per table: the callback
// form and every inline form use SharedTableView, the library's one instance
// (the globals' addresses); a decoder with tables of its own keeps them in a
// TableStore, whose view is one pointer with each table at a fixed place from
// it, so that the core can reach them all from one register.
struct SharedTableView {
  std::uint16_t* Prefix() const { return mirpa::Prefix.data(); }
  std::uint8_t* Suffix() const { return mirpa::Suffix.data(); }
  std::uint8_t* Stack() const { return PixelStack.data(); }
  std::uint32_t* Start() const { return StringStart.data(); }
  std::uint16_t* Length() const { return StringLength.data(); }
  std::uint64_t* Value() const { return StringValue.data(); }
};

struct TableStore {
  std::array<std::uint16_t, TableSize> Prefix{};
  std::array<std::uint8_t, TableSize> Suffix{};
  std::array<std::uint8_t, TableSize + StackSlack> Stack{};
  std::array<std::uint32_t, TableSize> Start{};
  std::array<std::uint16_t, TableSize> Length{};
  std::array<std::uint64_t, TableSize> Value{};
};

struct StoreTableView {
  TableStore* Store;
  std::uint16_t* Prefix() const { return Store->Prefix.data(); }
  std::uint8_t* Suffix() const { return Store->Suffix.data(); }
  std::uint8_t* Stack() const { return Store->Stack.data(); }
  std::uint32_t* Start() const { return Store->Start.data(); }
  std::uint16_t* Length() const { return Store->Length.data(); }
  std::uint64_t* Value() const { return Store->Value.data(); }
};

// What a raster leaves of the hot state when it ends.
struct CoreEnd {
  std::uint32_t CodeSize, Mask, FreeCode, OldCode, InCode, FirstChar;
  BitReader Bits;
  std::uint32_t Highest;  // one past the highest entry made
};

// One raster's decoding: the hot state (bit reader, table, output cursor)
// and one member function per way. The tables are the caller's; the object
// lives for one raster, in the caller's frame, so that the compiler can keep
// its state in registers.
template <ByteSource Source, PixelSink Sink, class TableView = SharedTableView>
class Core {
  static constexpr bool Places = PlacesStrings<Sink>;
  static constexpr bool Values = Places && HasSlack<Sink>;
  static constexpr bool Copies = CopiesFromOutput<Sink>;

 public:
  Core(Source& source, Sink& sink, TableView tables, std::uint32_t minCodeSize, std::uint64_t bound)
      : source_(source),
        sink_(sink),
        tables_(tables),
        clearCode_(1u << minCodeSize),
        endCode_(clearCode_ + 1),
        firstFree_(clearCode_ + 2),
        firstWidth_(minCodeSize + 1),
        codeSize_(firstWidth_),
        mask_(CodeMask[codeSize_]),
        freeCode_(firstFree_),
        highest_(firstFree_),
        bits_(StartReading(source)),
        budget_(bound) {
    if constexpr (Values) {
      for (std::uint32_t root = 0; root < clearCode_; ++root) {
        value()[root] = root;
        length()[root] = 1;
      }
      // No entry yet: length 0 says so to the place-from-values loop.
      std::fill(length() + clearCode_, length() + TableSize, std::uint16_t{0});
    }
    if constexpr (Copies) {
      // A string copied forward may write 16 bytes past its end.
      const std::size_t size = sink_.Pixels.size();
      if (size < (std::size_t{1} << 31) && size > StringRoom + 16)
        copyEnd_ = static_cast<std::uint32_t>(size - StringRoom - 16);
      tableWay_ = FirstWay(size);
    }
  }

  // Decodes the raster's codes to its end; 0, or -1 for a corrupt chain.
  [[gnu::always_inline]] std::int16_t Run() {
    while (StartTable()) {
      bool cleared = false;
      if constexpr (Copies) {
        if (tableWay_ == CopyWay)
          cleared = DecodeTable<CopyWay>();
        else if (tableWay_ == PlaceWay)
          cleared = DecodeTable<PlaceWay>();
        else
          cleared = DecodeTable<FollowWay>();
      } else if constexpr (Places) {
        cleared = DecodeTable<PlaceWay>();
      } else {
        cleared = DecodeTable<FollowWay>();
      }
      if (!cleared) break;
    }
    if (freeCode_ > highest_) highest_ = freeCode_;
    bits_.GiveBack(source_);
    return result_;
  }

  CoreEnd End() const {
    BitReader bits;
    if constexpr (!BringsBitReader<Source>) bits = bits_;
    return {codeSize_, mask_, freeCode_, oldCode_, inCode_, firstChar_, bits, highest_};
  }

 private:
  using Reader = typename ReaderFor<Source>::type;

  static Reader StartReading(Source& source) {
    if constexpr (BringsBitReader<Source>)
      return Reader(source);
    else
      return Reader{};
  }

  // A table's way takes each of its codes; the rule at its clear code
  // chooses the next table's way (a sink that copies; any other sink places
  // every table if it can, else follows it). Each way that cannot take a
  // code leaves it to the next: copy to place to follow, which takes every
  // code.
  template <int Way>
  [[gnu::always_inline]] bool DecodeTable() {
    for (;;) {
      std::uint32_t code = ReadCode();
      if constexpr (Way == PlaceWay && Values) code = PlaceValues(code);
      if constexpr (Way == CopyWay) {
        if (CopyForward(code)) continue;
      }
      if constexpr (Way == FollowWay && Copies) {
        if (!FollowRoots(code)) return false;
      }
      if (code < clearCode_) {
        if (!FollowRoot<Way>(code)) return false;
        continue;
      }
      if (code - clearCode_ < 2) [[unlikely]] {  // the two control codes in one test
        if (code == endCode_) return false;
        ClearTable();
        return true;
      }
      inCode_ = code;
      if constexpr (Places && Way != FollowWay) {
        if (Place<Way>(code)) continue;
      }
      if (!Follow<Way>(code)) return false;
    }
  }

  std::uint16_t* prefix() const { return tables_.Prefix(); }
  std::uint8_t* suffix() const { return tables_.Suffix(); }
  // Strings are built backwards from here.
  std::uint8_t* stackEnd() const { return tables_.Stack() + TableSize; }
  std::uint32_t* start() const { return tables_.Start(); }
  std::uint16_t* length() const { return tables_.Length(); }
  std::uint64_t* value() const { return tables_.Value(); }

  [[gnu::always_inline]] std::uint32_t ReadCode() {
    return bits_.Code(codeSize_, mask_, endCode_, source_);
  }

  // Pixels the sink has taken, where it counts them (a sink that copies).
  std::size_t Count() const {
    if constexpr (Copies) return sink_.Count;
    return 0;
  }

  void Note(Step step) {
    if constexpr (CountsSteps<Sink>) sink_.Took(step);
  }

  // Takes n pixels off the budget; false when they reach the run-on bound.
  bool Spend(std::uint64_t n) {
    if (n >= budget_) [[unlikely]]
      return false;
    budget_ -= n;
    return true;
  }

  // The start of a table, at the start of the raster and after a clear
  // code: a run of clear codes is one clear, and the code after it is a
  // single pixel, whatever its value, with no entry made. False at the end.
  bool StartTable() {
    std::uint32_t code = 0;
    do {
      code = ReadCode();
    } while (code == clearCode_);
    if (code == endCode_) return false;
    oldCode_ = code;
    firstChar_ = code;
    if constexpr (Copies) prevStart_ = static_cast<std::uint32_t>(Count());
    if constexpr (Places) prevLength_ = 1;
    if constexpr (Values) prevValue_ = code;
    sink_.Put(static_cast<std::uint16_t>(code));
    lengthsHold_ = code < clearCode_;
    return --budget_ != 0;
  }

  // The first table's way, before any string has been seen: copy in an
  // output where most strings can be copied, place in a small one (a frame
  // of a few thousand pixels), where most could not.
  static int FirstWay(std::size_t size) {
    if constexpr (ForcesWay<Sink>) return Sink::OnlyWay;
    return size >= SmallOutput ? CopyWay : PlaceWay;
  }

  // The clear code: the rule chooses the next table's way from how long
  // this table's strings were, and the table starts afresh.
  void ClearTable() {
    if (freeCode_ > highest_) highest_ = freeCode_;
    if constexpr (Copies) {
      const std::size_t pixels = Count() - tableStart_, codes = freeCode_ - firstFree_ + 1;
      tableWay_ = pixels >= LongString * codes         ? CopyWay
                  : 4 * pixels >= MixedStrings * codes ? PlaceWay
                                                       : FollowWay;
      if constexpr (ForcesWay<Sink>) tableWay_ = Sink::OnlyWay;
      tableStart_ = Count();
    }
    // The entries this table made have no length in the next.
    if constexpr (Values) std::fill(length() + firstFree_, length() + freeCode_, std::uint16_t{0});
    codeSize_ = firstWidth_;
    mask_ = CodeMask[codeSize_];
    freeCode_ = firstFree_;
  }

  // The entry for the previous string plus the first pixel of this one.
  // The width grows right after entry 2^width - 1 has been made, so
  // freeCode_ reaches mask_ + 1 only at width 12: the table is then full, no
  // more entries are made and the width stays 12 until the next clear.
  // Each way keeps the side tables it reads.
  template <int Way>
  [[gnu::always_inline]] void AddEntry(std::uint32_t first) {
    if (freeCode_ <= mask_) [[likely]] {
      MakeEntry<Way>(first);
      if (freeCode_ > mask_ && codeSize_ < 12) [[unlikely]] {
        ++codeSize_;
        mask_ = mask_ * 2 + 1;
      }
    }
  }

  template <int Way>
  [[gnu::always_inline]] void MakeEntry(std::uint32_t first) {
    suffix()[freeCode_] = static_cast<std::uint8_t>(first);
    prefix()[freeCode_] = static_cast<std::uint16_t>(oldCode_);
    if constexpr (Way == CopyWay) start()[freeCode_] = prevStart_;
    if constexpr (Way == CopyWay || (Places && Way == PlaceWay))
      length()[freeCode_] = static_cast<std::uint16_t>(prevLength_ + 1);
    // Only strings of up to 8 have a value, so the shift stays in range.
    if constexpr (Values && Way == PlaceWay)
      value()[freeCode_] = prevValue_ | std::uint64_t{first} << (8 * prevLength_ & 63);
    ++freeCode_;
  }

  // What the next entry needs to know of the string about to be handed
  // on: where it goes (copy), how long it is (place, copy), its value
  // (place, from values); `pixels` can be read 8 bytes on.
  template <int Way>
  [[gnu::always_inline]] void Remember(std::uint32_t length, const std::uint8_t* pixels) {
    if constexpr (Way == CopyWay) prevStart_ = static_cast<std::uint32_t>(Count());
    if constexpr (Way == CopyWay || (Places && Way == PlaceWay)) prevLength_ = length;
    if constexpr (Values && Way == PlaceWay) {
      if (length <= 8) prevValue_ = ValueAt(pixels, length);
    }
  }
  // The same for a string whose value is at hand.
  template <int Way>
  [[gnu::always_inline]] void RememberValue(std::uint32_t length, std::uint64_t value) {
    if constexpr (Way == CopyWay) prevStart_ = static_cast<std::uint32_t>(Count());
    if constexpr (Way == CopyWay || (Places && Way == PlaceWay)) prevLength_ = length;
    if constexpr (Values && Way == PlaceWay) prevValue_ = value;
  }

  // ---- copy forward. Invariant: the output below Count never changes
  // while a raster is decoded, and each entry's string stays where start()
  // says it went: the previous string at prevStart_, prevLength_ long, then
  // the first pixel of the string after it. That holds while the lengths
  // hold (every code of the table a root, an entry made or the one about to
  // be made). Fallback: a control code, a code beyond the table, a string
  // that starts at copyEnd_ or later (its 16-byte pieces would pass the
  // output's end) or one within StringRoom of the run-on bound goes to the
  // place way. True when the code was taken.
  [[gnu::always_inline]] bool CopyForward(std::uint32_t code) {
    const auto at = static_cast<std::uint32_t>(sink_.Count);
    if (!(lengthsHold_ && at < copyEnd_ && code - clearCode_ >= 2 && budget_ > StringRoom))
        [[unlikely]] {
      if constexpr (CountsSteps<Sink>) {
        if (lengthsHold_ && code - clearCode_ >= 2)
          Note(at >= copyEnd_ ? Step::CopyPastEnd : Step::CopyNearBound);
      }
      return false;
    }
    std::uint8_t* const out = sink_.Pixels.data();
    if (code < clearCode_) {
      inCode_ = code;
      firstChar_ = code;
      AddEntry<CopyWay>(code);
      oldCode_ = code;
      out[at] = static_cast<std::uint8_t>(code);
      prevStart_ = at;
      prevLength_ = 1;
      sink_.Count = at + 1;
      --budget_;
      Note(Step::Copied);
      return true;
    }
    if (code > freeCode_) {
      lengthsHold_ = false;  // beyond the table
      Note(Step::BeyondTable);
      return false;
    }
    // In the table, or the entry about to be made: the previous string and
    // its own first pixel.
    const bool inTable = code < freeCode_;
    const std::uint32_t from = inTable ? start()[code] : prevStart_;
    const std::uint32_t n = inTable ? length()[code] : prevLength_ + 1;
    inCode_ = code;
    firstChar_ = out[from];
    AddEntry<CopyWay>(firstChar_);
    oldCode_ = code;
    CopyString(out + at, out + from, inTable ? n : n - 1);
    if (!inTable) out[at + n - 1] = static_cast<std::uint8_t>(firstChar_);
    prevStart_ = at;
    prevLength_ = n;
    sink_.Count = at + n;
    budget_ -= n;
    Note(Step::Copied);
    return true;
  }

  // ---- place, from values: roots and entries of up to 8 pixels, while the
  // lengths hold, each in one 8-byte store (the sink's slack takes the rest).
  // Invariant: value() and length() of every code below freeCode_ are its
  // string's (roots are strings of one; the control codes have length 0),
  // and every code from freeCode_ on has length 0.
  // Fallback: a control code, a longer string, the code about to be made,
  // one beyond the table, a refused Room or the run-on bound leave the loop
  // with that code for the ways below. (A loop of its own, so that its state
  // stays in registers.)
  [[gnu::always_inline]] std::uint32_t PlaceValues(std::uint32_t code) {
    if (!lengthsHold_) return code;
    ValueCursor cursor(*this);
    std::uint32_t n = 0;
    std::uint8_t* at = nullptr;
    if (!TakesValue(code, n, at, cursor)) return code;
    PlaceValue<true>(code, n, at, cursor);
    code = ReadCode();
    for (;;) {
      if constexpr (Stretches) {
        if (const std::uint32_t codes = Stretch(cursor); codes > 0) {
          if (!PlaceStretch(code, codes, cursor)) break;
          continue;
        }
      }
      if (!TakesValue(code, n, at, cursor)) break;
      PlaceValue<true>(code, n, at, cursor);
      code = ReadCode();
    }
    cursor.End();
    // The code and first pixel of the last string placed, set once here
    // rather than for each: they are oldCode_ and its value's first.
    inCode_ = oldCode_;
    firstChar_ = static_cast<std::uint32_t>(prevValue_ & 0xFF);
    return code;
  }

  // The string of `code`, n pixels, from its value at `at`; its entry made
  // with the test for the width's last (Grows), or where none is due.
  template <bool Grows>
  [[gnu::always_inline]] void PlaceValue(std::uint32_t code, std::uint32_t n, std::uint8_t* at,
                                         auto& cursor) {
    const std::uint64_t v = value()[code];
    StoreValue(at, v);
    if constexpr (Grows)
      AddEntry<PlaceWay>(static_cast<std::uint32_t>(v & 0xFF));
    else
      MakeEntry<PlaceWay>(static_cast<std::uint32_t>(v & 0xFF));
    oldCode_ = code;
    prevLength_ = n;
    prevValue_ = v;
    cursor.Advance(n);
    Note(Step::PlacedValue);
  }

  // How many codes from here on need no test but their length's: none
  // makes the width's last entry, their strings of up to 8 fit in the room
  // before the output's end and the run-on bound, and their bits are all in
  // the data. 0 when any of these is near. (In a sink that copies, from a
  // source whose reader can say how many codes it holds.)
  static constexpr bool Stretches = Copies && BringsBitReader<Source>;
  std::uint32_t Stretch(const auto& cursor) const {
    if (freeCode_ >= mask_) return 0;
    const std::size_t room = static_cast<std::size_t>(cursor.Last - cursor.At) / 8;
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>({mask_ - freeCode_, room, bits_.CodesAtHand()}));
  }

  // Places the strings of a stretch of `codes` codes from `code` on; false
  // when one of them is no string of up to 8 in the table, which is left in
  // `code` for the ways below.
  [[gnu::always_inline]] bool PlaceStretch(std::uint32_t& code, std::uint32_t codes, auto& cursor) {
    do {
      const std::uint32_t n = length()[code];
      if (n - 1 >= 8) [[unlikely]]
        return false;
      PlaceValue<false>(code, n, cursor.At, cursor);
      code = bits_.CodeAtHand(codeSize_, mask_);
    } while (--codes > 0);
    return true;
  }

  // True when the string of `code` goes out from its value: its n pixels at
  // `at`.
  [[gnu::always_inline]] bool TakesValue(std::uint32_t code, std::uint32_t& n, std::uint8_t*& at,
                                         const auto& cursor) {
    // A code not in the table yet has length 0, as the control codes do.
    n = length()[code];
    if (n - 1 >= 8) [[unlikely]]
      return false;
    at = cursor.Room(n);
    if (at == nullptr) [[unlikely]] {
      Note(Step::ValueRefused);
      return false;
    }
    return true;
  }

  // Where PlaceValues writes its strings. In a sink that copies, the room a
  // string needs and the run-on bound come to one test against the furthest
  // place a string may end, so that the loop keeps two values for them, not
  // four; the sink's count and the budget are brought up to date at the end.
  struct OutputCursor {
    Core& C;
    std::uint8_t* const Begin;
    std::uint8_t* At;
    std::uint8_t* Last;
    explicit OutputCursor(Core& core) : C(core), Begin(FirstFree(core.sink_)), At(Begin) {
      // A sink may have counted pixels beyond its end: then nothing fits.
      const std::size_t size = C.sink_.Pixels.size(), count = C.sink_.Count;
      const std::size_t fits = count + RoomSlack < size ? size - count - RoomSlack : 0;
      Last = Begin + (C.budget_ - 1 < fits ? C.budget_ - 1 : fits);
    }
    static std::uint8_t* FirstFree(Sink& sink) {
      return sink.Pixels.data() + std::min<std::size_t>(sink.Count, sink.Pixels.size());
    }
    std::uint8_t* Room(std::uint32_t n) const { return n <= Last - At ? At : nullptr; }
    void Advance(std::uint32_t n) { At += n; }
    void End() {
      const auto taken = static_cast<std::size_t>(At - Begin);
      C.sink_.Count += taken;
      C.budget_ -= taken;
    }
  };
  // Any other sink is asked for room for each string, within the budget.
  struct SinkCursor {
    Core& C;
    explicit SinkCursor(Core& core) : C(core) {}
    std::uint8_t* Room(std::uint32_t n) const { return n < C.budget_ ? C.sink_.Room(n) : nullptr; }
    void Advance(std::uint32_t n) {
      C.sink_.Advance(n);
      C.budget_ -= n;
    }
    void End() {}
  };
  using ValueCursor = std::conditional_t<Copies, OutputCursor, SinkCursor>;

  // ---- place: a string in the table, or the entry about to be made (the
  // previous string and its own first pixel), written backwards into the
  // sink's place for it. Invariant: length() of every entry below freeCode_
  // is its string's, while the lengths hold. Fallback: a code beyond the
  // table (the lengths no longer hold until the next clear), a refused Room
  // or the run-on bound leave the code to the follow way. True when taken.
  template <int Way>
  [[gnu::always_inline]] bool Place(std::uint32_t code) {
    if (code > freeCode_ && lengthsHold_) {
      lengthsHold_ = false;
      Note(Step::BeyondTable);
    }
    if (!lengthsHold_) return false;
    const bool inTable = code < freeCode_;
    const std::uint32_t n = inTable ? length()[code] : prevLength_ + 1;
    std::uint8_t* const at = n < budget_ ? sink_.Room(n) : nullptr;
    if (at == nullptr) [[unlikely]] {
      if (n < budget_) Note(Step::PlaceRefused);
      return false;
    }
    std::uint8_t* last = at + n - 1;
    std::uint32_t c = code;
    if (!inTable) {
      *last-- = static_cast<std::uint8_t>(firstChar_);
      c = oldCode_;
    }
    while (last != at) {
      *last-- = suffix()[c];
      c = prefix()[c];
    }
    *at = static_cast<std::uint8_t>(c);
    firstChar_ = c;
    AddEntry<Way>(c);
    oldCode_ = code;
    Remember<Way>(n, at);
    sink_.Advance(n);
    budget_ -= n;
    Note(Step::Placed);
    return true;
  }

  // ---- follow the tables: takes every code. A root is one pixel; the most
  // common entry, a root and one more pixel, needs no chain; any other
  // string is built on the stack from its chain of prefixes. A code not yet
  // in the table (or beyond it) stands for the previous string followed by
  // that string's first pixel. The string that reaches the run-on bound is
  // cut there. False when the raster ends (the bound, or a chain longer than
  // any table allows: result -1).
  template <int Way>
  [[gnu::always_inline]] bool FollowRoot(std::uint32_t code) {
    inCode_ = code;
    firstChar_ = code;
    AddEntry<Way>(code);
    oldCode_ = code;
    RememberValue<Way>(1, code);
    sink_.Put(static_cast<std::uint8_t>(code));
    Note(Step::FollowedRoot);
    if (--budget_ != 0) return true;
    Note(Step::CutAtBound);
    return false;
  }

  // In a sink that copies, a table after one of roots almost only: its
  // roots in a loop of their own, so that its state stays in registers.
  // Leaves `code` at the first code that is no root.
  [[gnu::always_inline]] bool FollowRoots(std::uint32_t& code) {
    while (code < clearCode_) {
      inCode_ = code;
      firstChar_ = code;
      AddEntry<FollowWay>(code);
      oldCode_ = code;
      sink_.Put(static_cast<std::uint8_t>(code));
      Note(Step::FollowedRoot);
      if (--budget_ == 0) [[unlikely]] {
        Note(Step::CutAtBound);
        return false;
      }
      code = ReadCode();
    }
    return true;
  }

  template <int Way>
  [[gnu::always_inline]] bool Follow(std::uint32_t code) {
    std::uint8_t* top = stackEnd();
    if (code < freeCode_) {
      const std::uint32_t first = prefix()[code];
      if (first < firstFree_) {
        if constexpr (StringSink<Sink> || Copies) {
          *--top = suffix()[code];
          *--top = static_cast<std::uint8_t>(first);
          Note(Step::FollowedPair);
          return SendString<Way>(first, top);
        } else {
          // A sink of single pixels takes the two straight from the table.
          const std::uint8_t last = suffix()[code];
          firstChar_ = first;
          AddEntry<Way>(first);
          oldCode_ = code;
          if (budget_ <= 2) [[unlikely]] {
            sink_.Put(static_cast<std::uint8_t>(first));  // the bound comes within these two
            if (budget_ == 2) sink_.Put(last);
            Note(Step::CutAtBound);
            return false;
          }
          RememberValue<Way>(2, first | std::uint32_t{last} << 8);
          sink_.Put(static_cast<std::uint8_t>(first));
          sink_.Put(last);
          budget_ -= 2;
          Note(Step::FollowedPair);
          return true;
        }
      }
    } else {
      if (code > freeCode_ && lengthsHold_) {
        lengthsHold_ = false;
        Note(Step::BeyondTable);
      }
      code = oldCode_;
      *--top = static_cast<std::uint8_t>(firstChar_);
    }
    while (code >= firstFree_) {
      // A well-formed chain is at most 4092 long; a longer one is a corrupt
      // stream or a cycle, and would overflow the stack.
      if (top == stackEnd() - (StringRoom - 1)) [[unlikely]] {
        result_ = -1;
        Note(Step::ChainTooLong);
        return false;
      }
      *--top = suffix()[code];
      code = prefix()[code];
    }
    *--top = static_cast<std::uint8_t>(code);
    Note(Step::FollowedChain);
    return SendString<Way>(code, top);
  }

  // The string of inCode_, built on the stack down to `top`, whose first
  // pixel is `first`: its entry, then its pixels, cut at the run-on bound.
  template <int Way>
  [[gnu::always_inline]] bool SendString(std::uint32_t first, const std::uint8_t* top) {
    firstChar_ = first;
    AddEntry<Way>(first);
    oldCode_ = inCode_;
    const auto n = static_cast<std::uint32_t>(stackEnd() - top);
    if (!Spend(n)) {
      PutString(top, top + budget_);
      Note(Step::CutAtBound);
      return false;
    }
    Remember<Way>(n, top);
    PutString(top, stackEnd());
    return true;
  }

  // The pixels from `from` to `end`, at least one.
  void PutString(const std::uint8_t* from, const std::uint8_t* end) {
    const auto n = static_cast<std::size_t>(end - from);
    if constexpr (Copies) {
      // A short copy in place of a call to memcpy, where there is room.
      if (sink_.Count + n + 16 <= sink_.Pixels.size()) {
        CopyString(sink_.Pixels.data() + sink_.Count, from, n);
        sink_.Count += n;
        return;
      }
    }
    if constexpr (StringSink<Sink>) {
      sink_.PutString(from, n);
    } else {
      do {
        sink_.Put(*from++);
      } while (from != end);
    }
  }

  Source& source_;
  Sink& sink_;
  const TableView tables_;
  const std::uint32_t clearCode_, endCode_, firstFree_;
  const std::uint32_t firstWidth_;  // the code width after a clear
  std::uint32_t codeSize_, mask_, freeCode_;
  std::uint32_t oldCode_ = 0;    // the previous code
  std::uint32_t inCode_ = 0;     // the code being taken
  std::uint32_t firstChar_ = 0;  // the first pixel of the last string
  std::uint32_t highest_;        // entries below it may have been written
  Reader bits_;
  std::uint64_t budget_;  // pixels before the run-on bound
  std::int16_t result_ = 0;
  // The lengths hold while every code of the table has been a root, an
  // entry made or the one about to be made: from a code beyond the table
  // on (or a first code that is no root), the entries are no longer what
  // length() and start() say, and the table's strings are followed.
  bool lengthsHold_ = false;
  std::uint32_t prevStart_ = 0;   // where the last string went (copy)
  std::uint32_t prevLength_ = 0;  // its length (place, copy)
  std::uint64_t prevValue_ = 0;   // its value, if 8 or shorter (place)
  int tableWay_ = CopyWay;        // the current table's way, in a sink that copies
  std::uint32_t copyEnd_ = 0;     // strings that start below it can be copied
  std::size_t tableStart_ = 0;    // pixels before the current table
};

// The library's one decoder: the shared tables, the state in the globals.
template <ByteSource Source, PixelSink Sink>
[[gnu::always_inline]] inline std::int16_t DecodeRasterCore(Source& source, Sink& sink) {
  static_assert(!BringsBitReader<Source>, "the library's decoder keeps the block reader's state");
  StartRasterState();
  InitCodeSize = source.ReadByte();
  if (InitCodeSize < 2 || InitCodeSize > 9) return -1;
  ResetCodeSize();
  Core<Source, Sink> core(source, sink, SharedTableView{}, InitCodeSize, RunOnBound(GifInfo));
  const std::int16_t result = core.Run();
  const CoreEnd end = core.End();
  SaveRasterState(end.CodeSize, end.Mask, end.FreeCode, end.OldCode, end.InCode, end.FirstChar,
                  end.Bits, end.Highest);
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
