// The LZW decoder's core: one raster's hot state and the three ways a
// table's codes are taken (copy forward, place, follow the tables), with the
// rule that chooses each table's way. gif/README.md tells how a code becomes
// pixels; the sources, bit readers, sinks and tables it works with are the
// other files of this folder.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "gif/stream/decoder.h"
#include "gif/stream/lzw/bit_readers.h"
#include "gif/stream/lzw/hooks.h"
#include "gif/stream/lzw/sinks.h"
#include "gif/stream/lzw/sources.h"
#include "gif/stream/lzw/tables.h"

namespace mirpa::lzw {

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
// Hooks is the tests' and the bench's policy (gif/stream/lzw/hooks.h).
template <ByteSource Source, PixelSink Sink, class TableView, class Hooks = NoHooks>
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
      // A sink into memory keeps a pixel's low byte, of the roots above 255
      // of a minimum code size of 9 too, so that none reaches into the next
      // pixel of a value (as in StartTable).
      for (std::uint32_t root = 0; root < clearCode_; ++root) {
        value()[root] = root & 0xFF;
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

  static void Note(Step step) { Hooks::Took(step); }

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
    if constexpr (Values) prevValue_ = code & 0xFF;
    sink_.Put(static_cast<std::uint16_t>(code));
    lengthsHold_ = code < clearCode_;
    return --budget_ != 0;
  }

  // The first table's way, before any string has been seen: copy in an
  // output where most strings can be copied, place in a small one (a frame
  // of a few thousand pixels), where most could not.
  static int FirstWay(std::size_t size) {
    if constexpr (Hooks::OnlyWay >= 0) return Hooks::OnlyWay;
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
      if constexpr (Hooks::OnlyWay >= 0) tableWay_ = Hooks::OnlyWay;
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
      if (lengthsHold_ && code - clearCode_ >= 2)
        Note(at >= copyEnd_ ? Step::CopyPastEnd : Step::CopyNearBound);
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

}  // namespace mirpa::lzw
