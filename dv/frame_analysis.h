// The three read-only operations on a DV frame: recognising one, counting its damaged video
// blocks, and reading the timecode recorded in its subcode. Each takes the bytes that follow
// a candidate offset; none allocates, keeps state or touches a file.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "dv/dif_layout.h"

namespace dv {

using Bytes = std::span<const std::uint8_t>;

// True when the 1800 blocks at the start of `data` follow the frame layout. A frame must lie
// wholly inside `data`: fewer than 144000 bytes are never a frame. Rejects foreign or
// misaligned data at its first failing block, nearly always block 0 or 1.
bool IsFrameStart(Bytes data);

// The first offset o <= `last_offset` at which IsFrameStart(data.subspan(o)) holds, or
// kNoFrame. Equivalent to trying every offset in turn, only faster: offsets whose first two
// blocks cannot be a frame's header and first subcode block are passed over in bulk, and
// where several side by side pass them, their next blocks are tested at all of them at once.
inline constexpr std::size_t kNoFrame = static_cast<std::size_t>(-1);
std::size_t FindFrameStart(Bytes data, std::size_t last_offset);
// The same, also telling whether the frame found has a damaged video block (whether
// CountVideoErrors would return true) without a second pass over its blocks.
std::size_t FindFrameStart(Bytes data, std::size_t last_offset, bool& damaged);

namespace detail {
// The pre-filters FindFrameStart chooses from by what the processor offers; each must find
// the same offset.
enum class Scan { kScalar, kSse2, kAvx2 };
bool ScanAvailable(Scan scan);
std::size_t FindFrameStartUsing(Scan scan, Bytes data, std::size_t last_offset);
std::size_t FindFrameStartUsing(Scan scan, Bytes data, std::size_t last_offset, bool& damaged);
}  // namespace detail

// Video blocks counted by error status (STA) 0 ... 15.
using StaHistogram = std::array<std::uint32_t, kStaValues>;

struct VideoErrorCount {
  std::uint32_t video_blocks = 0;
  std::uint32_t damaged_blocks = 0;  // video blocks whose STA is not 0, and those lost
  StaHistogram sta{};
  // Of the damaged blocks, those not in the file at their places (dv/damaged_frame.h): in no
  // STA count.
  std::uint32_t lost_blocks = 0;
  friend bool operator==(const VideoErrorCount&, const VideoErrorCount&) = default;
};

// Counts the video blocks (by section type, wherever they lie) of the frame at the start of
// `frame` and returns true when any has a non-zero STA. Reads at most 144000 bytes; a shorter
// `frame` is counted as far as whole blocks go.
bool CountVideoErrors(Bytes frame, VideoErrorCount& count);

// The rendered timecode: hours, minutes, seconds and frames joined by ":". Digits are not
// validated as BCD, so a piece may have two characters ("315:715:715:315" at most).
class TimecodeText {
 public:
  std::string_view view() const { return {chars_.data(), size_}; }
  void Append(char c) { chars_[size_++] = c; }
  // The texts alone: what lies past a text's end is no part of it.
  friend bool operator==(const TimecodeText& a, const TimecodeText& b) {
    return a.view() == b.view();
  }

 private:
  std::array<char, 20> chars_{};
  std::size_t size_ = 0;
};

// The first timecode pack (at its PC0) in the subcode of the frame at the start of `frame`:
// the first slot, in frame order, whose FR flag is set, whose sync block number is its slot
// index and whose pack header is 0x13. Null when there is none. In a recognised frame every
// slot lies inside the frame; elsewhere a slot that would reach past the end of `frame` is not
// accepted.
// This is the report log's reader: it honours the FR flag, as the log always has, so that a log
// line names the same timecode as ever. The exports read the timecode by a vote over every copy
// (ReadVotedTimecode in dv/format_info.h), which outlasts a damaged first copy.
const std::uint8_t* FindTimecodePack(Bytes frame);

// Renders the pack FindTimecodePack finds into `text`; returns false, leaving `text`
// untouched, when there is none.
bool ReadDVTimecode(Bytes frame, TimecodeText& text);

}  // namespace dv
