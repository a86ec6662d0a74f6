// The cut rules applied to a capture's frames in order.
#include "split/cut_plan.h"

namespace split {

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

std::string CutRules::Words(std::string_view separator) const {
  std::string words;
  for (const CutRule rule : kAllCutRules) {
    if (!Has(rule)) continue;
    if (!words.empty()) words += separator;
    words += RuleWord(rule);
  }
  return words;
}

namespace {

// The rules that cut between `before` and `frame`, `known` the format as read up to `before`.
CutRules CutsAt(const SplitFrame& before, const SplitFrame& frame, const FrameFormat& known,
                CutRules rules) {
  CutRules cut;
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
  if (rules.Has(CutRule::kFormatChange) && FormatChanges(known, frame.format)) {
    cut.Add(CutRule::kFormatChange);
  }
  return cut;
}

}  // namespace

std::vector<Piece> PlanPieces(std::span<const SplitFrame> frames, CutRules rules) {
  std::vector<Piece> pieces;
  if (frames.empty()) return pieces;
  FrameFormat known = frames[0].format;
  pieces.push_back({0, 0, {}, known});
  for (std::size_t i = 1; i < frames.size(); ++i) {
    const CutRules cut = CutsAt(frames[i - 1], frames[i], known, rules);
    known = UpdateFormat(known, frames[i].format);
    if (cut.empty()) {
      pieces.back().last = i;
    } else {
      pieces.push_back({i, i, cut, known});
    }
  }
  return pieces;
}

}  // namespace split
