// The cut rules applied to a capture's frames in order.
#include "split/cut_plan.h"

#include <fmt/format.h>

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

// The rules that cut between `before` and `frame`.
CutRules CutsAt(const SplitFrame& before, const SplitFrame& frame, CutRules rules) {
  CutRules cut;
  // Marks can span several frames, so only the first marked one counts; cutting on the mark alone
  // would make each of them a piece.
  const bool marked_start = frame.marks.start && !before.marks.start;
  if (rules.Has(CutRule::kRecStart) &&
      (frame.events.Has(check::FrameEvent::kRecStart) || marked_start)) {
    cut.Add(CutRule::kRecStart);
  }
  if (rules.Has(CutRule::kRecEnd) && before.marks.end && !frame.marks.end) {
    cut.Add(CutRule::kRecEnd);
  }
  if (rules.Has(CutRule::kTcJump) && frame.events.Has(check::FrameEvent::kTcJump)) {
    cut.Add(CutRule::kTcJump);
  }
  // Tested apart from the rule set, so cut_by can hold format_change even when the user did not
  // ask for it.
  const bool other_format = frame.format.format != before.format.format;
  if (other_format ||
      (rules.Has(CutRule::kFormatChange) && frame.events.Has(check::FrameEvent::kFormatChange))) {
    cut.Add(CutRule::kFormatChange);
  }
  return cut;
}

}  // namespace

// `pieces` must be the same vector on every call, since a frame that continues a piece is recorded
// by moving the last element's `last`. With a cut at frame 4 of 10, the pieces are 0-3 and 4-9.
bool PiecePlanner::Add(const SplitFrame& frame, std::size_t index, std::vector<Piece>& pieces) {
  const bool first = !before_;
  const CutRules cut = first ? CutRules() : CutsAt(*before_, frame, rules_);
  // The aspect and audio mode of frames of another DV format say nothing of this one's.
  const bool other_format = known_.format != frame.format.format;
  known_ = other_format ? frame.format : UpdateFormat(known_, frame.format);
  // Replaced only after CutsAt has compared the old value with this frame.
  before_ = frame;
  if (!first && cut.empty()) {
    pieces.back().last = index;
    return false;
  }
  pieces.push_back({index, index, cut, known_});
  return true;
}

std::vector<Piece> PlanPieces(std::span<const SplitFrame> frames, CutRules rules) {
  std::vector<Piece> pieces;
  PiecePlanner planner(rules);
  for (std::size_t i = 0; i < frames.size(); ++i) planner.Add(frames[i], i, pieces);
  return pieces;
}

}  // namespace split
