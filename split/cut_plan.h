// Where a capture is cut into pieces: what the first pass keeps of each frame, the rules that
// cut, and the pieces they give. The pieces of a capture cover its frames in order, each frame
// in exactly one piece; a frame whose recording date cannot be read waits for the next dated
// frame to tell its piece (the rule under CutRule).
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
//   rec_start event), or the recorder marks its first frame (REC ST). A frame whose recording
//   date and time cannot be read (either missing) is never a cut by itself, nor does it join two
//   recordings: where the readable dates before and after a run of such frames jump, the
//   recording starts at the first of these that holds: the first frame of the run the recorder
//   marks REC ST; the frame after the last one it marks REC END; the frame after the last of the
//   run whose timecode runs on from the recording before and not back from the first dated frame
//   after (the frames whose timecode counts on to that frame's belong to it); else the run's
//   first frame (a recorder's start is where the tape is damaged most, and the new recording
//   covers it). The REC ST of the dated frame then makes no second cut. A run longer than
//   kMaxHeld frames is kept with the recording before but for its last kMaxHeld frames.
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

// The frames without a readable recording date whose piece waits for the next dated frame.
inline constexpr std::size_t kMaxHeld = 250;

// The cut rules applied to a capture's frames one at a time, in file order: a frame's piece is
// known when the frame is, or, for a frame without a readable recording date after a dated one
// (under rec_start), once the next dated frame tells whether a recording starts among them.
class PiecePlanner {
 public:
  explicit PiecePlanner(CutRules rules) : rules_(rules) {}
  // Takes the capture's next frame, the last of `frames` (the capture's frames up to it), and
  // puts each frame this decides in a piece of `pieces`: the last one, or a new one it starts.
  // Returns the frames placed in all: those before the number returned are in pieces.
  std::size_t Add(std::span<const SplitFrame> frames, std::vector<Piece>& pieces);
  // The capture is over: places the frames still held.
  void Finish(std::span<const SplitFrame> frames, std::vector<Piece>& pieces);

 private:
  // Places the frames up to `end` (not included); a recording starts at `start` where set, and
  // no REC ST after it cuts again.
  void Place(std::span<const SplitFrame> frames, std::size_t end, std::optional<std::size_t> start,
             std::vector<Piece>& pieces);

  CutRules rules_;
  std::size_t placed_ = 0;  // the frames in pieces
  bool dated_ = false;      // a frame with a recording date and time was placed
  FrameFormat known_;       // the format as read up to the last frame placed
};

// The pieces `frames` falls into under `rules`; none for no frames.
std::vector<Piece> PlanPieces(std::span<const SplitFrame> frames, CutRules rules);

}  // namespace split
