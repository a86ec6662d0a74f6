// A capture without any timecode, told by its pictures: as untimed.h says.
#include "merge/untimed.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>

namespace merge {
namespace {

using lanes::Capture;

// Fingerprint blocks of a frame it is found by, and those it looks an earlier frame up by (as
// the tape's index does: a block read without error in both is then among them but where the
// damage of both falls just there).
constexpr int kIndexedBlocks = 2;
constexpr int kLookedUpBlocks = 3;
// Earlier frames with one block value looked at, at most: a still repeats it.
constexpr int kLooked = 8;

using Positions = std::vector<std::pair<std::uint64_t, std::int32_t>>;

std::uint64_t PictureValue(const FrameRecord& record, int k) {
  return std::uint64_t{static_cast<std::uint32_t>(k)} << 32 | record.fingerprint[k];
}

Positions Index(const Capture& capture) {
  Positions positions;
  for (std::size_t u = 0; u < capture.units.size(); ++u) {
    const FrameRecord& record = capture.Record(u);
    int indexed = 0;
    for (int k = 0; k < kFingerprintBlocks && indexed < kIndexedBlocks; ++k) {
      if ((record.fingerprint_clean >> k & 1u) == 0) continue;
      positions.emplace_back(PictureValue(record, k), static_cast<std::int32_t>(u));
      ++indexed;
    }
  }
  std::sort(positions.begin(), positions.end());
  return positions;
}

bool Same(const Capture& capture, std::size_t a, std::size_t b) {
  return Compare(capture.Record(a), capture.Record(b)) == Sameness::kSame;
}

// Whether unit `u` begins a stretch read again: units `i` and `i + 1` before it are its picture
// and the next one's, two pictures, and the unit before `u` is not `i - 1`'s.
bool ReadAgainFrom(const Capture& capture, std::size_t u, std::size_t i) {
  if (u + 1 >= capture.units.size()) return false;
  if (!Same(capture, i + 1, u + 1) || Same(capture, i, i + 1)) return false;
  return i == 0 || !Same(capture, i - 1, u - 1);
}

// Whether an earlier unit than `u` - 1 begins what `u` reads again.
bool ReadsAgain(const Capture& capture, const Positions& positions, std::size_t u) {
  const FrameRecord& record = capture.Record(u);
  int looked_up = 0;
  for (int k = 0; k < kFingerprintBlocks && looked_up < kLookedUpBlocks; ++k) {
    if ((record.fingerprint_clean >> k & 1u) == 0) continue;
    ++looked_up;
    const std::uint64_t value = PictureValue(record, k);
    auto at = std::lower_bound(positions.begin(), positions.end(),
                               std::pair{value, static_cast<std::int32_t>(u) - 1});
    for (int looked = 0; at != positions.begin() && looked < kLooked; ++looked) {
      --at;
      if (at->first != value) break;
      const auto i = static_cast<std::size_t>(at->second);
      if (Same(capture, i, u)) return ReadAgainFrom(capture, u, i);
    }
  }
  return false;
}

// What another capture shows of the step from unit `u` - 1 of `capture` to unit `u`.
enum class Step : std::uint8_t { kNone, kOther, kSame };

Step StepIn(const Capture& capture, std::size_t u, const Capture& other) {
  Step step = Step::kNone;
  const auto same = [&](std::size_t a, std::size_t b) {
    return Compare(capture.Record(a), other.Record(b)) == Sameness::kSame;
  };
  for (std::size_t v = 1; v < other.units.size(); ++v) {
    if (!same(u - 1, v - 1)) continue;
    if (same(u, v)) return Step::kSame;
    step = Step::kOther;
  }
  return step;
}

// The step the other captures show most surely: the same one anywhere, else another one.
Step StepElsewhere(const Capture& capture, std::size_t u, std::span<const Capture> wholes) {
  Step step = Step::kNone;
  for (const Capture& other : wholes) {
    if (other.index == capture.index) continue;
    step = std::max(step, StepIn(capture, u, other));
  }
  return step;
}

}  // namespace

std::optional<std::vector<std::size_t>> PictureReReads(const Capture& capture,
                                                       std::span<const Capture> wholes) {
  const Positions positions = Index(capture);
  std::vector<std::size_t> starts = {0};
  for (std::size_t u = 2; u < capture.units.size() && starts.size() < lanes::kMaxLanes; ++u) {
    if (u - 1 <= starts.back() || Same(capture, u - 1, u) || !ReadsAgain(capture, positions, u))
      continue;
    const Step step = StepElsewhere(capture, u, wholes);
    if (step == Step::kNone) return std::nullopt;
    if (step == Step::kOther) starts.push_back(u);
  }
  return starts;
}

Gap UntimedGap(const lanes::Tape& tape, const Capture& lane, const Stretch& s) {
  const std::size_t on_tape = s.tape_to - s.tape_from;
  const std::size_t own = s.to - s.from;
  const auto same = [&](std::size_t t, std::size_t u) {
    return Compare(*tape.entries[t].record, lane.Record(u)) == Sameness::kSame;
  };
  if (on_tape != 0 && own != 0) {
    if (on_tape != own) return Gap::kAmbiguous;
    for (std::size_t i = 0; i < own; ++i) {
      if (!Compatible(*tape.entries[s.tape_from + i].record, lane.Record(s.from + i)))
        return Gap::kAmbiguous;
    }
    return Gap::kPaired;
  }
  if (on_tape + own == 0) return Gap::kPlaced;
  const bool after = s.tape_to < tape.entries.size() && s.to < lane.units.size();
  const bool before = s.tape_from > 0 && s.from > 0;
  const bool slides =
      on_tape != 0
          ? (after && same(s.tape_from, s.to)) || (before && same(s.tape_to - 1, s.from - 1))
          : (after && same(s.tape_to, s.from)) || (before && same(s.tape_from - 1, s.to - 1));
  return slides ? Gap::kAmbiguous : Gap::kPlaced;
}

void FoldStutters(Capture& lane, lanes::Chain& chain) {
  const std::size_t n = lane.units.size();
  std::vector<char> matched(n, 0);
  for (const auto& link : chain) matched[static_cast<std::size_t>(link.second)] = 1;
  std::vector<std::size_t> owner(n);
  std::iota(owner.begin(), owner.end(), std::size_t{0});
  const auto folds = [&](std::size_t u, std::size_t into) {
    return matched[u] == 0 && matched[into] != 0 &&
           Compare(lane.Record(u), lane.Record(into)) == Sameness::kSame;
  };
  for (std::size_t u = n; u-- > 1;) {
    if (folds(u - 1, owner[u])) owner[u - 1] = owner[u];
  }
  for (std::size_t u = 1; u < n; ++u) {
    if (owner[u] == u && folds(u, owner[u - 1])) owner[u] = owner[u - 1];
  }
  std::vector<std::int32_t> renumbered(n);
  std::vector<lanes::Unit> units;
  std::vector<std::int32_t> keys;
  for (std::size_t u = 0; u < n; ++u) {
    if (u > 0 && owner[u] == owner[u - 1]) {
      units.back().count += lane.units[u].count;
    } else {
      units.push_back(lane.units[u]);
      keys.push_back(lane.keys[u]);
    }
    renumbered[u] = static_cast<std::int32_t>(units.size() - 1);
  }
  for (auto& link : chain) link.second = renumbered[static_cast<std::size_t>(link.second)];
  lane.units = std::move(units);
  lane.keys = std::move(keys);
}

}  // namespace merge
