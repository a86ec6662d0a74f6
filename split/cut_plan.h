// Where a capture is cut into pieces: what the first pass keeps of each frame, the rules that
// cut, and the pieces they give. The pieces of a capture cover its frames in order, each frame
// in exactly one piece.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "check/export/frame_events.h"
#include "dv/format.h"
#include "dv/format_info.h"

namespace split {

// The rules, by their words:
// - rec_start: a recording starts at the frame - its recording date and time jump (the check's
//   rec_start event), or the recorder marks its first frame (REC ST).
// - rec_end: the frame before was the last of those the recorder marked as a recording's end
//   (REC END).
// - tc_jump: the recorded timecode jumps at the frame (the check's tc_jump event).
// - format_change: the frame's DV format (its system among them), aspect ratio or audio mode
//   differs from the frames before (the check's format_change event). A change of the DV format
//   itself cuts under any rules: a piece never mixes frames of two formats.
enum class CutRule : std::uint8_t { kRecStart, kRecEnd, kTcJump, kFormatChange };
inline constexpr CutRule kAllCutRules[] = {CutRule::kRecStart, CutRule::kRecEnd, CutRule::kTcJump,
                                           CutRule::kFormatChange};

std::string_view RuleWord(CutRule rule);

// A set of rules.
class CutRules {
 public:
  CutRules() = default;
  void Add(CutRule rule) { bits_ |= Bit(rule); }
  bool Has(CutRule rule) const { return (bits_ & Bit(rule)) != 0; }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(CutRules, CutRules) = default;

  // The default: rec_start,format_change.
  static CutRules Default();
  // Parses a comma-separated list of words; nullopt when a word is none of the rules.
  static std::optional<CutRules> Parse(std::string_view list);
  // The words of the rules, separated by `separator`.
  std::string Words(std::string_view separator) const;

 private:
  static constexpr std::uint8_t Bit(CutRule rule) {
    return static_cast<std::uint8_t>(1u << static_cast<unsigned>(rule));
  }
  std::uint8_t bits_ = 0;
};

// What a player must know before it shows a piece's frames, as read from them: the DV format
// (system, rate, frame size), the picture's aspect and the audio mode.
struct FrameFormat {
  const dv::Format* format = nullptr;
  dv::Aspect aspect = dv::Aspect::kUnknown;
  std::optional<dv::AudioMode> audio;
  friend bool operator==(const FrameFormat&, const FrameFormat&) = default;
};
// `known` with the parts `read` tells taken from it.
FrameFormat UpdateFormat(FrameFormat known, const FrameFormat& read);
// "DV25 625/50 16:9 PCM 2x48000 16bit" - the parts not known are left out.
std::string FormatText(const FrameFormat& format);

// What the scan keeps of one frame.
struct SplitFrame {
  std::int64_t start = 0;  // file position of its first byte
  FrameFormat format;      // its format always set
  std::optional<dv::VotedTimecode> timecode;
  dv::RecDateTime recorded;
  dv::RecordingMarks marks;
  check::FrameEvents events;
  std::int64_t end() const {
    return start + static_cast<std::int64_t>(format.format->frame_size());
  }
};

struct Piece {
  std::size_t first = 0;  // indexes of its first and last frame in the capture
  std::size_t last = 0;
  CutRules cut_by;     // the rules that cut at its first frame; none for the capture's first piece
  FrameFormat format;  // as known at its first frame (parts read in frames before it kept)
};

// The cut rules applied to a capture's frames one at a time, in file order: a frame's piece is
// known when the frame is.
class PiecePlanner {
 public:
  explicit PiecePlanner(CutRules rules) : rules_(rules) {}
  // Puts the capture's next frame, number `index`, in a piece of `pieces`: the last one, or a
  // new one that it starts (returns true; always for the first frame).
  bool Add(const SplitFrame& frame, std::size_t index, std::vector<Piece>& pieces);

 private:
  CutRules rules_;
  std::optional<SplitFrame> before_;  // the frame added before
  FrameFormat known_;                 // the format as read up to it
};

// The pieces `frames` falls into under `rules`; none for no frames.
std::vector<Piece> PlanPieces(std::span<const SplitFrame> frames, CutRules rules);

}  // namespace split
