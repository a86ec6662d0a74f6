// The alignment's working model, shared by its parts (alignment.cc, foreign.cc): a capture
// seen as lanes of tape frames, and the tape laid out from them so far.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "merge/frame_record.h"

namespace merge::lanes {

// Lanes one capture is cut into at most: a deck that keeps going back gives a lane each time,
// and each lane is matched to the whole tape.
inline constexpr std::size_t kMaxLanes = 64;

inline constexpr std::int32_t kUntimedKey = INT32_MIN / 2;

// One tape frame as a capture holds it: its first record and the copies back to back from it.
struct Unit {
  std::int32_t first;
  std::int32_t count;
};

// A lane: a stretch of one capture read in one pass over the tape (a capture is one lane but
// where it reads a stretch again), seen as tape frames: its repeats folded, a key per tape frame.
struct Capture {
  int index = 0;  // of the capture, on the command line
  int lane = 0;   // of all lanes
  const std::vector<FrameRecord>* frames = nullptr;
  std::vector<Unit> units;
  std::vector<std::int32_t> keys;  // per unit; empty when no frame has a timecode
  // False when no frame of the capture has a timecode: its keys then count its frames from
  // kUntimedKey, a value no timecode has, and it is matched by its pictures alone.
  bool timed = true;

  const FrameRecord& Record(std::size_t u) const {
    return (*frames)[static_cast<std::size_t>(units[u].first)];
  }
};

// The tape laid out so far: per tape frame its key and the record that stands for it (of the
// first lane that holds it), and per lane the unit that holds it.
struct Tape {
  struct Entry {
    std::int32_t key;
    const FrameRecord* record;
    bool doubtful;  // its key (see Doubtful)
  };
  int lanes;
  std::vector<Entry> entries;
  std::vector<std::int32_t> units;

  void Add(const Entry& entry, std::span<const std::int32_t> row) {
    entries.push_back(entry);
    units.insert(units.end(), row.begin(), row.end());
  }
  std::span<std::int32_t> Row(std::size_t i) {
    return std::span(units).subspan(i * static_cast<std::size_t>(lanes),
                                    static_cast<std::size_t>(lanes));
  }
  std::span<const std::int32_t> Row(std::size_t i) const {
    return std::span(units).subspan(i * static_cast<std::size_t>(lanes),
                                    static_cast<std::size_t>(lanes));
  }
};

// A lane's matches to the tape: pairs (tape position, unit), in both orders.
using Chain = std::vector<std::pair<std::int32_t, std::int32_t>>;

}  // namespace merge::lanes
