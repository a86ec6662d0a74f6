// The cut rules applied to a capture's frames in order.
#include "split/cut_plan.h"

#include <fmt/format.h>

#include <algorithm>

#include "dv/timecode.h"

namespace split {

// Decides, frame by frame, where a capture is cut and which rules caused each cut. PlanPieces
// feeds the frames in order to a PiecePlanner, whose Add compares each frame with the one before
// it through CutsAt and either extends the last piece or starts a new one. The planner also
// carries the format read so far, so a frame that lacks a part inherits it from earlier frames.
// Rule sets are bit masks, and their words are matched against RuleWord in both parsing and
// printing.
std::string_view RuleWord(CutRule rule) {
  switch (rule) {
    case CutRule::kRecStart:
      return "rec_start";
    case CutRule::kRecEnd:
      return "rec_end";
    case CutRule::kTcJump:
      return "tc_jump";
    case CutRule::kFormatChange:
      return "format_change";
  }
  return {};
}

CutRules CutRules::Default() {
  CutRules rules;
  rules.Add(CutRule::kRecStart);
  rules.Add(CutRule::kFormatChange);
  return rules;
}

// An empty word matches no rule, so an empty list and a trailing comma ("rec_start,") both give
// nullopt. A repeated word only sets the same bit again.
std::optional<CutRules> CutRules::Parse(std::string_view list) {
  CutRules rules;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view word = list.substr(0, comma);
    bool known = false;
    for (const CutRule rule : kAllCutRules) {
      if (word == RuleWord(rule)) {
        rules.Add(rule);
        known = true;
      }
    }
    if (!known) return std::nullopt;
    if (comma == std::string_view::npos) return rules;
    list.remove_prefix(comma + 1);
  }
}

// The order is that of kAllCutRules, not of the parsed list: "tc_jump,rec_start" comes back as
// "rec_start,tc_jump".
std::string CutRules::Words(std::string_view separator) const {
  std::string words;
  for (const CutRule rule : kAllCutRules) {
    if (!Has(rule)) continue;
    if (!words.empty()) words += separator;
    words += RuleWord(rule);
  }
  return words;
}

FrameFormat UpdateFormat(FrameFormat known, const FrameFormat& read) {
  if (read.format != nullptr) known.format = read.format;
  if (read.aspect != dv::Aspect::kUnknown) known.aspect = read.aspect;
  if (read.audio) known.audio = read.audio;
  return known;
}

std::string FormatText(const FrameFormat& format) {
  std::string text;
  const auto add = [&text](std::string_view part) {
    if (!text.empty()) text += ' ';
    text += part;
  };
  if (format.format != nullptr) add(format.format->name);
  if (format.aspect != dv::Aspect::kUnknown) {
    add(format.aspect == dv::Aspect::k16x9 ? "16:9" : "4:3");
  }
  if (format.audio) {
    add(fmt::format("PCM {}x{} {}bit", format.audio->channels, format.audio->sample_rate,
                    format.audio->bits));
  }
  return text;
}

namespace {

// A frame whose recording date and time were both read; the check marks a date jump only at
// such a frame.
bool Dated(const SplitFrame& frame) {
  return (frame.recorded.date && frame.recorded.time) ||
         frame.events.Has(check::FrameEvent::kRecStart);
}

bool MarkedStart(const SplitFrame& before, const SplitFrame& frame) {
  return frame.marks.start && !before.marks.start;
}

// Whether frame `b`'s timecode runs on from frame `a`'s (a before b) over the frames between:
// one number a frame, or in 720p one for two (where the frames between may hold a number's
// second frame or not).
bool RunsOn(std::span<const SplitFrame> frames, std::size_t a, std::size_t b) {
  const SplitFrame& from = frames[a];
  const SplitFrame& to = frames[b];
  if (!from.timecode || !to.timecode || from.format.format != to.format.format ||
      from.timecode->drop_frame != to.timecode->drop_frame) {
    return false;
  }
  const dv::Format& format = *to.format.format;
  const std::int64_t per = format.frames_per_timecode();
  const auto frames_between = static_cast<std::int64_t>(b - a);
  const std::int64_t numbers = dv::TimecodeDistance(from.timecode->value, to.timecode->value,
                                                    format.timecode_base, to.timecode->drop_frame);
  return numbers >= frames_between / per && numbers <= (frames_between + per - 1) / per;
}

// Where the recording that the dated frame `dated` starts begins among the held frames from
// `first` on (frames before `first` placed, the one before it in the recording before): the
// rule of cut_plan.h.
std::size_t RecordingStart(std::span<const SplitFrame> frames, std::size_t first,
                           std::size_t dated) {
  for (std::size_t k = first; k < dated; ++k) {
    if (MarkedStart(frames[k - 1], frames[k])) return k;
  }
  for (std::size_t k = dated - 1; k-- > first - 1;) {
    if (frames[k].marks.end && !frames[k + 1].marks.end) return k + 1;
  }
  // The last placed frame with a timecode, not further back than a run is held.
  std::optional<std::size_t> before;
  for (std::size_t k = first; k-- > 0 && first - k <= kMaxHeld;) {
    if (frames[k].timecode) {
      before = k;
      break;
    }
  }
  std::size_t last_before = first - 1;
  for (std::size_t k = first; k < dated; ++k) {
    if (before && RunsOn(frames, *before, k) && !RunsOn(frames, k, dated)) last_before = k;
  }
  return last_before + 1;
}

// The rules that cut between `before` and `frame`; a recording starts there as `starts` says.
CutRules CutsAt(const SplitFrame& before, const SplitFrame& frame, CutRules rules, bool starts) {
  CutRules cut;
  if (rules.Has(CutRule::kRecStart) && starts) cut.Add(CutRule::kRecStart);
  if (rules.Has(CutRule::kRecEnd) && before.marks.end && !frame.marks.end) {
    cut.Add(CutRule::kRecEnd);
  }
  if (rules.Has(CutRule::kTcJump) && frame.events.Has(check::FrameEvent::kTcJump)) {
    cut.Add(CutRule::kTcJump);
  }
  const bool other_format = frame.format.format != before.format.format;
  if (other_format ||
      (rules.Has(CutRule::kFormatChange) && frame.events.Has(check::FrameEvent::kFormatChange))) {
    cut.Add(CutRule::kFormatChange);
  }
  return cut;
}

}  // namespace

std::size_t PiecePlanner::Add(std::span<const SplitFrame> frames, std::vector<Piece>& pieces) {
  const std::size_t index = frames.size() - 1;
  const SplitFrame& frame = frames[index];
  if (!Dated(frame)) {
    // Held while a date jump at a later frame may start a recording among them.
    if (!rules_.Has(CutRule::kRecStart) || !dated_) {
      Place(frames, index + 1, std::nullopt, pieces);
    } else if (index + 1 - placed_ > kMaxHeld) {
      Place(frames, index + 1 - kMaxHeld, std::nullopt, pieces);
    }
    return placed_;
  }
  std::optional<std::size_t> start;
  if (frame.events.Has(check::FrameEvent::kRecStart)) {
    start = placed_ < index ? RecordingStart(frames, placed_, index) : index;
  }
  Place(frames, index + 1, start, pieces);
  dated_ = true;
  return placed_;
}

void PiecePlanner::Finish(std::span<const SplitFrame> frames, std::vector<Piece>& pieces) {
  Place(frames, frames.size(), std::nullopt, pieces);
}

void PiecePlanner::Place(std::span<const SplitFrame> frames, std::size_t end,
                         std::optional<std::size_t> start, std::vector<Piece>& pieces) {
  for (std::size_t k = placed_; k < end; ++k) {
    const SplitFrame& frame = frames[k];
    CutRules cut;
    if (k > 0) {
      const bool marked = MarkedStart(frames[k - 1], frame) && !(start && k > *start);
      cut = CutsAt(frames[k - 1], frame, rules_, k == start || marked);
    }
    // The aspect and audio mode of frames of another DV format say nothing of this one's.
    const bool other_format = known_.format != frame.format.format;
    known_ = other_format ? frame.format : UpdateFormat(known_, frame.format);
    if (k > 0 && cut.empty()) {
      pieces.back().last = k;
    } else {
      pieces.push_back({k, k, cut, known_});
    }
  }
  placed_ = std::max(placed_, end);
}

std::vector<Piece> PlanPieces(std::span<const SplitFrame> frames, CutRules rules) {
  std::vector<Piece> pieces;
  PiecePlanner planner(rules);
  for (std::size_t i = 0; i < frames.size(); ++i) planner.Add(frames.first(i + 1), pieces);
  planner.Finish(frames, pieces);
  return pieces;
}

}  // namespace split
