// Captures of another tape, told by the frames they share with the others on the tape laid out.
#include "merge/foreign.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace merge {
namespace {

using lanes::Capture;
using lanes::Tape;

// Which captures hold each tape frame: per tape frame a row of flags, one per capture.
std::vector<char> Holders(const Tape& tape, const std::vector<Capture>& lanes, int captures) {
  const auto width = static_cast<std::size_t>(captures);
  std::vector<char> held(tape.entries.size() * width, 0);
  for (std::size_t t = 0; t < tape.entries.size(); ++t) {
    const std::span<const std::int32_t> row = tape.Row(t);
    for (std::size_t l = 0; l < row.size(); ++l) {
      if (row[l] != kAbsent) held[t * width + static_cast<std::size_t>(lanes[l].index)] = 1;
    }
  }
  return held;
}

// The frames of capture `c` that another capture could hold (see alignment.h): its frames that
// another capture holds too, and in each stretch of the tape between two of those, as many of
// its own frames there as another capture has frames there; and how many of the first kind.
std::pair<std::int64_t, std::int64_t> Shared(const std::vector<char>& held, int captures,
                                             std::size_t c) {
  const auto width = static_cast<std::size_t>(captures);
  std::int64_t matched = 0;
  std::int64_t comparable = 0;
  std::int64_t own = 0;
  std::vector<std::int64_t> others(width, 0);
  const auto close = [&] {
    comparable += std::min(own, *std::max_element(others.begin(), others.end()));
    own = 0;
    std::fill(others.begin(), others.end(), 0);
  };
  for (std::size_t t = 0; t * width < held.size(); ++t) {
    const char* row = &held[t * width];
    const auto holders = std::count(row, row + width, 1);
    if (row[c] != 0 && holders > 1) {
      close();
      ++matched;
      ++comparable;
    } else if (row[c] != 0) {
      ++own;
    } else {
      for (std::size_t o = 0; o < width; ++o) others[o] += row[o];
    }
  }
  close();
  return {matched, comparable};
}

// For a capture that shares no frame: counting each key as often as both it and the lane
// holding that key most often have it, the frames it could share by timecode.
std::int64_t SharedKeys(const std::vector<Capture>& lanes, int c) {
  std::vector<std::int32_t> own;
  std::vector<std::vector<std::int32_t>> others;
  for (const Capture& lane : lanes) {
    if (!lane.timed) continue;
    std::vector<std::int32_t>& into = lane.index == c ? own : others.emplace_back();
    into.insert(into.end(), lane.keys.begin(), lane.keys.end());
  }
  std::sort(own.begin(), own.end());
  for (auto& keys : others) std::sort(keys.begin(), keys.end());
  std::int64_t comparable = 0;
  for (auto k = own.begin(); k != own.end();) {
    const auto next = std::upper_bound(k, own.end(), *k);
    std::int64_t elsewhere = 0;
    for (const auto& keys : others) {
      const auto [from, to] = std::equal_range(keys.begin(), keys.end(), *k);
      elsewhere = std::max<std::int64_t>(elsewhere, to - from);
    }
    comparable += std::min<std::int64_t>(next - k, elsewhere);
    k = next;
  }
  return comparable;
}

}  // namespace

void FindForeign(const Tape& tape, const std::vector<Capture>& lanes, int captures,
                 AlignResult& result) {
  std::vector<char> keyed(static_cast<std::size_t>(captures), 0);
  for (const Capture& lane : lanes) {
    if (lane.timed) keyed[static_cast<std::size_t>(lane.index)] = 1;
  }
  if (std::count(keyed.begin(), keyed.end(), 1) < 2) return;
  const std::vector<char> held = Holders(tape, lanes, captures);
  for (int c = 0; c < captures; ++c) {
    if (keyed[static_cast<std::size_t>(c)] == 0) continue;
    auto [m, comparable] = Shared(held, captures, static_cast<std::size_t>(c));
    if (m == 0) comparable = SharedKeys(lanes, c);
    if (m * 2 > comparable) continue;
    // The smallest share; on a tie the later on the command line.
    const bool worse = result.foreign < 0 || m * result.comparable < result.matched * comparable ||
                       (m * result.comparable == result.matched * comparable && c > result.foreign);
    if (worse) {
      result.foreign = c;
      result.matched = m;
      result.comparable = comparable;
    }
  }
}

}  // namespace merge
