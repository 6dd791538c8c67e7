// A file's frames redrawn in one global map.
#include "gif/file/one_map.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <unordered_map>

#include "gif/file/frame_encoding.h"

namespace tolve {
namespace {

std::uint32_t WordOf(mirpa::Color c) {
  return std::uint32_t{c.R} | std::uint32_t{c.G} << 8 | std::uint32_t{c.B} << 16;
}

}  // namespace

std::optional<mirpa::GifFile> InOneMap(const mirpa::GifFile& file) {
  mirpa::Palette map;
  std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
  // The new index of a colour, added to the map when it is new; false when
  // the map is full.
  const auto place = [&](mirpa::Color c, std::uint8_t& index) {
    const auto found = indexOf.find(WordOf(c));
    if (found != indexOf.end()) {
      index = found->second;
      return true;
    }
    if (map.size() == 256) return false;
    index = static_cast<std::uint8_t>(map.size());
    indexOf.emplace(WordOf(c), index);
    map.push_back(c);
    return true;
  };

  mirpa::GifFile out{file.Signature, file.Screen,   {},        file.Comments,
                     file.LoopCount, file.Trailing, file.Error};
  out.Frames.reserve(file.Frames.size());
  for (const mirpa::Frame& frame : file.Frames) {
    const mirpa::Palette& own = frame.MapIn(file.Screen);
    // (-1: none)
    const int transparent =
        frame.Control && frame.Control->Transparent ? *frame.Control->Transparent : -1;
    // Each of the frame's indices to the new map (an index beyond its map
    // draws black); the transparent one to an index the frame does not
    // draw with, once the others are known.
    std::array<std::int16_t, 256> to;
    to.fill(-1);
    std::array<bool, 256> drawn{};
    for (const std::uint8_t index : frame.Indices) {
      if (index == transparent || to[index] >= 0) continue;
      std::uint8_t placed = 0;
      if (!place(index < own.size() ? own[index] : mirpa::Color{}, placed)) return std::nullopt;
      to[index] = placed;
      drawn[placed] = true;
    }
    mirpa::Frame copy = frame;
    copy.LocalMap.clear();
    if (transparent >= 0) {
      const auto free = std::find(drawn.begin(), drawn.end(), false);
      if (free == drawn.end()) return std::nullopt;
      const auto index = static_cast<std::uint8_t>(free - drawn.begin());
      to[static_cast<std::size_t>(transparent)] = index;
      copy.Control->Transparent = index;
    }
    for (std::uint8_t& index : copy.Indices) index = static_cast<std::uint8_t>(to[index]);
    out.Frames.push_back(std::move(copy));
  }
  // The background keeps its colour, where the map has room for it.
  const mirpa::Palette& global = file.Screen.GlobalMap;
  std::uint8_t background = 0;
  if (file.Screen.Background < global.size() && place(global[file.Screen.Background], background))
    out.Screen.Background = background;
  if (map.empty()) map.emplace_back();
  const bool ownMaps = std::any_of(file.Frames.begin(), file.Frames.end(),
                                   [](const mirpa::Frame& f) { return !f.LocalMap.empty(); });
  if (!ownMaps && MapBits(map.size()) >= MapBits(global.size())) return std::nullopt;
  out.Screen.GlobalMap = std::move(map);
  return out;
}

}  // namespace tolve
