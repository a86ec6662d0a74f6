// Alignment of the captures' frame records to one tape, as the rule in alignment.h says.
#include "merge/alignment.h"

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <tuple>
#include <utility>

#include "merge/foreign.h"
#include "merge/lanes.h"
#include "merge/tape_timecodes.h"
#include "merge/untimed.h"

namespace merge {
namespace {

using lanes::Capture;
using lanes::Tape;
using lanes::Unit;

// The keys of a capture's frames, or none when no frame has a timecode: a frame without one
// counts on from the frame before, wrapping at midnight.
std::vector<std::int32_t> Keys(const std::vector<FrameRecord>& frames) {
  const auto first = std::find_if(frames.begin(), frames.end(),
                                  [](const FrameRecord& r) { return r.timecode != kNoTimecode; });
  if (first == frames.end()) return {};
  std::vector<std::int32_t> keys(frames.size());
  const std::size_t first_keyed = static_cast<std::size_t>(first - frames.begin());
  for (std::size_t i = 0; i < first_keyed; ++i) {
    keys[i] = CountOn(first->timecode, -static_cast<std::int32_t>(first_keyed - i), *first);
  }
  const FrameRecord* keyed = &*first;
  for (std::size_t i = first_keyed; i < frames.size(); ++i) {
    if (frames[i].timecode != kNoTimecode) {
      keys[i] = frames[i].timecode;
      keyed = &frames[i];
    } else {
      keys[i] = CountOn(keys[i - 1], 1, *keyed);
    }
  }
  return keys;
}

// Whether two frames are one tape frame: the same picture, or, where the pictures cannot tell,
// not different pictures and the same key.
bool Match(const FrameRecord& a, std::int32_t a_key, const FrameRecord& b, std::int32_t b_key) {
  const Sameness same = Compare(a, b);
  return same == Sameness::kSame || (same == Sameness::kUnknown && a_key == b_key);
}

// An earlier unit of `capture` before `u` with its timecode and the same picture, or -1.
std::int32_t ReadBefore(const Capture& capture,
                        const std::vector<std::pair<std::int32_t, std::int32_t>>& by_timecode,
                        std::size_t u) {
  const FrameRecord& record = capture.Record(u);
  const auto to = std::lower_bound(by_timecode.begin(), by_timecode.end(),
                                   std::pair{record.timecode, static_cast<std::int32_t>(u)});
  auto from = to;
  for (int looked = 0; from != by_timecode.begin() && looked < kCandidates; ++looked) {
    --from;
    if (from->first != record.timecode) break;
    const auto i = static_cast<std::size_t>(from->second);
    if (Compare(capture.Record(i), record) == Sameness::kSame) return from->second;
  }
  return -1;
}

// The units where `capture` goes back to read a stretch again: a valid timecode below the last
// one before it, on a picture the capture holds already with that timecode; the frames without
// timecode just before it that are the pictures before that one go back with it.
std::vector<std::size_t> ReReads(const Capture& capture) {
  std::vector<std::pair<std::int32_t, std::int32_t>> by_timecode;
  for (std::size_t u = 0; u < capture.units.size(); ++u) {
    const std::int32_t tc = capture.Record(u).timecode;
    if (tc != kNoTimecode) by_timecode.emplace_back(tc, static_cast<std::int32_t>(u));
  }
  std::sort(by_timecode.begin(), by_timecode.end());
  std::vector<std::size_t> starts = {0};
  std::int32_t last = kNoTimecode;
  for (std::size_t u = 0; u < capture.units.size() && starts.size() < lanes::kMaxLanes; ++u) {
    const std::int32_t tc = capture.Record(u).timecode;
    if (tc == kNoTimecode) continue;
    const bool back = last != kNoTimecode && tc < last;
    last = tc;
    if (!back) continue;
    std::int32_t i = ReadBefore(capture, by_timecode, u);
    if (i < 0) continue;
    std::size_t start = u;
    while (start - 1 > starts.back() && i > 0 &&
           capture.Record(start - 1).timecode == kNoTimecode &&
           Compare(capture.Record(start - 1), capture.Record(static_cast<std::size_t>(i - 1))) ==
               Sameness::kSame) {
      --start;
      --i;
    }
    starts.push_back(start);
  }
  return starts;
}

// The frames without timecode at the start of a lane counted back from its first keyed frame,
// not on from the frames before it in the capture, which the lane went back from.
void KeyLeadingFrames(Capture& lane) {
  std::size_t keyed = 0;
  while (keyed < lane.units.size() && lane.Record(keyed).timecode == kNoTimecode) ++keyed;
  if (keyed == lane.units.size()) return;
  const FrameRecord& record = lane.Record(keyed);
  for (std::size_t u = 0; u < keyed; ++u) {
    lane.keys[u] = CountOn(record.timecode, lane.units[u].first - lane.units[keyed].first, record);
  }
}

// A capture whole: its frames folded into units, keyed.
Capture Whole(int index, const std::vector<FrameRecord>& frames) {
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
  capture.timed = !keys.empty();
  capture.keys.reserve(capture.units.size());
  for (const Unit& u : capture.units) {
    capture.keys.push_back(capture.timed ? keys[static_cast<std::size_t>(u.first)]
                                         : lanes::kUntimedKey + u.first);
  }
  return capture;
}

// The lanes of a capture cut at `starts`.
std::vector<Capture> Cut(const Capture& capture, const std::vector<std::size_t>& starts) {
  if (starts.size() == 1) return {capture};
  const int index = capture.index;
  const std::vector<FrameRecord>& frames = *capture.frames;
  std::vector<Capture> lanes;
  for (std::size_t s = 0; s < starts.size(); ++s) {
    const std::size_t from = starts[s];
    const std::size_t to = s + 1 < starts.size() ? starts[s + 1] : capture.units.size();
    Capture& lane = lanes.emplace_back();
    lane.index = index;
    lane.frames = &frames;
    lane.timed = capture.timed;
    lane.units.assign(capture.units.begin() + static_cast<std::ptrdiff_t>(from),
                      capture.units.begin() + static_cast<std::ptrdiff_t>(to));
    lane.keys.assign(capture.keys.begin() + static_cast<std::ptrdiff_t>(from),
                     capture.keys.begin() + static_cast<std::ptrdiff_t>(to));
    KeyLeadingFrames(lane);
  }
  return lanes;
}

// The order the lanes are laid out in: the most tape frames first, then by their content,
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
  return std::tie(a.index, a.units.front().first) < std::tie(b.index, b.units.front().first);
}

// Whether the key of unit `u` of `capture` is in doubt: the frame has no valid timecode, or
// one that does not count on from the unit before.
bool Doubtful(const Capture& capture, std::size_t u) {
  const FrameRecord& record = capture.Record(u);
  if (record.timecode == kNoTimecode) return true;
  return u > 0 && record.timecode != CountOn(capture.keys[u - 1], 1, record);
}

// Tape positions by a value: (value, position), sorted.
using Positions = std::vector<std::pair<std::uint64_t, std::int32_t>>;

// Fingerprint blocks of a tape frame it is found by, and those a frame looks it up by: a block
// read without error in both is then among them but where the damage of both falls just there.
constexpr int kIndexedBlocks = 2;
constexpr int kLookedUpBlocks = 3;
// How far after the last frame matched a frame whose key matches nothing is looked for by its
// picture: the frames a capture may have lost in between.
constexpr std::int32_t kPictureBand = 4;

std::uint64_t PictureValue(const FrameRecord& record, int k) {
  return std::uint64_t{static_cast<std::uint32_t>(k)} << 32 | record.fingerprint[k];
}

// The tape's positions by key, and by the first kIndexedBlocks fingerprint blocks read without
// error of each frame.
struct TapeIndex {
  Positions by_key;
  Positions by_picture;

  explicit TapeIndex(const Tape& tape) {
    by_key.reserve(tape.entries.size());
    for (std::size_t p = 0; p < tape.entries.size(); ++p) {
      const Tape::Entry& e = tape.entries[p];
      const auto position = static_cast<std::int32_t>(p);
      by_key.emplace_back(static_cast<std::uint32_t>(e.key), position);
      int indexed = 0;
      for (int k = 0; k < kFingerprintBlocks && indexed < kIndexedBlocks; ++k) {
        if ((e.record->fingerprint_clean >> k & 1u) == 0) continue;
        by_picture.emplace_back(PictureValue(*e.record, k), position);
        ++indexed;
      }
    }
    std::sort(by_key.begin(), by_key.end());
    std::sort(by_picture.begin(), by_picture.end());
  }
};

// Up to kCandidates tape positions with `value` in `positions` that `accept` takes, the nearest
// to `expected` first, looking at no more than four times that many; added to `found` (kept
// without duplicates).
template <typename Accept>
void Nearest(const Positions& positions, std::uint64_t value, std::int32_t expected,
             const Accept& accept, std::vector<std::int32_t>& found) {
  const auto from = std::lower_bound(positions.begin(), positions.end(), std::pair{value, 0});
  const auto to = std::lower_bound(from, positions.end(), std::pair{value + 1, 0});
  auto left = std::lower_bound(from, to, std::pair{value, expected});
  auto right = left;
  int taken = 0;
  for (int looked = 0;
       taken < kCandidates && looked < 4 * kCandidates && (left != from || right != to); ++looked) {
    const bool take_right =
        right != to && (left == from || right->second - expected <= expected - (left - 1)->second);
    const std::int32_t p = take_right ? (right++)->second : (--left)->second;
    if (!accept(p) || std::find(found.begin(), found.end(), p) != found.end()) continue;
    found.push_back(p);
    ++taken;
  }
}

// Up to kCandidates tape positions with the picture of `record` that `accept` takes, the
// nearest to `expected`, from the last to the first.
template <typename Accept>
void ByPicture(const TapeIndex& index, const FrameRecord& record, std::int32_t expected,
               const Accept& accept, std::vector<std::int32_t>& found) {
  int looked_up = 0;
  for (int k = 0; k < kFingerprintBlocks && looked_up < kLookedUpBlocks; ++k) {
    if ((record.fingerprint_clean >> k & 1u) == 0) continue;
    Nearest(index.by_picture, PictureValue(record, k), expected, accept, found);
    ++looked_up;
  }
  const auto distance = [expected](std::int32_t p) { return std::abs(p - expected); };
  std::sort(found.begin(), found.end(),
            [&](std::int32_t a, std::int32_t b) { return distance(a) < distance(b); });
  if (found.size() > static_cast<std::size_t>(kCandidates)) found.resize(kCandidates);
  std::sort(found.begin(), found.end(), std::greater<>());
}

// Up to kCandidates tape positions that unit `u` of `capture` matches, the nearest to
// `expected`, from the last to the first: those with its key, or where none with its key
// matches and the key is in doubt, those with its picture. A timecode that agrees with the
// picture is the better evidence: a program-made source repeats its pictures under other
// timecodes, and a timecode counting on is the deck's reading of the tape's own. A capture
// without timecode has only its pictures: the same picture anywhere on the tape.
void Candidates(const Tape& tape, const TapeIndex& index, const Capture& capture, std::size_t u,
                std::int32_t expected, std::vector<std::int32_t>& found) {
  found.clear();
  const FrameRecord& record = capture.Record(u);
  if (!capture.timed) {
    const auto same = [&](std::int32_t p) {
      return Compare(*tape.entries[static_cast<std::size_t>(p)].record, record) == Sameness::kSame;
    };
    ByPicture(index, record, expected, same, found);
    return;
  }
  const std::int32_t key = capture.keys[u];
  const auto accept = [&](std::int32_t p) {
    const Tape::Entry& e = tape.entries[static_cast<std::size_t>(p)];
    return Match(*e.record, e.key, record, key);
  };
  Nearest(index.by_key, static_cast<std::uint32_t>(key), expected, accept, found);
  if (!found.empty()) {
    std::sort(found.begin(), found.end(), std::greater<>());
    return;
  }
  // By its picture alone a frame is looked for only just after the last frame matched, and
  // only where its key or the tape frame's is in doubt.
  const bool doubtful = Doubtful(capture, u);
  const auto near = [&](std::int32_t p) {
    return p >= expected && p < expected + kPictureBand &&
           (doubtful || tape.entries[static_cast<std::size_t>(p)].doubtful) && accept(p);
  };
  ByPicture(index, record, expected, near, found);
}

// The pairs (tape position, unit) of a longest chain of matches that keeps both orders: the
// longest increasing subsequence of the tape positions of each unit's candidates, the
// candidates of one unit visited from the last so that no two of them chain.
lanes::Chain Matches(const Tape& tape, const Capture& capture) {
  const TapeIndex index(tape);
  struct Node {
    std::int32_t position;
    std::int32_t unit;
    std::int32_t previous;
  };
  std::vector<Node> nodes;
  std::vector<std::int32_t> tail_position;  // of the best chain of each length
  std::vector<std::int32_t> tail_node;
  std::vector<std::int32_t> candidates;
  for (std::size_t j = 0; j < capture.units.size(); ++j) {
    const std::int32_t expected = tail_position.empty() ? 0 : tail_position.back() + 1;
    Candidates(tape, index, capture, j, expected, candidates);
    for (const std::int32_t p : candidates) {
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
  lanes::Chain chain;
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

// Adds `capture` to the tape: its matched units to their tape frames, the others in between;
// false where a capture without timecode cannot be placed (see UntimedGap).
bool AddCapture(Tape& tape, Capture& capture) {
  lanes::Chain chain = Matches(tape, capture);
  if (!capture.timed) FoldStutters(capture, chain);
  const auto c = static_cast<std::size_t>(capture.lane);
  Tape merged{tape.lanes, {}, {}};
  merged.entries.reserve(tape.entries.size() + capture.units.size() - chain.size());
  merged.units.reserve(merged.entries.capacity() * static_cast<std::size_t>(tape.lanes));
  std::vector<std::int32_t> own_row(static_cast<std::size_t>(tape.lanes), kAbsent);
  std::vector<std::int32_t> tape_keys;
  tape_keys.reserve(tape.entries.size());
  for (const Tape::Entry& e : tape.entries) tape_keys.push_back(e.key);
  std::size_t p = 0;
  std::size_t j = 0;
  bool placed = true;
  const auto add_own = [&](std::size_t u) {
    own_row[c] = static_cast<std::int32_t>(u);
    merged.Add({capture.keys[u], &capture.Record(u), Doubtful(capture, u)}, own_row);
  };
  const auto add_tape = [&](std::size_t position, std::int32_t unit) {
    merged.Add(tape.entries[position], tape.Row(position));
    merged.Row(merged.entries.size() - 1)[c] = unit;
  };
  // The unmatched frames before the tape position `p_end` and the unit `j_end`, each side in
  // its own order.
  const auto add_gap = [&](std::size_t p_end, std::size_t j_end) {
    if (!capture.timed) {
      const Gap gap = UntimedGap(tape, capture, {p, p_end, j, j_end});
      placed = placed && gap != Gap::kAmbiguous;
      if (gap == Gap::kPaired) {
        while (p < p_end) add_tape(p++, static_cast<std::int32_t>(j++));
      }
    }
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
  return placed;
}

// A capture without timecode, frame i to tape frame i, as the first one lays the tape out;
// false where it has another count of frames than the tape or a picture block differs.
bool AddByOrder(Tape& tape, const Capture& capture) {
  const auto c = static_cast<std::size_t>(capture.lane);
  if (tape.entries.empty()) {
    std::vector<std::int32_t> row(static_cast<std::size_t>(tape.lanes), kAbsent);
    for (std::size_t u = 0; u < capture.units.size(); ++u) {
      row[c] = static_cast<std::int32_t>(u);
      tape.Add({capture.keys[u], &capture.Record(u), true}, row);
    }
    return true;
  }
  if (capture.units.size() != tape.entries.size()) return false;
  for (std::size_t u = 0; u < capture.units.size(); ++u) {
    if (!Compatible(*tape.entries[u].record, capture.Record(u))) return false;
  }
  for (std::size_t u = 0; u < capture.units.size(); ++u)
    tape.Row(u)[c] = static_cast<std::int32_t>(u);
  return true;
}

// Adds the lanes without timecode in their order; where one cannot be placed, again from the
// tape as it was with that one first, as a stutter of the lane that laid out the frames both
// hold shows only from the other side. The capture that cannot be placed, or -1.
int AddUntimed(Tape& tape, std::vector<Capture*> lanes) {
  const Tape before = tape;
  for (std::size_t tried = 0;; ++tried) {
    std::size_t failed = 0;
    while (failed < lanes.size() && AddCapture(tape, *lanes[failed])) ++failed;
    if (failed == lanes.size()) return -1;
    if (failed == 0 || tried == lanes.size()) return lanes[failed]->index;
    const auto at = lanes.begin() + static_cast<std::ptrdiff_t>(failed);
    std::rotate(lanes.begin(), at, at + 1);
    tape = before;
  }
}

// The alignment of the tape's lanes to the captures: a run of repeats stands for as many tape
// frames as the lane holding it the fewest times has, or one where no other lane holds it; each
// tape frame's copy of a capture is that of its first lane holding it, the others more copies.
void Lay(const Tape& tape, const std::vector<Capture>& lanes,
         std::span<const std::vector<FrameRecord>> captures, Alignment& alignment) {
  alignment.captures = static_cast<int>(captures.size());
  const std::size_t width = captures.size();
  alignment.more_begin.push_back(0);
  for (std::size_t t = 0; t < tape.entries.size(); ++t) {
    const std::span<const std::int32_t> row = tape.Row(t);
    std::int32_t frames = INT32_MAX;
    int holders = 0;
    for (std::size_t l = 0; l < row.size(); ++l) {
      if (row[l] == kAbsent) continue;
      ++holders;
      frames = std::min(frames, lanes[l].units[static_cast<std::size_t>(row[l])].count);
    }
    if (holders < 2) frames = 1;
    for (std::int32_t i = 0; i < frames; ++i) {
      const std::size_t at = alignment.copies.size();
      alignment.copies.resize(at + width, kAbsent);
      alignment.repeats.resize(at + width, 0);
      for (std::size_t l = 0; l < row.size(); ++l) {
        if (row[l] == kAbsent) continue;
        // Tape frame i of the run from copy i on, with the copies the lane has beyond the
        // run's frames, so that each copy serves, and no frame looks at more than kMaxCopies.
        const Unit& unit = lanes[l].units[static_cast<std::size_t>(row[l])];
        const Copy copy{lanes[l].index, unit.first + i,
                        std::min(unit.count - frames + 1, kMaxCopies)};
        const std::size_t c = at + static_cast<std::size_t>(copy.capture);
        if (alignment.copies[c] == kAbsent) {
          alignment.copies[c] = copy.first;
          alignment.repeats[c] = copy.repeats;
        } else {
          alignment.more.push_back(copy);
        }
      }
      alignment.more_begin.push_back(static_cast<std::int32_t>(alignment.more.size()));
    }
  }
  Timecodes(alignment, captures);
}

// The alignment with the captures without timecode placed by their order (`by_order`; nothing
// where one of them is not so placed) or by their pictures.
std::optional<AlignResult> AlignAs(std::span<const std::vector<FrameRecord>> captures,
                                   const std::vector<Capture>& wholes, bool by_order) {
  AlignResult result;
  std::vector<Capture> lanes;  // by capture, then in each capture's order
  for (const Capture& whole : wholes) {
    const std::optional<std::vector<std::size_t>> starts = whole.timed ? ReReads(whole)
                                                           : by_order
                                                               ? std::vector<std::size_t>{0}
                                                               : PictureReReads(whole, wholes);
    if (!starts) {
      result.unaligned = whole.index;
      return result;
    }
    for (Capture& lane : Cut(whole, *starts)) {
      lane.lane = static_cast<int>(lanes.size());
      lanes.push_back(std::move(lane));
    }
  }
  std::vector<Capture*> keyed;
  std::vector<Capture*> without_timecode;
  for (Capture& lane : lanes) (lane.timed ? keyed : without_timecode).push_back(&lane);
  const auto laid_out_before = [](const Capture* a, const Capture* b) {
    return LaidOutBefore(*a, *b);
  };
  std::sort(keyed.begin(), keyed.end(), laid_out_before);
  std::sort(without_timecode.begin(), without_timecode.end(), laid_out_before);
  Tape tape{static_cast<int>(lanes.size()), {}, {}};
  for (Capture* lane : keyed) AddCapture(tape, *lane);
  FindForeign(tape, lanes, static_cast<int>(captures.size()), result);
  if (result.foreign >= 0) return result;
  if (by_order) {
    for (const Capture* lane : without_timecode) {
      if (!AddByOrder(tape, *lane)) return std::nullopt;
    }
  } else {
    result.unaligned = AddUntimed(tape, without_timecode);
    if (result.unaligned >= 0) return result;
  }
  Lay(tape, lanes, captures, result.alignment);
  return result;
}

}  // namespace

// Where every capture without timecode is placed by its order, as before its pictures were
// matched, that stands: a source that repeats its pictures is then laid out whole.
AlignResult Align(std::span<const std::vector<FrameRecord>> captures) {
  std::vector<Capture> wholes;
  for (std::size_t c = 0; c < captures.size(); ++c) {
    if (captures[c].empty()) continue;  // nothing to place
    wholes.push_back(Whole(static_cast<int>(c), captures[c]));
  }
  if (std::optional<AlignResult> result = AlignAs(captures, wholes, true)) return *result;
  return *AlignAs(captures, wholes, false);
}
}  // namespace merge
