// The LZW raster encoder's core, written once for every way of feeding it:
// pixels come in as spans (a row, a queue), bytes leave through a sink a
// sub-block at a time. EncodePixel and FinishRaster in gif/encoder.h are this
// core with a pixel queue in front and a sink that calls GifWriteByte once
// per byte; a host that knows its sink at compile time calls the templates
// below with its own, and the compiler can inline it.
//
// The dictionary is a 5003-slot hash table keyed by (prefix code, pixel) with
// quadratic probing; codes are at most 12 bits wide and the table is cleared
// only when it is full at width 12. A string the table has no empty slot for
// on its probe sequence is not stored (its code is spent all the same), so
// where entries sit decides which strings are stored, and every entry is
// placed where that table would place it. Nothing else about the table shows
// in the codes: a stored string is always found, before any empty slot of its
// sequence. So once a state has a direct table (StringCode, one load by
// (prefix code, pixel)) holding the stored strings alone, the look-ups go
// there, and the 5003 slots are searched only for a new string's place,
// through a bitmap of the slots taken; until then one search of the slots
// does both. Code bits gather in a 256-byte buffer that goes out as a
// sub-block once 254 or more whole bytes are pending.
//
// Within runs of one colour, links between the strings of the run (RunNext,
// RunJump, RunWalked, and with a direct table each string's prefix) stand in
// for the table look-ups; they only repeat what the table holds, so they
// give the same codes. The plain form of the algorithm, one
// table look-up per pixel, is tests/encoder/reference_encoder.h; the tests
// check that both write the same bytes.
#pragma once

#include <array>
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "gif/stream/byte_sinks.h"
#include "gif/stream/encoder.h"

namespace tolve {

// The encoder's state and the core that works on it.
namespace lzw {

inline constexpr std::uint32_t HashSlots = 5003;  // a prime: the probe sequence relies on it
inline constexpr std::uint32_t LastCode = 4095;   // codes are at most 12 bits
inline constexpr std::uint32_t MaxCodeSize = 12;
inline constexpr std::uint32_t SubBlockTrigger = 254;  // whole bytes pending before a sub-block

inline constexpr std::uint32_t SlotKeyMask = 0xFFFFF;  // also the largest key
// The bitmap of taken slots repeats its first 64 bits after bit 5002, so that
// the 64 bits from any slot on are one unaligned load.
inline constexpr std::size_t TakenBytes = (HashSlots + 64) / 8 + 8;
inline constexpr int SlotCodeShift = 20;
struct RunReach {
  std::uint16_t Code = 0;
  std::uint16_t Length = 0;
};
inline constexpr std::size_t OutData = 1;
// Stretches of at most this many pixels are encoded at a time; each chooses
// whether to follow runs.
inline constexpr std::uint32_t StretchSize = 4096;

// The direct table: 4096 rows of 256 entries (2 MB), zero where no string is
// stored. A new one costs its pages (about 0.7 ms to fault and zero) and,
// until its rows are in cache, a memory load per look-up: on one thread it
// pays from about half a million pixels on, on many threads at once (each
// with its own) from a few million. So a state makes one at a raster its
// caller says holds at least DirectTableFor pixels (RasterPixels), or once
// it has encoded DirectTableAfter in all, and takes one at once when the
// process has one to spare: tables go to a process-wide cache of a few when
// their state goes, zeroed, so that writers made one after another use them
// again.
inline constexpr std::uint64_t DirectTableAfter = 1u << 22;
inline constexpr std::uint32_t DirectTableFor = 1u << 19;
inline constexpr std::uint32_t StringTableEntries = (LastCode + 1) << 8;
// A cached table if there is one; with `make`, else a new one (std::bad_alloc
// when there is no memory); else nullptr.
std::uint16_t* TakeStringTable(bool make);
void GiveBackStringTable(std::uint16_t* table);
// Frees the tables the cache holds: for a program done with encoding, and
// for tests of the form without a table.
void DropCachedStringTables();
struct GiveBackStringCode {
  void operator()(std::uint16_t* table) const { GiveBackStringTable(table); }
};

// Everything one encoder keeps between calls. A caller may create as many
// as it likes (tolve's whole-file writer has its own); EncodePixel,
// FinishRaster and the templates without a state work on GlobalEncoder.
struct EncoderState {
  EncoderState() = default;
  // A state moves with its table (the one moved from is left without one);
  // it is not copied, and not assigned over, which would drop a table
  // holding entries.
  EncoderState(EncoderState&&) noexcept = default;
  EncoderState(const EncoderState&) = delete;
  EncoderState& operator=(const EncoderState&) = delete;
  EncoderState& operator=(EncoderState&&) = delete;
  // Gives the direct table back emptied.
  ~EncoderState();

  std::uint16_t InitCodeSize = 0;
  std::uint16_t CodeSize = 0;
  std::uint16_t ClearCode = 0;
  std::uint16_t EndCode = 0;
  std::uint16_t FreeCode = 0;
  std::uint16_t MaxCode = 0;
  std::uint16_t CurCode = 0;
  std::uint16_t PixelMask = 0;  // ClearCode - 1
  std::uint16_t LastPixel = 0;  // the pixel that CurCode's string ends with

  // One slot per word, so that a probe is one load and one compare:
  //   bits 0-7   the pixel the entry appends to its prefix
  //   bits 8-19  the code of the prefix string
  //   bits 20-31 the code of the entry
  // Dictionary codes start at 6, so a zero word is an empty slot, and a reset
  // clears the whole word. Kept while the state has no direct table.
  std::array<std::uint32_t, HashSlots> HashSlot{};
  // With a direct table, the slots are this bitmap alone: bit s says slot s
  // is taken (and again at s + 5003 for s < 64).
  std::array<std::uint8_t, TakenBytes> Taken{};
  // The code of each stored string by its index, (prefix code <<
  // InitCodeSize) | pixel, 0 when not stored (a 4-bit raster reaches only
  // the table's first 128 KB), or none yet (see DirectTableAfter), taken by
  // a ClearTable. PixelsEncoded counts the state's pixels until then;
  // RasterPixels is what the caller says the next raster holds (0: not
  // said). SpentIndex[c]: the index that spent code c, for codes below
  // SpentEnd, so that ClearTable, and the state when it goes, empty the
  // table entry by entry. Kept as each code is spent (FreeCode is not,
  // within a stretch), so that a raster stopped by an exception leaves no
  // entry behind; only while there is a table.
  std::unique_ptr<std::uint16_t[], GiveBackStringCode> StringCode;
  std::uint64_t PixelsEncoded = 0;
  std::uint32_t RasterPixels = 0;
  std::array<std::uint32_t, LastCode + 1> SpentIndex{};
  std::uint32_t SpentEnd = 0;

  // Runs of one colour. RunNext[c]: the code of string c extended by its own
  // last pixel, when that string is stored and has been met; 0 when not known.
  // RunJump[c]: a longer reach, string c extended by k more of its last pixel
  // (k >= 2), recorded when such a string is made; k = 0 when not known.
  std::array<std::uint16_t, LastCode + 1> RunNext{};
  std::array<RunReach, LastCode + 1> RunJump{};
  // RunWalked[c]: where the links last led from string c, k >= 2 steps on,
  // for runs shorter than the longest reach (the next row of a flat picture
  // often repeats the last one's).
  std::array<RunReach, LastCode + 1> RunWalked{};
  // True when a stretch that follows runs may have set links since the tables
  // were last cleared; ClearTable empties RunNext and RunJump only then, so
  // busy pictures, which never follow runs, do not clear them at every table.
  // Set before any link is written, so a raster stopped by an exception leaves
  // it set.
  bool RunLinksSet = true;
  // The string where the current run of one colour began (ending with its first
  // pixel), and how many more pixels of that colour CurCode has since: CurCode
  // is always RunStart extended by RunSteps times LastPixel. RunStart = CurCode
  // with RunSteps = 0 is always true, and is where every run begins.
  std::uint16_t RunStart = 0;
  std::uint16_t RunSteps = 0;

  // Pending code bits, least significant first. The sub-block is built in
  // place: OutBlock[0] is its length byte, the data starts at OutBlock[1].
  // OutFill whole data bytes are pending (at most 255: a sub-block goes out
  // before a code is added to 254 or more), and the OutBits bits (0..7) of
  // OutPartial after them. The slack at the end takes the packer's 4-byte
  // stores.
  std::array<std::uint8_t, OutData + 256 + 4> OutBlock{};
  std::uint32_t OutFill = 0;
  std::uint32_t OutPartial = 0;
  std::uint32_t OutBits = 0;

  // Pixels passed to EncodePixel and not yet encoded.
  std::array<std::uint8_t, StretchSize> PixelQueue{};
  std::uint32_t QueueCount = 0;
  // True when the next pixel begins a new raster.
  bool NewRaster = true;
  // Bits per pixel of the raster's map, 1..8; 0 takes mirpa's active map
  // (the global interface's way).
  std::uint16_t MapBits = 0;
};

// The global interface's instance, and its parts under their old names.
extern EncoderState GlobalEncoder;
inline std::uint16_t& InitCodeSize = GlobalEncoder.InitCodeSize;
inline std::uint16_t& CodeSize = GlobalEncoder.CodeSize;
inline std::uint16_t& ClearCode = GlobalEncoder.ClearCode;
inline std::uint16_t& EndCode = GlobalEncoder.EndCode;
inline std::uint16_t& FreeCode = GlobalEncoder.FreeCode;
inline std::uint16_t& MaxCode = GlobalEncoder.MaxCode;
inline std::uint16_t& CurCode = GlobalEncoder.CurCode;
inline std::uint16_t& PixelMask = GlobalEncoder.PixelMask;
inline std::uint16_t& LastPixel = GlobalEncoder.LastPixel;
inline std::array<std::uint32_t, HashSlots>& HashSlot = GlobalEncoder.HashSlot;
inline std::array<std::uint16_t, LastCode + 1>& RunNext = GlobalEncoder.RunNext;
inline std::array<RunReach, LastCode + 1>& RunJump = GlobalEncoder.RunJump;
inline bool& RunLinksSet = GlobalEncoder.RunLinksSet;
inline std::uint16_t& RunStart = GlobalEncoder.RunStart;
inline std::uint16_t& RunSteps = GlobalEncoder.RunSteps;
inline std::array<std::uint8_t, OutData + 256 + 4>& OutBlock = GlobalEncoder.OutBlock;
inline std::uint32_t& OutFill = GlobalEncoder.OutFill;
inline std::uint32_t& OutPartial = GlobalEncoder.OutPartial;
inline std::uint32_t& OutBits = GlobalEncoder.OutBits;

// Encodes the pixels queued by EncodePixel through GifWriteByte, if any. The
// templates call it before they go on with a raster, so that pixels given to
// both forms come out in the order they were given.
void EncodeQueuedPixels();

// Empties the tables and starts the width again after a clear code.
void ClearTable(EncoderState& e);

// The bits of `code` at the current width after the pending ones. When 254
// or more whole bytes are pending, they first go out as a sub-block. Three
// shifts, one store, no branch on the bit position: the 4-byte store puts the
// partly filled byte and everything after it in place (the bytes past the
// code are zeros and will be overwritten by the next code).
struct BitPacker {
  std::uint32_t Fill, Partial, Bits;

  // `block` is the state's OutBlock (taken at each call rather than kept, so
  // that the encoding loop does not hold one more register for it).
  template <ByteSink Sink>
  void Put(std::uint32_t code, std::uint32_t codeSize, Sink& sink, std::uint8_t* block) {
    if (Fill >= SubBlockTrigger) [[unlikely]] {
      block[0] = static_cast<std::uint8_t>(Fill);
      sink.Write(block, OutData + Fill);
      Fill = 0;
    }
    Partial |= code << Bits;
    Bits += codeSize;
    Store(block + OutData + Fill, Partial);
    Fill += Bits >> 3;
    Partial >>= Bits & ~7u;
    Bits &= 7;
  }

  static void Store(std::uint8_t* at, std::uint32_t bits) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, &bits, sizeof bits);
    } else {
      for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
  }

  static BitPacker Load(EncoderState& e) { return {e.OutFill, e.OutPartial, e.OutBits}; }
  void Save(EncoderState& e) const {
    e.OutFill = Fill;
    e.OutPartial = Partial;
    e.OutBits = Bits;
  }
};

template <ByteSink Sink>
void PutCode(EncoderState& e, std::uint32_t code, Sink& sink) {
  BitPacker packer = BitPacker::Load(e);
  packer.Put(code, e.CodeSize, sink, e.OutBlock.data());
  packer.Save(e);
}

// Minimum code size from the raster's map (mirpa's active map unless the
// state says its own): at least 2 (a two-colour image is coded like a
// four-colour one), and at most 8, enough for any 8-bit pixel.
template <ByteSink Sink>
void StartRaster(EncoderState& e, Sink& sink) {
  const std::uint16_t bits =
      e.MapBits != 0 ? e.MapBits : mirpa::PixelBits[mirpa::ActiveMap == 0 ? 0 : 1];
  e.InitCodeSize = bits < 2 ? 2 : (bits > 8 ? 8 : bits);
  const auto sizeByte = static_cast<std::uint8_t>(e.InitCodeSize);
  sink.Write(&sizeByte, 1);
  e.OutFill = e.OutPartial = e.OutBits = 0;
  ClearTable(e);
  PutCode(e, e.ClearCode, sink);
}

// A raster's first pixel: the raster starts and the pixel is the string being
// matched. A pixel at or above the clear code would be read as a control or
// dictionary code; it is coded by its low bits instead.
template <ByteSink Sink>
void StartWithPixel(EncoderState& e, std::uint8_t pixel, Sink& sink) {
  StartRaster(e, sink);
  e.CurCode = pixel & e.PixelMask;
  e.LastPixel = e.CurCode;
  e.RunStart = e.CurCode;
  e.RunSteps = 0;
  e.NewRaster = false;
}

// Where the search for (prefix, pixel) ended.
struct SearchResult {
  std::uint32_t Slot = 0;  // the slot probed last; HashSlots when no empty slot was reached
  std::uint32_t Word = 0;  // its word: 0 when empty, the entry when found
};

// The probes after the first, which held another entry: slots h + k^2
// (mod 5003), k = 1, 2, ..., the step growing 1, 3, 5, ... The sequence
// repeats after 5003 probes (and k, 5003 - k meet the same slot), so 5003
// probes have seen every slot it can reach.
// The probe `step` after the one at `slot` (step < 10006).
inline std::uint32_t NextProbe(std::uint32_t slot, std::uint32_t step) {
  // slot < 5003 and step < 10006, so two subtractions bring it back.
  slot += step;
  if (slot >= HashSlots) slot -= HashSlots;
  if (slot >= HashSlots) slot -= HashSlots;
  return slot;
}

inline SearchResult SearchFurther(const EncoderState& e, std::uint32_t key, std::uint32_t slot) {
  const auto probe = [&slot, &e](std::uint32_t step) {
    slot = NextProbe(slot, step);
    return e.HashSlot[slot];
  };
  // Two probes a round, steps s and s + 2: 2501 rounds are the 5002 probes.
  for (std::uint32_t step = 1; step < 2 * HashSlots - 1; step += 4) {
    std::uint32_t word = probe(step);
    if (word == 0 || (word & SlotKeyMask) == key) return {slot, word};
    word = probe(step + 2);
    if (word == 0 || (word & SlotKeyMask) == key) return {slot, word};
  }
  return {HashSlots, 0};
}

inline SearchResult SearchFurther(std::uint32_t key, std::uint32_t slot) {
  return SearchFurther(GlobalEncoder, key, slot);
}

// The first slot of the probe sequence of `key`: ((pixel << 5) ^ prefix) %
// 5003; the value is below 8192 < 2 * 5003.
inline std::uint32_t HomeSlot(std::uint32_t prefix, std::uint32_t pixel) {
  std::uint32_t home = (pixel << 5) ^ prefix;
  if (home >= HashSlots) home -= HashSlots;
  return home;
}
inline std::uint32_t HomeSlot(std::uint32_t key) {
  return HomeSlot(key >> 8, key & 0xFF);
}

// The search for `key` in the 5003 slots, the look-up of a state without a
// direct table: its word is the entry when found, and else its slot is where
// a new string goes.
inline SearchResult SearchSlots(const EncoderState& e, std::uint32_t key) {
  const std::uint32_t home = HomeSlot(key);
  const std::uint32_t word = e.HashSlot[home];
  if (word == 0 || (word & SlotKeyMask) == key) return {home, word};
  return SearchFurther(e, key, home);
}

// True when the bitmap marks `slot` taken.
inline bool SlotTaken(const EncoderState& e, std::uint32_t slot) {
  return ((e.Taken[slot / 8] >> (slot % 8)) & 1u) != 0;
}

// The slot the search for a key not stored ends at: the first empty one of
// its probe sequence, HashSlots when it reaches none. The first eight probes,
// at home + 0, 1, 4, 9, ..., 49, are bits of one 64-bit window of the bitmap,
// so the first empty one is its lowest clear bit among them.
inline std::uint32_t EmptySlotFor(const EncoderState& e, std::uint32_t prefix,
                                  std::uint32_t pixel) {
  constexpr std::uint64_t FirstProbes = 1ull << 0 | 1ull << 1 | 1ull << 4 | 1ull << 9 | 1ull << 16 |
                                        1ull << 25 | 1ull << 36 | 1ull << 49;
  const std::uint32_t home = HomeSlot(prefix, pixel);
  const std::uint8_t* const at = e.Taken.data() + home / 8;
  std::uint64_t window = 0;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&window, at, sizeof window);
  } else {
    for (int i = 0; i < 8; ++i) window |= std::uint64_t{at[i]} << (8 * i);
  }
  const std::uint64_t open = ~(window >> (home % 8)) & FirstProbes;
  if (open == 0) [[unlikely]] {
    // Past the eight (a table filling up): probe by probe from the ninth,
    // 15 after the eighth.
    std::uint32_t slot = NextProbe(home, 49);
    for (std::uint32_t step = 15; step < 2 * HashSlots - 1; step += 2) {
      slot = NextProbe(slot, step);
      if (!SlotTaken(e, slot)) return slot;
    }
    return HashSlots;
  }
  std::uint32_t slot = home + static_cast<std::uint32_t>(std::countr_zero(open));
  if (slot >= HashSlots) slot -= HashSlots;
  return slot;
}

// Marks `slot` taken in the bitmap.
inline void TakeSlot(EncoderState& e, std::uint32_t slot) {
  e.Taken[slot / 8] |= static_cast<std::uint8_t>(1u << (slot % 8));
  if (slot < 64) {
    const std::uint32_t again = slot + HashSlots;
    e.Taken[again / 8] |= static_cast<std::uint8_t>(1u << (again % 8));
  }
}

// A new string, `key` = (prefix code << 8) | pixel and `index` its place in
// the direct table `table`, with the next free code, its search ended at
// `slot`: stored where the 5003-slot table puts it, or, when no empty slot
// was reached, not stored. True when stored. The code's index is kept
// (SpentIndex) either way; the caller keeps SpentEnd.
inline bool AddStringDirect(EncoderState& e, std::uint16_t* table, std::uint32_t index,
                            std::uint32_t code, std::uint32_t slot) {
  e.SpentIndex[code] = index;
  if (slot == HashSlots) [[unlikely]]
    return false;
  TakeSlot(e, slot);
  table[index] = static_cast<std::uint16_t>(code);
  return true;
}

// The same for a state that looks its strings up in the slots, which may
// have taken a direct table since its stretch began.
inline bool AddString(EncoderState& e, std::uint32_t key, std::uint32_t index, std::uint32_t code,
                      std::uint32_t slot) {
  // The stretch searches the slots' words; a table taken since it began
  // (ClearTable starts the bitmap and the record of spent codes afresh
  // then) is kept too.
  if (e.StringCode) {
    e.SpentEnd = code + 1;
    if (!AddStringDirect(e, e.StringCode.get(), index, code, slot)) return false;
  } else if (slot == HashSlots) [[unlikely]] {
    return false;
  }
  e.HashSlot[slot] = (code << SlotCodeShift) | key;
  return true;
}

// Keeps SpentEnd for a stretch that looks up in the direct table, when it
// ends or is stopped by an exception: every code below `freeCode` has its
// index kept.
struct SpentEndKeeper {
  EncoderState& State;
  const std::uint32_t& FreeCode;
  ~SpentEndKeeper() { State.SpentEnd = FreeCode; }
};

// True when the `count` pixels from `from` on are all p, under `mask`.
// Eight at a time, the last eight (or four) read again where they overlap
// the ones before rather than byte by byte; every byte is tested alike, so
// byte order does not matter.
inline bool AllSame(const std::uint8_t* from, std::uint32_t count, std::uint32_t mask,
                    std::uint32_t p) {
  constexpr std::uint64_t Bytes = 0x0101010101010101ull;
  const std::uint64_t wideMask = mask * Bytes, wideP = p * Bytes;
  const auto same8 = [&](const std::uint8_t* at) {
    std::uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & wideMask) == wideP;
  };
  const auto same4 = [&](const std::uint8_t* at) {
    std::uint32_t word;
    std::memcpy(&word, at, sizeof word);
    return (word & static_cast<std::uint32_t>(wideMask)) == static_cast<std::uint32_t>(wideP);
  };
  if (count >= 8) {
    for (std::uint32_t j = 0; j + 8 < count; j += 8)
      if (!same8(from + j)) return false;
    return same8(from + count - 8);
  }
  if (count >= 4) return same4(from) && same4(from + count - 4);
  for (std::uint32_t j = 0; j < count; ++j)
    if ((from[j] & mask) != p) return false;
  return true;
}

// How many of the `limit` pixels from `from` on are p, under `mask`, from
// the first: eight at a time, the first that differs found by its lowest set
// byte (little-endian order, as in memory).
inline std::uint32_t SameCount(const std::uint8_t* from, std::uint32_t limit, std::uint32_t mask,
                               std::uint32_t p) {
  constexpr std::uint64_t Bytes = 0x0101010101010101ull;
  const std::uint64_t wideMask = mask * Bytes, wideP = p * Bytes;
  std::uint32_t j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    for (; j + 8 <= limit; j += 8) {
      std::uint64_t word;
      std::memcpy(&word, from + j, sizeof word);
      const std::uint64_t differs = (word & wideMask) ^ wideP;
      if (differs != 0) return j + static_cast<std::uint32_t>(std::countr_zero(differs)) / 8;
    }
  }
  while (j < limit && (from[j] & mask) == p) ++j;
  return j;
}

// Encodes `count` pixels of a raster already started. For each: if CurCode +
// pixel is in the table, it becomes CurCode; otherwise CurCode goes out, the
// new string gets the next free code, and the pixel starts the next string.
//
// With FollowRuns the run links are used and kept. Without, a stretch with
// few repeated pixels saves their upkeep; the links stay correct, only fewer
// of them, and a run is taken to begin afresh at CurCode when they are used
// again. ByteWide says the pixel mask is 0xFF (8-bit codes), which frees the
// register the mask would take in the loop. The hot state lives in locals and
// goes back to the globals at the end.
template <bool FollowRuns, bool ByteWide, bool Direct, ByteSink Sink>
void EncodeStretch(EncoderState& e, const std::uint8_t* pixels, std::uint32_t count, Sink& sink) {
  std::uint32_t cur = e.CurCode;
  std::uint32_t last = e.LastPixel;
  std::uint32_t runStart = e.RunStart;
  std::uint32_t runSteps = e.RunSteps;
  std::uint32_t freeCode = e.FreeCode;
  std::uint32_t codeSize = e.CodeSize;
  std::uint32_t maxCode = e.MaxCode;
  const std::uint32_t mask = ByteWide ? 0xFF : e.PixelMask;
  const std::uint32_t rowShift = ByteWide ? 8 : e.InitCodeSize;
  std::uint16_t* const stringCode = e.StringCode.get();
  // With the direct table, SpentEnd follows freeCode at the stretch's end
  // rather than at every code.
  std::optional<SpentEndKeeper> keeper;
  if constexpr (Direct) keeper.emplace(SpentEndKeeper{e, freeCode});
  if constexpr (FollowRuns) e.RunLinksSet = true;
  BitPacker packer = BitPacker::Load(e);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t p = pixels[i] & mask;
    if (FollowRuns && p == last) {
      // The run goes on. Jump when the next pixels cover a known reach: the
      // longest made from here, else where the links last led from here.
      const auto covers = [&](RunReach reach) {
        return reach.Length != 0 && i + reach.Length <= count &&
               AllSame(pixels + i + 1, reach.Length - 1u, mask, p);
      };
      const RunReach jump = e.RunJump[cur];
      RunReach to = covers(jump) ? jump : RunReach{};
      const RunReach walked = to.Length == 0 ? e.RunWalked[cur] : RunReach{};
      if (covers(walked)) to = walked;
      if constexpr (Direct) {
        // The run is shorter than both reaches (or meets the stretch's end):
        // when nearer the end of one than this one, step back from there to
        // the run's own end through the prefixes of the strings on the way,
        // each the one before with one pixel less.
        // (Short reaches are walked: stepping back would not pay.)
        const RunReach far = jump.Length > walked.Length ? jump : walked;
        if (to.Length == 0 && far.Length >= 8) {
          const std::uint32_t limit = count - i < far.Length ? count - i : far.Length;
          const std::uint32_t length = SameCount(pixels + i, limit, mask, p);
          const RunReach near = walked.Length >= length ? walked : jump;
          if (near.Length - length < length) {
            std::uint32_t back = near.Code;
            for (std::uint32_t k = length; k < near.Length; ++k)
              back = e.SpentIndex[back] >> rowShift;
            to = {static_cast<std::uint16_t>(back), static_cast<std::uint16_t>(length)};
            e.RunWalked[cur] = to;
          }
        }
      }
      if (to.Length != 0) {
        cur = to.Code;
        runSteps += to.Length;
        i += to.Length - 1u;
        continue;
      }
      // Otherwise follow the links one pixel at a time, as far as they go.
      std::uint32_t next = e.RunNext[cur];
      if (next != 0) {
        const std::uint32_t from = cur;
        std::uint32_t steps = 0;
        for (;;) {
          cur = next;
          ++runSteps;
          ++steps;
          if (i + 1 == count || (pixels[i + 1] & mask) != p || (next = e.RunNext[cur]) == 0) break;
          ++i;
        }
        if (steps >= 2)
          e.RunWalked[from] = {static_cast<std::uint16_t>(cur), static_cast<std::uint16_t>(steps)};
        continue;
      }
    }
    const std::uint32_t key = (cur << 8) | p;
    const std::uint32_t index = (cur << rowShift) | p;
    SearchResult search{};
    std::uint32_t code;
    if constexpr (Direct) {
      code = stringCode[index];
    } else {
      search = SearchSlots(e, key);
      code = search.Word >> SlotCodeShift;
    }
    if (code != 0) {
      if constexpr (FollowRuns) {
        runStart = code;
        runSteps = 0;
      }
      cur = code;
      if constexpr (FollowRuns) last = p;
      continue;
    }
    // A new string. When no empty slot was reached it is not stored, but its
    // code is spent all the same, so that every decoder, which makes an entry
    // for each code it reads, stays in step.
    packer.Put(cur, codeSize, sink, e.OutBlock.data());
    const auto addString = [&] {
      const bool stored =
          Direct ? AddStringDirect(e, stringCode, index, freeCode, EmptySlotFor(e, cur, p))
                 : AddString(e, key, index, freeCode, search.Slot);
      if (stored) {
        if (FollowRuns && p == last) {
          e.RunNext[cur] = static_cast<std::uint16_t>(freeCode);
          // The new string is the run's start extended by runSteps + 1.
          const std::uint32_t reach = runSteps + 1;
          if (reach >= 2 && reach > e.RunJump[runStart].Length)
            e.RunJump[runStart] = {static_cast<std::uint16_t>(freeCode),
                                   static_cast<std::uint16_t>(reach)};
        }
      }
      ++freeCode;
    };
    if (freeCode != maxCode) [[likely]] {
      addString();
    } else if (codeSize < MaxCodeSize) {
      // The code just given out still went at the old width; from the next
      // one on, codes are one bit wider.
      addString();
      ++codeSize;
      maxCode *= 2;
    } else {
      // At width 12 the table is full instead (4096 would not fit): the clear
      // code goes out at 12 bits and a fresh dictionary begins.
      packer.Put(e.ClearCode, codeSize, sink, e.OutBlock.data());
      if constexpr (Direct) e.SpentEnd = freeCode;
      ClearTable(e);
      if constexpr (FollowRuns) e.RunLinksSet = true;
      freeCode = e.FreeCode;
      codeSize = e.CodeSize;
      maxCode = e.MaxCode;
    }
    cur = p;
    if constexpr (FollowRuns) {
      last = p;
      runStart = p;
      runSteps = 0;
    }
  }
  e.CurCode = static_cast<std::uint16_t>(cur);
  // The last pixel of CurCode's string is the stretch's last pixel.
  if (count != 0) last = pixels[count - 1] & mask;
  e.LastPixel = static_cast<std::uint16_t>(last);
  if constexpr (FollowRuns) {
    e.RunStart = static_cast<std::uint16_t>(runStart);
    e.RunSteps = static_cast<std::uint16_t>(runSteps);
  } else {
    e.RunStart = static_cast<std::uint16_t>(cur);
    e.RunSteps = 0;
  }
  packer.Save(e);
  e.FreeCode = static_cast<std::uint16_t>(freeCode);
  e.CodeSize = static_cast<std::uint16_t>(codeSize);
  e.MaxCode = static_cast<std::uint16_t>(maxCode);
}

// The stretch in the form its choices name.
template <bool Direct, ByteSink Sink>
void EncodeStretchAs(EncoderState& e, const std::uint8_t* pixels, std::uint32_t count,
                     bool followRuns, Sink& sink) {
  const bool byteWide = e.PixelMask == 0xFF;
  if (followRuns) {
    if (byteWide)
      EncodeStretch<true, true, Direct>(e, pixels, count, sink);
    else
      EncodeStretch<true, false, Direct>(e, pixels, count, sink);
  } else if (byteWide) {
    EncodeStretch<false, true, Direct>(e, pixels, count, sink);
  } else {
    EncodeStretch<false, false, Direct>(e, pixels, count, sink);
  }
}

// Pixels equal to the one before, in a sample from the stretch's start: the
// run links pay when there are many. The look-ups go to the direct table
// once the state has one (a table taken within the stretch waits for the
// next).
template <ByteSink Sink>
void EncodeStretch(EncoderState& e, const std::uint8_t* pixels, std::uint32_t count, Sink& sink) {
  if (!e.StringCode) e.PixelsEncoded += count;
  const std::uint32_t sample = count < 256 ? count : 256;
  std::uint32_t repeats = 0;
  for (std::uint32_t i = 1; i < sample; ++i) repeats += pixels[i] == pixels[i - 1];
  const bool followRuns = repeats * 4 >= sample;
  if (e.StringCode)
    EncodeStretchAs<true>(e, pixels, count, followRuns, sink);
  else
    EncodeStretchAs<false>(e, pixels, count, followRuns, sink);
}

// The end of a raster: the last string, the end code and the last sub-block
// with the zero-length one after it.
template <ByteSink Sink>
void EndRaster(EncoderState& e, Sink& sink) {
  if (e.NewRaster) {
    // No pixel since the last raster: an empty raster that every reader
    // accepts, a clear code and the end code.
    StartRaster(e, sink);
  } else {
    PutCode(e, e.CurCode, sink);
    // A decoder makes a dictionary entry for this code as for every other
    // (but the first after a clear). When that entry fills the width, as the
    // encoder's own next string would have, the decoder reads the end code one
    // bit wider; it is written so. (At the old width it would be read with
    // one bit more from whatever follows, which fails when it ends a byte.)
    if (e.FreeCode == e.MaxCode && e.CodeSize < MaxCodeSize) ++e.CodeSize;
  }
  PutCode(e, e.EndCode, sink);
  const std::uint32_t pending = e.OutFill + (e.OutBits != 0);  // 1..256
  if (pending <= 255) {
    e.OutBlock[0] = static_cast<std::uint8_t>(pending);
    e.OutBlock[OutData + pending] = 0;
    sink.Write(e.OutBlock.data(), OutData + pending + 1);
  } else {
    // The end code ended in the buffer's last byte: that byte needs a
    // sub-block of its own.
    e.OutBlock[0] = 255;
    sink.Write(e.OutBlock.data(), OutData + 255);
    const std::uint8_t tail[3] = {1, e.OutBlock[OutData + 255], 0};
    sink.Write(tail, sizeof tail);
  }
  e.NewRaster = true;
}

}  // namespace lzw

// The pixels, in order, as the next of the raster `state` is encoding
// (the first starts one), with the bytes going to `sink`. A row at a time is
// the natural call. The pixels are read during the call alone; the bytes of
// a sub-block not yet full stay in `state` and go to the sink of a later
// call, so every call of one raster is given the same place for its bytes.
template <ByteSink Sink>
void EncodePixels(lzw::EncoderState& state, std::span<const std::uint8_t> pixels, Sink& sink) {
  const std::uint8_t* at = pixels.data();
  std::size_t left = pixels.size();
  if (left == 0) return;
  if (state.NewRaster) {
    lzw::StartWithPixel(state, *at++, sink);
    --left;
  }
  while (left > 0) {
    const auto count =
        static_cast<std::uint32_t>(left < lzw::StretchSize ? left : lzw::StretchSize);
    lzw::EncodeStretch(state, at, count, sink);
    at += count;
    left -= count;
  }
}

// Ends the raster of `state` into `sink`.
template <ByteSink Sink>
void FinishRaster(lzw::EncoderState& state, Sink& sink) {
  lzw::EndRaster(state, sink);
}

// The inline form of EncodePixel: the pixels, in order, as if each had been
// passed to EncodePixel, with the bytes going to `sink`.
template <ByteSink Sink>
void EncodePixels(std::span<const std::uint8_t> pixels, Sink& sink) {
  lzw::EncodeQueuedPixels();
  EncodePixels(lzw::GlobalEncoder, pixels, sink);
}

// The inline form of FinishRaster, ending the raster into `sink`.
template <ByteSink Sink>
void FinishRaster(Sink& sink) {
  lzw::EncodeQueuedPixels();
  lzw::EndRaster(lzw::GlobalEncoder, sink);
}

}  // namespace tolve
