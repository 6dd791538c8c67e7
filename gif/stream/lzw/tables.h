// The tables an LZW decoder works in, and the one-pointer view of a
// decoder's own set (TableStore, StoreTableView). The library's global set,
// which the callback and inline forms share, is gif/stream/lzw/shared_state.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mirpa {

inline constexpr std::size_t TableSize = 4096;  // codes 0..4095
// Strings are built backwards from the end of the pixel stack; the 16 bytes
// after it let a string be copied from there in 16-byte pieces.
inline constexpr std::size_t StackSlack = 16;

namespace lzw {

inline constexpr std::size_t StringRoom = 4096;  // codes 0..4095: no string is longer

// The tables one decoder works in: the string tables, the stack strings are
// built on (TableSize + StackSlack bytes) and the ways' side tables. The core
// reaches them through a view with a member function per table: the callback
// form and every inline form use SharedTableView, the library's one instance
// (the globals' addresses); a decoder with tables of its own keeps them in a
// TableStore, whose view is one pointer with each table at a fixed place from
// it, so that the core can reach them all from one register.
// A view has one member function per table: Prefix, Suffix, Stack, Start,
// Length, Value.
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

}  // namespace lzw
}  // namespace mirpa
