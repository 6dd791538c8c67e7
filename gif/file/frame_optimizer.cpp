// Frames rewritten as the change from the canvas before. The input's own
// canvases (mirpa::Composer) are the target; the optimizer keeps its own
// canvas, the one a reader of what it writes sees before each frame (the
// base), and writes each frame so that drawn on that base it gives the
// target. For each frame it weighs its ways (the rectangle round the pixels
// that differ from the base, that rectangle grown to what the next frame
// needs cleared, the frame as given) with each disposal, by the bytes of the
// frame and of the next one on the base that disposal leaves, each counted
// by encoding it, and keeps the cheapest.
//
// A way is exact or not made: a pixel that must change to a colour its
// frame's map lacks, or to transparent (which a disposal alone can give),
// rules it out. When no way of a frame leaves a base the next frame can be
// written on, the frame is held to leave the input's own base (the frame as
// given, with its disposal, does), and the pass starts again; frames the
// raster did not fill are written as given, on the input's base.
#include "gif/file/frame_optimizer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <memory>
#include <unordered_map>

#include "gif/file/frame_encoding.h"

namespace tolve {
namespace {

using mirpa::Frame;

// A canvas as the Composer draws it, a word a pixel (its four bytes, RGBA);
// 0 is transparent, every drawn pixel has alpha 255.
using Canvas = std::vector<std::uint32_t>;

constexpr std::size_t Unreachable = std::numeric_limits<std::size_t>::max();
// A graphic control block the input frame did not have.
constexpr std::size_t ControlBytes = 8;
// Passes started again before the frames are written as given.
constexpr int MaxPasses = 16;

struct Rect {
  std::uint32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Empty() const { return Right <= Left || Bottom <= Top; }
  bool Holds(const Rect& r) const {
    return r.Empty() || (Left <= r.Left && Top <= r.Top && r.Right <= Right && r.Bottom <= Bottom);
  }
};

Rect Union(const Rect& a, const Rect& b) {
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
          std::max(a.Bottom, b.Bottom)};
}

// The part of a frame on the screen, as the Composer clips it.
Rect OnScreen(const mirpa::LogicalScreen& screen, const Frame& frame) {
  const auto right = std::min<std::uint32_t>(std::uint32_t{frame.Left} + frame.Width, screen.Width);
  const auto bottom =
      std::min<std::uint32_t>(std::uint32_t{frame.Top} + frame.Height, screen.Height);
  return {std::min<std::uint32_t>(frame.Left, right), std::min<std::uint32_t>(frame.Top, bottom),
          right, bottom};
}

// Each index's word as the Composer draws it: black beyond the map.
std::array<std::uint32_t, 256> ColorWords(const mirpa::Palette& map) {
  std::array<std::uint32_t, 256> words{};
  for (std::size_t i = 0; i < words.size(); ++i) {
    const mirpa::Color c = i < map.size() ? map[i] : mirpa::Color{};
    const std::array<std::uint8_t, 4> bytes = {c.R, c.G, c.B, 255};
    std::memcpy(&words[i], bytes.data(), bytes.size());
  }
  return words;
}

// The rectangle round the pixels where `differs(a, b)` holds.
template <class Differs>
Rect Around(const Canvas& a, const Canvas& b, std::uint32_t width, Differs differs) {
  Rect r{std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max(), 0,
         0};
  if (width == 0) return {};
  const std::uint32_t height = static_cast<std::uint32_t>(a.size() / width);
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint32_t* ra = a.data() + std::size_t{y} * width;
    const std::uint32_t* rb = b.data() + std::size_t{y} * width;
    std::uint32_t x = 0;
    while (x < width && !differs(ra[x], rb[x])) ++x;
    if (x == width) continue;
    std::uint32_t end = width;
    while (!differs(ra[end - 1], rb[end - 1])) --end;
    r = {std::min(r.Left, x), std::min(r.Top, y), std::max(r.Right, end), y + 1};
  }
  return r.Right == 0 ? Rect{} : r;
}

// Where two canvases differ.
Rect Differences(const Canvas& a, const Canvas& b, std::uint32_t width) {
  return Around(a, b, width, [](std::uint32_t x, std::uint32_t y) { return x != y; });
}

// Where `next` is transparent and `shown` is not: what a disposal must clear.
Rect Uncovered(const Canvas& shown, const Canvas& next, std::uint32_t width) {
  return Around(shown, next, width,
                [](std::uint32_t s, std::uint32_t n) { return n == 0 && s != 0; });
}

// The canvas once a frame on `clip` with `disposal` has been shown on
// `before` as `shown`: its rectangle cleared (2) or put back (3).
Canvas Disposed(const Canvas& shown, const Canvas& before, const Rect& clip, std::uint8_t disposal,
                std::uint32_t width) {
  Canvas out = shown;
  if (disposal != 2 && disposal != 3) return out;
  for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y) {
    const std::size_t at = std::size_t{y} * width + clip.Left;
    const std::size_t n = clip.Right - clip.Left;
    if (disposal == 2)
      std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(at), n, 0u);
    else
      std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at), n,
                  out.begin() + static_cast<std::ptrdiff_t>(at));
  }
  return out;
}

// A frame's disposal that leaves the canvas as it is: the input's own when
// it says so (0 or 1), else 1, or 0 when the input has no graphic control.
std::uint8_t KeepDisposal(const Frame& input) {
  if (!input.Control) return 0;
  return input.Control->Disposal <= 1 ? input.Control->Disposal : 1;
}

// One way of writing a frame: its rectangle and indices (or the input frame
// as given), the transparent index it needs, and its raster's bytes.
struct Way {
  Frame Image;  // its blocks and graphic control are set when it is chosen
  std::optional<std::uint8_t> Transparent;
  std::size_t Bytes = Unreachable;
  explicit operator bool() const { return Bytes != Unreachable; }
};

// A frame's ways on one base: the rectangle round the pixels that differ
// from the target, and the frame as given; either may be none.
struct Ways {
  Rect Changed;
  Way InChanged;
  Way Given;
};

class FrameOptimizer {
 public:
  explicit FrameOptimizer(const mirpa::GifFile& file)
      : file_(file),
        width_(file.Screen.Width),
        blank_(std::size_t{file.Screen.Width} * file.Screen.Height, 0),
        screenBits_(MapBits(file.Screen.GlobalMap.size())),
        encoder_(std::make_unique<lzw::EncoderState>()) {
    const std::vector<Frame>& frames = file.Frames;
    firstShort_ = frames.size();
    for (std::size_t j = 0; j < frames.size(); ++j)
      if (frames[j].Cut || frames[j].Decoded < std::size_t{frames[j].Width} * frames[j].Height) {
        firstShort_ = j;
        break;
      }
  }

  std::optional<std::vector<Frame>> Run() {
    std::vector<bool> held(file_.Frames.size(), false);
    for (int pass = 0; pass < MaxPasses; ++pass) {
      std::vector<Frame> out;
      const std::optional<std::size_t> failed = Pass(held, out);
      if (!failed) return out;
      // Hold the nearest frame at or before the one that failed that is not
      // held yet: it leaves the input's base, on which the next frame can
      // always be written as given. Frame 0 starts on the input's base, so it
      // can always be held.
      std::size_t j = *failed;
      while (j > 0 && held[j]) --j;
      if (held[j]) return std::nullopt;
      held[j] = true;
    }
    return std::nullopt;
  }

 private:
  struct Choice {
    Way Chosen;
    std::uint8_t Disposal = 0;
    Canvas Next;  // the base it leaves
    std::size_t Cost = Unreachable;
    std::optional<Ways> NextWays;  // the next frame's on Next, when weighed
  };

  Canvas Shown(std::span<const std::uint8_t> canvas) const {
    Canvas out(canvas.size() / 4);
    if (!out.empty()) std::memcpy(out.data(), canvas.data(), canvas.size());
    return out;
  }

  // One pass over the frames; the frame where no way was found, if any.
  std::optional<std::size_t> Pass(const std::vector<bool>& held, std::vector<Frame>& out) {
    const std::vector<Frame>& frames = file_.Frames;
    if (frames.empty()) return std::nullopt;
    mirpa::Composer composer(file_.Screen);
    Canvas target = Shown(composer.Draw(frames[0]));
    Canvas inputBase = blank_, base = blank_;
    std::optional<Ways> known;  // this frame's ways on base, when weighed before
    for (std::size_t j = 0; j < frames.size(); ++j) {
      const Frame& input = frames[j];
      const bool last = j + 1 == frames.size();
      Canvas next, inputNext;
      if (!last) {
        next = Shown(composer.Draw(frames[j + 1]));
        inputNext = Disposed(target, inputBase, OnScreen(file_.Screen, input),
                             input.Control ? input.Control->Disposal : 0, width_);
      }
      if (j >= firstShort_) {
        out.push_back(input);  // on the input's base (held before it)
        base = inputNext;
      } else {
        const bool sync = held[j] || j + 1 >= firstShort_;
        Ways here = known ? std::move(*known) : WaysOn(base, target, input);
        std::optional<Choice> choice = last ? ChooseLast(here, input)
                                            : Choose(here, base, target, next, input, frames[j + 1],
                                                     sync ? &inputNext : nullptr);
        if (!choice) return j;
        out.push_back(Written(std::move(choice->Chosen), input, choice->Disposal));
        base = std::move(choice->Next);
        known = std::move(choice->NextWays);
      }
      inputBase = std::move(inputNext);
      target = std::move(next);
    }
    return std::nullopt;
  }

  // The chosen way as written: the input's blocks, delay and user input
  // flag, with the way's disposal and transparent index.
  Frame Written(Way way, const Frame& input, std::uint8_t disposal) const {
    Frame frame = std::move(way.Image);
    frame.Extensions = input.Extensions;
    frame.Offset = input.Offset;
    frame.Control = ControlFor(input, disposal, way.Transparent);
    return frame;
  }

  static std::optional<mirpa::FrameControl> ControlFor(const Frame& input, std::uint8_t disposal,
                                                       std::optional<std::uint8_t> transparent) {
    if (!input.Control && disposal == 0 && !transparent) return std::nullopt;
    mirpa::FrameControl control = input.Control.value_or(mirpa::FrameControl{});
    control.Disposal = disposal;
    control.Transparent = transparent;
    return control;
  }

  static std::size_t CostOf(const Way& way, const Frame& input, std::uint8_t disposal) {
    const bool addsControl = !input.Control && (disposal != 0 || way.Transparent);
    return way.Bytes + (addsControl ? ControlBytes : 0);
  }

  // The last frame: its disposal is never seen, so the input's stays.
  std::optional<Choice> ChooseLast(Ways& ways, const Frame& input) {
    const std::uint8_t disposal = input.Control ? input.Control->Disposal : 0;
    Choice best;
    for (Way* way : {&ways.InChanged, &ways.Given}) {
      const std::size_t cost = *way ? CostOf(*way, input, disposal) : Unreachable;
      if (cost < best.Cost) best = {std::move(*way), disposal, {}, cost, std::nullopt};
    }
    if (best.Cost == Unreachable) return std::nullopt;
    return best;
  }

  // The cheapest of a frame's ways.
  static std::size_t Cheapest(const Ways& ways, const Frame& input) {
    std::size_t bytes = Unreachable;
    for (const Way* way : {&ways.InChanged, &ways.Given})
      if (*way) bytes = std::min(bytes, CostOf(*way, input, KeepDisposal(input)));
    return bytes;
  }

  // A frame with a next one: each way with each disposal, weighed with the
  // cheapest way of the next frame on the base it leaves. With `sync`, only
  // what leaves that base (the input's own) is taken.
  std::optional<Choice> Choose(Ways& here, const Canvas& base, const Canvas& target,
                               const Canvas& next, const Frame& input, const Frame& nextInput,
                               const Canvas* sync) {
    // The rectangle grown over what the next frame shows transparent, for
    // a clearing disposal, when it does not hold it.
    std::vector<Way> ways;
    if (here.InChanged) ways.push_back(std::move(here.InChanged));
    const Rect uncovered = Uncovered(target, next, width_);
    if (!here.Changed.Holds(uncovered))
      if (Way grown = InRectangle(base, target, input, Union(here.Changed, uncovered)))
        ways.push_back(std::move(grown));
    if (here.Given) ways.push_back(std::move(here.Given));
    const std::array<std::uint8_t, 3> disposals = {KeepDisposal(input), 3, 2};
    // The bases the disposals leave: the target (leave) and the base (put
    // back, as every way covers all that differs) whatever the way, the
    // target with the way's rectangle cleared (clear). Each distinct one is
    // weighed once, with the next frame's ways on it.
    std::vector<Canvas> cleared;
    cleared.reserve(ways.size());  // one a way: the pointers below stay
    std::vector<std::pair<const Canvas*, Ways>> weighed;
    Choice best;
    const Canvas* bestAfter = nullptr;
    std::size_t bestWeighed = 0;
    for (Way& way : ways) {
      for (const std::uint8_t disposal : disposals) {
        const Canvas* after = &target;
        if (disposal == 3) after = &base;
        if (disposal == 2)
          after = &cleared.emplace_back(
              Disposed(target, base, OnScreen(file_.Screen, way.Image), 2, width_));
        if (sync && *after != *sync) continue;
        std::size_t nextBytes = 0;  // with sync, the next frame can be written as given
        std::size_t seen = weighed.size();
        if (!sync) {
          seen = static_cast<std::size_t>(
              std::find_if(weighed.begin(), weighed.end(),
                           [&](const auto& w) { return w.first == after || *w.first == *after; }) -
              weighed.begin());
          if (seen == weighed.size()) weighed.emplace_back(after, WaysOn(*after, next, nextInput));
          nextBytes = Cheapest(weighed[seen].second, nextInput);
        }
        if (nextBytes == Unreachable) continue;
        const std::size_t cost = CostOf(way, input, disposal) + nextBytes;
        if (cost < best.Cost) {
          best = {way, disposal, {}, cost, std::nullopt};
          bestAfter = after;
          bestWeighed = seen;
        }
      }
    }
    if (best.Cost == Unreachable) return std::nullopt;
    best.Next = *bestAfter;
    if (bestWeighed < weighed.size()) best.NextWays = std::move(weighed[bestWeighed].second);
    return best;
  }

  // The ways of writing `input` on `base` to show `target` that are exact.
  Ways WaysOn(const Canvas& base, const Canvas& target, const Frame& input) {
    Ways ways;
    ways.Changed = Differences(base, target, width_);
    ways.InChanged = InRectangle(base, target, input, ways.Changed);
    ways.Given = AsGiven(base, target, input, ways.Changed);
    return ways;
  }

  // A frame's raster and local map.
  std::size_t ImageBytes(const Frame& frame) {
    CountingSink sink;
    EncodeFrameRaster(*encoder_, frame, screenBits_, sink, true);
    const std::size_t map = frame.LocalMap.empty() ? 0 : 3 << MapBits(frame.LocalMap.size());
    return sink.Bytes + map;
  }

  // The input frame as it is, when drawn on `base` it shows `target`
  // (which differs from `base` within `changed`).
  Way AsGiven(const Canvas& base, const Canvas& target, const Frame& input, const Rect& changed) {
    const Rect clip = OnScreen(file_.Screen, input);
    if (!clip.Holds(changed)) return {};
    const std::optional<std::uint8_t> transparent =
        input.Control ? input.Control->Transparent : std::nullopt;
    const std::array<std::uint32_t, 256> words = ColorWords(input.MapIn(file_.Screen));
    for (std::uint32_t y = clip.Top; y < clip.Bottom; ++y)
      for (std::uint32_t x = clip.Left; x < clip.Right; ++x) {
        const std::size_t at = std::size_t{y} * width_ + x;
        const std::uint8_t index =
            input.Indices[std::size_t{y - input.Top} * input.Width + (x - input.Left)];
        if ((index == transparent ? base[at] : words[index]) != target[at]) return {};
      }
    Way way{input, transparent, 0};
    way.Image.Extensions.clear();
    way.Bytes = ImageBytes(way.Image);
    return way;
  }

  // The frame as the rectangle `rect` (a pixel at the corner when empty),
  // not interlaced, its pixels that differ from the base in the target's
  // colours from the frame's own map, the others each way below, the
  // cheapest kept: all transparent; each in its own colour where the map
  // has it; or each going on with what the pixel before it in the raster
  // was (transparent, or its colour when that is the pixel's own).
  Way InRectangle(const Canvas& base, const Canvas& target, const Frame& input, Rect rect) {
    if (rect.Empty()) rect = {0, 0, 1, 1};
    const mirpa::Palette& map = input.MapIn(file_.Screen);
    const std::array<std::uint32_t, 256> words = ColorWords(map);
    const std::size_t indices = std::size_t{1} << MapBits(map.size());
    std::unordered_map<std::uint32_t, std::uint8_t> indexOf;
    for (std::size_t i = indices; i-- > 0;) indexOf[words[i]] = static_cast<std::uint8_t>(i);
    const Rect drawnBy = OnScreen(file_.Screen, input);
    const std::optional<std::uint8_t> inputTransparent =
        input.Control ? input.Control->Transparent : std::nullopt;

    const std::uint32_t w = rect.Right - rect.Left, h = rect.Bottom - rect.Top;
    const std::size_t pixels = std::size_t{w} * h;
    // Per pixel: the index of the target's colour (-1: transparent or not in
    // the map), and whether it differs from the base.
    std::vector<std::int16_t> color(pixels);
    std::vector<std::uint8_t> changed(pixels);
    std::uint32_t lastWord = 0;
    std::int16_t lastIndex = -1;
    for (std::uint32_t y = rect.Top; y < rect.Bottom; ++y)
      for (std::uint32_t x = rect.Left; x < rect.Right; ++x) {
        const std::size_t i = std::size_t{y - rect.Top} * w + (x - rect.Left);
        if (x >= width_ || y >= file_.Screen.Height) {  // only on a screen of no pixels
          color[i] = -1;
          continue;
        }
        const std::size_t at = std::size_t{y} * width_ + x;
        const std::uint32_t want = target[at];
        changed[i] = want != base[at];
        std::int16_t index = -1;
        if (want != 0) {
          // The input's own index where it drew the pixel, else the map's.
          if (x >= drawnBy.Left && x < drawnBy.Right && y >= drawnBy.Top && y < drawnBy.Bottom) {
            const std::uint8_t own =
                input.Indices[std::size_t{y - input.Top} * input.Width + (x - input.Left)];
            if (own != inputTransparent && words[own] == want) index = own;
          }
          if (index < 0) {
            if (want != lastWord || lastIndex < 0) {
              const auto found = indexOf.find(want);
              lastWord = want;
              lastIndex = found == indexOf.end() ? -1 : found->second;
            }
            index = lastIndex;
          }
        }
        if (changed[i] && index < 0) return {};  // not a colour this frame can draw
        color[i] = index;
      }

    Way best;
    std::vector<std::int16_t> bestDrawn;
    std::array<std::vector<std::int16_t>, 3> forms;
    for (std::size_t form = 0; form < forms.size(); ++form) {
      std::vector<std::int16_t>& drawn = forms[form];
      drawn.resize(pixels);
      for (std::size_t i = 0; i < pixels; ++i) {
        if (changed[i] || form == 1)
          drawn[i] = color[i];
        else if (form == 0 || i == 0)
          drawn[i] = -1;
        else
          drawn[i] = drawn[i - 1] == color[i] ? color[i] : -1;
      }
      // (Where every pixel changes, or none keeps a colour of the map, the
      // forms are one.)
      if (std::find(forms.begin(), forms.begin() + static_cast<std::ptrdiff_t>(form), drawn) !=
          forms.begin() + static_cast<std::ptrdiff_t>(form))
        continue;
      Way way = Filled(drawn, rect, input.LocalMap, nullptr, inputTransparent);
      if (way && way.Bytes < best.Bytes) {
        best = std::move(way);
        bestDrawn = drawn;
      }
    }
    if (!best) return best;
    // The cheapest form's pixels in other maps: the global one for a frame
    // with a map of its own, and one of just the colours drawn.
    const auto better = [&best](Way way) {
      if (way && way.Bytes < best.Bytes) best = std::move(way);
    };
    const mirpa::Palette& global = file_.Screen.GlobalMap;
    if (!input.LocalMap.empty() && !global.empty()) {
      const std::array<std::uint32_t, 256> globalWords = ColorWords(global);
      std::unordered_map<std::uint32_t, std::uint8_t> globalIndex;
      for (std::size_t i = std::size_t{1} << screenBits_; i-- > 0;)
        globalIndex[globalWords[i]] = static_cast<std::uint8_t>(i);
      std::array<std::int16_t, 256> to;
      to.fill(-1);
      bool all = true;
      for (const std::int16_t index : bestDrawn)
        if (index >= 0 && to[static_cast<std::size_t>(index)] < 0) {
          const auto found = globalIndex.find(words[static_cast<std::size_t>(index)]);
          if (found == globalIndex.end()) {
            all = false;
            break;
          }
          to[static_cast<std::size_t>(index)] = found->second;
        }
      if (all) better(Filled(bestDrawn, rect, {}, &to, std::nullopt));
    }
    mirpa::Palette own;
    std::array<std::int16_t, 256> to;
    to.fill(-1);
    std::unordered_map<std::uint32_t, std::int16_t> ownIndex;
    bool needsTransparent = false;
    for (const std::int16_t index : bestDrawn) {
      if (index < 0) {
        needsTransparent = true;
        continue;
      }
      auto& slot = to[static_cast<std::size_t>(index)];
      if (slot >= 0) continue;
      const auto [at, added] = ownIndex.emplace(words[static_cast<std::size_t>(index)],
                                                static_cast<std::int16_t>(own.size()));
      if (added)
        own.push_back(static_cast<std::size_t>(index) < map.size() ? map[index] : mirpa::Color{});
      slot = at->second;
    }
    if (needsTransparent) own.emplace_back();  // the transparent index's place
    if (own.size() < map.size() || input.LocalMap.empty())
      better(Filled(bestDrawn, rect, own, &to, std::nullopt));
    return best;
  }

  // The frame of `drawn` (-1: transparent; else an index of the frame's own
  // map, through `to` into `map` when given) in `map` (none: the global
  // one), with a transparent index that no drawn pixel uses: `preferred`
  // when free, else the lowest free. Its bytes count the map's.
  Way Filled(const std::vector<std::int16_t>& drawn, const Rect& rect, const mirpa::Palette& map,
             const std::array<std::int16_t, 256>* to, std::optional<std::uint8_t> preferred) {
    const auto mapped = [to](std::int16_t index) {
      return to ? (*to)[static_cast<std::size_t>(index)] : index;
    };
    std::array<bool, 256> used{};
    bool needsTransparent = false;
    for (const std::int16_t index : drawn) {
      if (index < 0)
        needsTransparent = true;
      else
        used[static_cast<std::size_t>(mapped(index))] = true;
    }
    std::optional<std::uint8_t> transparent;
    if (preferred && !used[*preferred]) {
      transparent = preferred;
    } else {
      const auto free = std::find(used.begin(), used.end(), false);
      if (free != used.end()) transparent = static_cast<std::uint8_t>(free - used.begin());
    }
    if (needsTransparent && !transparent) return {};
    Way way;
    way.Image.Left = static_cast<std::uint16_t>(rect.Left);
    way.Image.Top = static_cast<std::uint16_t>(rect.Top);
    way.Image.Width = static_cast<std::uint16_t>(rect.Right - rect.Left);
    way.Image.Height = static_cast<std::uint16_t>(rect.Bottom - rect.Top);
    way.Image.LocalMap = map;
    way.Image.Indices.resize(drawn.size());
    for (std::size_t i = 0; i < drawn.size(); ++i)
      way.Image.Indices[i] =
          drawn[i] < 0 ? *transparent : static_cast<std::uint8_t>(mapped(drawn[i]));
    // Without a pixel that needs it, the input's index stays when free, so
    // that its graphic control may stay as it was.
    way.Transparent = needsTransparent || transparent == preferred ? transparent : std::nullopt;
    way.Bytes = ImageBytes(way.Image);
    return way;
  }

  const mirpa::GifFile& file_;
  std::uint32_t width_;
  Canvas blank_;
  std::uint8_t screenBits_;
  std::size_t firstShort_ = 0;
  std::unique_ptr<lzw::EncoderState> encoder_;
};

}  // namespace

std::optional<std::vector<Frame>> OptimizeFrames(const mirpa::GifFile& file) {
  for (const Frame& frame : file.Frames)
    if (!frame.HoldsItsPixels() || frame.LocalMap.size() > 256) return std::nullopt;
  return FrameOptimizer(file).Run();
}

}  // namespace tolve
