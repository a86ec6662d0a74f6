// Alignment of the captures' frame records to one tape, as the rule in alignment.h says.
#include "merge/alignment.h"

#include <algorithm>
#include <utility>

namespace merge {
namespace {

// The tape laid out so far: per tape frame its key and the record that stands for it (of the
// first capture that holds it), and the copies row of every capture.
struct Tape {
  struct Entry {
    std::int32_t key;
    const FrameRecord* record;
  };
  int captures;
  std::vector<Entry> entries;
  std::vector<std::int32_t> copies;

  void Add(const Entry& entry, std::span<const std::int32_t> row) {
    entries.push_back(entry);
    copies.insert(copies.end(), row.begin(), row.end());
  }
  std::span<std::int32_t> Row(std::size_t i) {
    return std::span(copies).subspan(i * static_cast<std::size_t>(captures),
                                     static_cast<std::size_t>(captures));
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

struct KeyLess {
  bool operator()(const std::pair<std::int32_t, std::int32_t>& a, std::int32_t key) const {
    return a.first < key;
  }
  bool operator()(std::int32_t key, const std::pair<std::int32_t, std::int32_t>& a) const {
    return key < a.first;
  }
};

// The pairs (tape entry, capture frame) of a longest chain of matches that keeps both orders:
// the longest increasing subsequence of the tape positions of each frame's candidates, the
// candidates of one frame visited from the last so that no two of them chain.
std::vector<std::pair<std::int32_t, std::int32_t>> Matches(const Tape& tape,
                                                           const std::vector<FrameRecord>& frames,
                                                           const std::vector<std::int32_t>& keys) {
  std::vector<std::pair<std::int32_t, std::int32_t>> by_key;  // (key, tape position)
  by_key.reserve(tape.entries.size());
  for (std::size_t p = 0; p < tape.entries.size(); ++p) {
    by_key.emplace_back(tape.entries[p].key, static_cast<std::int32_t>(p));
  }
  std::sort(by_key.begin(), by_key.end());
  struct Node {
    std::int32_t position;
    std::int32_t frame;
    std::int32_t previous;
  };
  std::vector<Node> nodes;
  std::vector<std::int32_t> tail_position;  // of the best chain of each length
  std::vector<std::int32_t> tail_node;
  for (std::size_t j = 0; j < frames.size(); ++j) {
    const auto [from, to] = std::equal_range(by_key.begin(), by_key.end(), keys[j], KeyLess{});
    for (auto it = to; it != from;) {
      const std::int32_t p = (--it)->second;
      if (!Compatible(*tape.entries[static_cast<std::size_t>(p)].record, frames[j])) continue;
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
    chain.emplace_back(node.position, node.frame);
    n = node.previous;
  }
  std::reverse(chain.begin(), chain.end());
  return chain;
}

// Adds capture `c` to the tape: its matched frames to their tape frames, the others in between.
void AddCapture(Tape& tape, int c, const std::vector<FrameRecord>& frames,
                const std::vector<std::int32_t>& keys) {
  const auto chain = Matches(tape, frames, keys);
  Tape merged{tape.captures, {}, {}};
  merged.entries.reserve(tape.entries.size() + frames.size() - chain.size());
  merged.copies.reserve(merged.entries.capacity() * static_cast<std::size_t>(tape.captures));
  std::vector<std::int32_t> own_row(static_cast<std::size_t>(tape.captures), kAbsent);
  std::size_t p = 0;
  std::size_t j = 0;
  const auto add_own = [&](std::size_t frame) {
    own_row[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(frame);
    merged.Add({keys[frame], &frames[frame]}, own_row);
  };
  const auto add_tape = [&](std::size_t position, std::int32_t copy) {
    merged.Add(tape.entries[position], tape.Row(position));
    merged.Row(merged.entries.size() - 1)[static_cast<std::size_t>(c)] = copy;
  };
  // The unmatched frames before the tape position `p_end` and the capture frame `j_end`.
  const auto add_gap = [&](std::size_t p_end, std::size_t j_end) {
    while (p < p_end || j < j_end) {
      if (j == j_end || (p < p_end && tape.entries[p].key <= keys[j])) {
        add_tape(p++, kAbsent);
      } else {
        add_own(j++);
      }
    }
  };
  for (const auto& [position, frame] : chain) {
    add_gap(static_cast<std::size_t>(position), static_cast<std::size_t>(frame));
    add_tape(p++, frame);
    ++j;
  }
  add_gap(tape.entries.size(), frames.size());
  tape = std::move(merged);
}

// A capture without timecode, frame i to tape frame i; false when that is not unambiguous.
bool AddByOrder(Tape& tape, int c, const std::vector<FrameRecord>& frames) {
  if (tape.entries.empty()) {
    std::vector<std::int32_t> row(static_cast<std::size_t>(tape.captures), kAbsent);
    for (std::size_t i = 0; i < frames.size(); ++i) {
      row[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(i);
      tape.Add({static_cast<std::int32_t>(i), &frames[i]}, row);
    }
    return true;
  }
  if (frames.size() != tape.entries.size()) return false;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (!Compatible(*tape.entries[i].record, frames[i])) return false;
  }
  for (std::size_t i = 0; i < frames.size(); ++i) {
    tape.Row(i)[static_cast<std::size_t>(c)] = static_cast<std::int32_t>(i);
  }
  return true;
}

}  // namespace

AlignResult Align(std::span<const std::vector<FrameRecord>> captures) {
  const int count = static_cast<int>(captures.size());
  Tape tape{count, {}, {}};
  std::vector<int> without_timecode;
  for (int c = 0; c < count; ++c) {
    const std::vector<FrameRecord>& frames = captures[static_cast<std::size_t>(c)];
    if (frames.empty()) continue;  // nothing to place
    const std::vector<std::int32_t> keys = Keys(frames);
    if (keys.empty()) {
      without_timecode.push_back(c);
    } else {
      AddCapture(tape, c, frames, keys);
    }
  }
  AlignResult result;
  for (const int c : without_timecode) {
    if (!AddByOrder(tape, c, captures[static_cast<std::size_t>(c)])) {
      result.unaligned = c;
      return result;
    }
  }
  result.alignment.captures = count;
  result.alignment.copies = std::move(tape.copies);
  return result;
}

}  // namespace merge
