// Alignment of the captures' frame records to one tape, as the rule in alignment.h says.
#include "merge/alignment.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <tuple>
#include <utility>

namespace merge {
namespace {

// One tape frame as a capture holds it: its first record and the copies back to back from it.
struct Unit {
  std::int32_t first;
  std::int32_t count;
};

// A capture seen as tape frames: its repeats folded, a key per tape frame.
struct Capture {
  int index = 0;
  const std::vector<FrameRecord>* frames = nullptr;
  std::vector<Unit> units;
  std::vector<std::int32_t> keys;  // per unit; empty when no frame has a timecode

  const FrameRecord& Record(std::size_t u) const {
    return (*frames)[static_cast<std::size_t>(units[u].first)];
  }
};

// The keys of a capture's frames, or none when no frame has a timecode.
std::vector<std::int32_t> Keys(const std::vector<FrameRecord>& frames) {
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const FrameRecord& r) { return r.timecode != kNoTimecode; });
  if (first == frames.end()) return {};
  std::vector<std::int32_t> keys(frames.size());
  const std::size_t first_keyed = static_cast<std::size_t>(first - frames.begin());
  for (std::size_t i = 0; i < first_keyed; ++i) {
    keys[i] = first->timecode - static_cast<std::int32_t>(first_keyed - i);
  }
  for (std::size_t i = first_keyed; i < frames.size(); ++i) {
    keys[i] = frames[i].timecode != kNoTimecode ? frames[i].timecode : keys[i - 1] + 1;
  }
  return keys;
}

Capture Prepare(int index, const std::vector<FrameRecord>& frames) {
  Capture capture;
  capture.index = index;
  capture.frames = &frames;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!capture.units.empty() && Repeats(capture.Record(capture.units.size() - 1), frames[i])) {
      ++capture.units.back().count;
    } else {
      capture.units.push_back({static_cast<std::int32_t>(i), 1});
    }
  }
  const std::vector<std::int32_t> keys = Keys(frames);
  if (keys.empty()) return capture;
  capture.keys.reserve(capture.units.size());
  for (const Unit& u : capture.units)
    capture.keys.push_back(keys[static_cast<std::size_t>(u.first)]);
  return capture;
}

// The order the captures are laid out in: the most tape frames first, then by their content,
// so that the command line's order does not count.
bool LaidOutBefore(const Capture& a, const Capture& b) {
  if (a.units.size() != b.units.size()) return a.units.size() > b.units.size();
  for (std::size_t u = 0; u < a.units.size(); ++u) {
    const FrameRecord& x = a.Record(u);
    const FrameRecord& y = b.Record(u);
    const auto fields = [](const Capture& c, std::size_t i, const FrameRecord& r) {
      return std::tie(c.keys[i], r.rec_date_time, r.fingerprint, r.fingerprint_clean);
    };
    if (fields(a, u, x) != fields(b, u, y)) return fields(a, u, x) < fields(b, u, y);
  }
  return a.index < b.index;
}

// The tape laid out so far: per tape frame its key and the record that stands for it (of the
// first capture that holds it), and per capture the unit that holds it.
struct Tape {
  struct Entry {
    std::int32_t key;
    const FrameRecord* record;
  };
  int captures;
  std::vector<Entry> entries;
  std::vector<std::int32_t> units;

  void Add(const Entry& entry, std::span<const std::int32_t> row) {
    entries.push_back(entry);
    units.insert(units.end(), row.begin(), row.end());
  }
  std::span<std::int32_t> Row(std::size_t i) {
    return std::span(units).subspan(i * static_cast<std::size_t>(captures),
                                    static_cast<std::size_t>(captures));
  }
};

using KeyedPosition = std::pair<std::int32_t, std::int32_t>;  // (key, tape position)

// Up to kCandidates tape positions with the unit's key and a compatible record, the nearest to
// `expected` first, looking at no more than four times that many.
int Candidates(const Tape& tape, const std::vector<KeyedPosition>& by_key, std::int32_t key,
               const FrameRecord& record, std::int32_t expected,
               std::array<std::int32_t, kCandidates>& out) {
  const auto from = std::lower_bound(by_key.begin(), by_key.end(), KeyedPosition{key, 0});
  const auto to = std::lower_bound(from, by_key.end(), KeyedPosition{key + 1, 0});
  auto left = std::lower_bound(from, to, KeyedPosition{key, expected});
  auto right = left;
  int found = 0;
  for (int looked = 0;
       found < kCandidates && looked < 4 * kCandidates && (left != from || right != to); ++looked) {
    const bool take_right =
        right != to && (left == from || right->second - expected <= expected - (left - 1)->second);
    const std::int32_t p = take_right ? (right++)->second : (--left)->second;
    if (!Compatible(*tape.entries[static_cast<std::size_t>(p)].record, record)) continue;
    int at = found++;  // kept from the last position to the first
    for (; at > 0 && out[static_cast<std::size_t>(at - 1)] < p; --at) {
      out[static_cast<std::size_t>(at)] = out[static_cast<std::size_t>(at - 1)];
    }
    out[static_cast<std::size_t>(at)] = p;
  }
  return found;
}

// The pairs (tape position, unit) of a longest chain of matches that keeps both orders: the
// longest increasing subsequence of the tape positions of each unit's candidates, the
// candidates of one unit visited from the last so that no two of them chain.
std::vector<std::pair<std::int32_t, std::int32_t>> Matches(const Tape& tape,
                                                           const Capture& capture) {
  std::vector<KeyedPosition> by_key;
  by_key.reserve(tape.entries.size());
  for (std::size_t p = 0; p < tape.entries.size(); ++p) {
    by_key.emplace_back(tape.entries[p].key, static_cast<std::int32_t>(p));
  }
  std::sort(by_key.begin(), by_key.end());
  struct Node {
    std::int32_t position;
    std::int32_t unit;
    std::int32_t previous;
  };
  std::vector<Node> nodes;
  std::vector<std::int32_t> tail_position;  // of the best chain of each length
  std::vector<std::int32_t> tail_node;
  std::array<std::int32_t, kCandidates> candidates{};
  for (std::size_t j = 0; j < capture.units.size(); ++j) {
    const std::int32_t expected = tail_position.empty() ? 0 : tail_position.back() + 1;
    const int found =
        Candidates(tape, by_key, capture.keys[j], capture.Record(j), expected, candidates);
    for (int i = 0; i < found; ++i) {
      const std::int32_t p = candidates[static_cast<std::size_t>(i)];
      const std::size_t k = static_cast<std::size_t>(
          std::lower_bound(tail_position.begin(), tail_position.end(), p) - tail_position.begin());
      const std::int32_t previous = k > 0 ? tail_node[k - 1] : -1;
      nodes.push_back({p, static_cast<std::int32_t>(j), previous});
      const auto node = static_cast<std::int32_t>(nodes.size() - 1);
      if (k == tail_position.size()) {
        tail_position.push_back(p);
        tail_node.push_back(node);
      } else {
        tail_position[k] = p;
        tail_node[k] = node;
      }
    }
  }
  std::vector<std::pair<std::int32_t, std::int32_t>> chain;
  for (std::int32_t n = tail_node.empty() ? -1 : tail_node.back(); n >= 0;) {
    const Node& node = nodes[static_cast<std::size_t>(n)];
    chain.emplace_back(node.position, node.unit);
    n = node.previous;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Where an unmatched frame goes among those between the same two matched frames: group 0
// continues the recording of the matched frame before, group 2 leads into the one after,
// group 1 is between (by how many timecode restarts lie before or after it in its own order).
using Place = std::tuple<int, std::int32_t, std::int32_t>;  // (group, restarts, key)

// The places of a run of unmatched keys between the keys `before` and `after` (null at either
// end of the tape).
std::vector<Place> Places(std::span<const std::int32_t> keys, const std::int32_t* before,
                          const std::int32_t* after) {
  const std::size_t n = keys.size();
  std::vector<std::int32_t> from_before(n);
  std::vector<std::int32_t> to_after(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t* previous = i > 0 ? &keys[i - 1] : before;
    from_before[i] = (i > 0 ? from_before[i - 1] : 0) + (previous && keys[i] < *previous);
  }
  for (std::size_t i = n; i-- > 0;) {
    const std::int32_t* next = i + 1 < n ? &keys[i + 1] : after;
    to_after[i] = (i + 1 < n ? to_after[i + 1] : 0) + (next && *next < keys[i]);
  }
  std::vector<Place> places(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (before && from_before[i] == 0) {
      places[i] = {0, 0, keys[i]};
    } else if (after && to_after[i] == 0) {
      places[i] = {2, 0, keys[i]};
    } else {
      places[i] = {1, before || !after ? from_before[i] : -to_after[i], keys[i]};
    }
  }
  return places;
}

// Adds `capture` to the tape: its matched units to their tape frames, the others in between.
void AddCapture(Tape& tape, const Capture& capture) {
  const auto chain = Matches(tape, capture);
  const auto c = static_cast<std::size_t>(capture.index);
  Tape merged{tape.captures, {}, {}};
  merged.entries.reserve(tape.entries.size() + capture.units.size() - chain.size());
  merged.units.reserve(merged.entries.capacity() * static_cast<std::size_t>(tape.captures));
  std::vector<std::int32_t> own_row(static_cast<std::size_t>(tape.captures), kAbsent);
  std::vector<std::int32_t> tape_keys;
  tape_keys.reserve(tape.entries.size());
  for (const Tape::Entry& e : tape.entries) tape_keys.push_back(e.key);
  std::size_t p = 0;
  std::size_t j = 0;
  const auto add_own = [&](std::size_t u) {
    own_row[c] = static_cast<std::int32_t>(u);
    merged.Add({capture.keys[u], &capture.Record(u)}, own_row);
  };
  const auto add_tape = [&](std::size_t position, std::int32_t unit) {
    merged.Add(tape.entries[position], tape.Row(position));
    merged.Row(merged.entries.size() - 1)[c] = unit;
  };
  // The unmatched frames before the tape position `p_end` and the unit `j_end`, each side in
  // its own order.
  const auto add_gap = [&](std::size_t p_end, std::size_t j_end) {
    const std::int32_t* before = p > 0 && j > 0 ? &tape_keys[p - 1] : nullptr;
    const std::int32_t* after = p_end < tape_keys.size() ? &tape_keys[p_end] : nullptr;
    const std::vector<Place> tape_places =
        Places(std::span(tape_keys).subspan(p, p_end - p), before, after);
    const std::vector<Place> own_places =
        Places(std::span(capture.keys).subspan(j, j_end - j), before, after);
    const std::size_t p0 = p;
    const std::size_t j0 = j;
    while (p < p_end || j < j_end) {
      bool tape_first = j == j_end;
      if (p < p_end && j < j_end) {
        const Place& a = tape_places[p - p0];
        const Place& b = own_places[j - j0];
        // Between two restarts only the recording date and time can tell.
        const int recorded = std::get<0>(a) == 1 && std::get<0>(b) == 1
                                 ? CompareRecorded(*tape.entries[p].record, capture.Record(j))
                                 : 0;
        tape_first = recorded != 0 ? recorded < 0 : a <= b;
      }
      if (tape_first) {
        add_tape(p++, kAbsent);
      } else {
        add_own(j++);
      }
    }
  };
  for (const auto& [position, unit] : chain) {
    add_gap(static_cast<std::size_t>(position), static_cast<std::size_t>(unit));
    add_tape(p++, unit);
    ++j;
  }
  add_gap(tape.entries.size(), capture.units.size());
  tape = std::move(merged);
}

// A capture without timecode, frame i to tape frame i; false when that is not unambiguous.
bool AddByOrder(Tape& tape, const Capture& capture) {
  const auto c = static_cast<std::size_t>(capture.index);
  if (tape.entries.empty()) {
    std::vector<std::int32_t> row(static_cast<std::size_t>(tape.captures), kAbsent);
    for (std::size_t u = 0; u < capture.units.size(); ++u) {
      row[c] = static_cast<std::int32_t>(u);
      tape.Add({static_cast<std::int32_t>(u), &capture.Record(u)}, row);
    }
    return true;
  }
  if (capture.units.size() != tape.entries.size()) return false;
  for (std::size_t u = 0; u < capture.units.size(); ++u) {
    if (!Compatible(*tape.entries[u].record, capture.Record(u))) return false;
  }
  for (std::size_t u = 0; u < capture.units.size(); ++u) {
    tape.Row(u)[c] = static_cast<std::int32_t>(u);
  }
  return true;
}

// The capture sharing the smallest part of the frames it could share with the others, when
// that part is not more than half (see alignment.h).
void FindForeign(Tape& tape, const std::vector<Capture>& keyed, AlignResult& result) {
  if (keyed.size() < 2) return;
  std::vector<std::int64_t> matched(static_cast<std::size_t>(tape.captures), 0);
  for (std::size_t t = 0; t < tape.entries.size(); ++t) {
    const std::span<std::int32_t> row = tape.Row(t);
    const auto holders =
        std::count_if(row.begin(), row.end(), [](std::int32_t u) { return u != kAbsent; });
    if (holders < 2) continue;
    for (std::size_t c = 0; c < row.size(); ++c) matched[c] += row[c] != kAbsent;
  }
  // Per capture its keys sorted: how often each key is there.
  std::vector<std::vector<std::int32_t>> sorted(keyed.size());
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    sorted[i] = keyed[i].keys;
    std::sort(sorted[i].begin(), sorted[i].end());
  }
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    const Capture& capture = keyed[i];
    std::int64_t comparable = 0;
    for (auto k = sorted[i].begin(); k != sorted[i].end();) {
      const auto next = std::upper_bound(k, sorted[i].end(), *k);
      std::int64_t elsewhere = 0;
      for (std::size_t o = 0; o < keyed.size(); ++o) {
        if (o == i) continue;
        const auto [from, to] = std::equal_range(sorted[o].begin(), sorted[o].end(), *k);
        elsewhere = std::max<std::int64_t>(elsewhere, to - from);
      }
      comparable += std::min<std::int64_t>(next - k, elsewhere);
      k = next;
    }
    const std::int64_t m = matched[static_cast<std::size_t>(capture.index)];
    if (m * 2 > comparable) continue;
    // The smallest share; on a tie the later on the command line.
    const bool worse =
        result.foreign < 0 || m * result.comparable < result.matched * comparable ||
        (m * result.comparable == result.matched * comparable && capture.index > result.foreign);
    if (worse) {
      result.foreign = capture.index;
      result.matched = m;
      result.comparable = comparable;
    }
  }
}

}  // namespace

AlignResult Align(std::span<const std::vector<FrameRecord>> captures) {
  const int count = static_cast<int>(captures.size());
  std::vector<Capture> keyed;
  std::vector<Capture> without_timecode;
  for (int c = 0; c < count; ++c) {
    const std::vector<FrameRecord>& frames = captures[static_cast<std::size_t>(c)];
    if (frames.empty()) continue;  // nothing to place
    Capture capture = Prepare(c, frames);
    (capture.keys.empty() ? without_timecode : keyed).push_back(std::move(capture));
  }
  std::sort(keyed.begin(), keyed.end(), LaidOutBefore);
  Tape tape{count, {}, {}};
  for (const Capture& capture : keyed) AddCapture(tape, capture);
  AlignResult result;
  FindForeign(tape, keyed, result);
  if (result.foreign >= 0) return result;
  for (const Capture& capture : without_timecode) {
    if (!AddByOrder(tape, capture)) {
      result.unaligned = capture.index;
      return result;
    }
  }
  std::vector<const Capture*> by_index(static_cast<std::size_t>(count), nullptr);
  for (const auto* group : {&keyed, &without_timecode}) {
    for (const Capture& capture : *group)
      by_index[static_cast<std::size_t>(capture.index)] = &capture;
  }
  Alignment& alignment = result.alignment;
  alignment.captures = count;
  const auto width = static_cast<std::size_t>(count);
  for (std::size_t t = 0; t < tape.entries.size(); ++t) {
    const std::span<std::int32_t> row = tape.Row(t);
    // A run of repeats stands for as many tape frames as the capture holding the fewest has,
    // or one where no other capture holds it.
    std::int32_t frames = INT32_MAX;
    int holders = 0;
    for (std::size_t c = 0; c < width; ++c) {
      if (row[c] == kAbsent) continue;
      ++holders;
      frames = std::min(frames, by_index[c]->units[static_cast<std::size_t>(row[c])].count);
    }
    if (holders < 2) frames = 1;
    for (std::int32_t i = 0; i < frames; ++i) {
      for (std::size_t c = 0; c < width; ++c) {
        if (row[c] == kAbsent) {
          alignment.copies.push_back(kAbsent);
          alignment.repeats.push_back(0);
          continue;
        }
        // Tape frame i of the run from copy i on, with the copies the capture has beyond the
        // run's frames, so that each copy serves, and no frame looks at more than kMaxCopies.
        const Unit& unit = by_index[c]->units[static_cast<std::size_t>(row[c])];
        alignment.copies.push_back(unit.first + i);
        alignment.repeats.push_back(std::min(unit.count - frames + 1, kMaxCopies));
      }
    }
  }
  return result;
}

}  // namespace merge
