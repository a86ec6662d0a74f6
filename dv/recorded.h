// What the tape recorded beside the picture, as numbers: the timecode and the recording date and
// time. The readers of format_info.h give them, the merge keeps and compares them, the exports
// write them; plain values, so that each of those needs no reader to name them.
#pragma once

#include <optional>

namespace dv {

// A recorded timecode in numbers, each the pack's tens × 10 + units.
struct Timecode {
  unsigned hours = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
  unsigned frames = 0;
  friend bool operator==(const Timecode&, const Timecode&) = default;
};

struct RecDate {
  unsigned year = 0;  // four digits: the pack's two, 69-99 taken as 19xx and 00-68 as 20xx
  unsigned month = 0;
  unsigned day = 0;
  friend bool operator==(const RecDate&, const RecDate&) = default;
};

struct RecTime {
  unsigned hours = 0;
  unsigned minutes = 0;
  unsigned seconds = 0;
  friend bool operator==(const RecTime&, const RecTime&) = default;
};

// The recording date and time; each is absent when no pack of its kind holds a valid one.
struct RecDateTime {
  std::optional<RecDate> date;
  std::optional<RecTime> time;
  friend bool operator==(const RecDateTime&, const RecDateTime&) = default;
};

}  // namespace dv
