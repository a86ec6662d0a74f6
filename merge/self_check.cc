// The merge's checks of the alignment and of the output against the captures.
#include "merge/self_check.h"

#include <fmt/format.h>

#include <numeric>

#include "platform/text/language.h"

using check::Tr;

namespace merge {
namespace {

using Records = std::span<const std::vector<FrameRecord>>;

// What is wrong with the copies of tape frame `t` in capture `k`, which follow `next` (the
// first of its frames no tape frame before took).
std::string CheckCopy(const Alignment& alignment, Records records, std::size_t t, std::size_t k,
                      std::int64_t& next) {
  const std::int32_t copy = alignment.Copies(t)[k];
  const std::int32_t repeats = alignment.Repeats(t)[k];
  const auto size = static_cast<std::int64_t>(records[k].size());
  if (repeats < 1 || repeats > kMaxCopies || copy < 0 || copy + repeats > size) {
    return fmt::format(
        fmt::runtime(Tr("кадр {} результата взят из кадров {}-{} записи {}, в которой их {}")), t,
        copy, copy + repeats - 1, k + 1, size);
  }
  if (copy < next) {
    return fmt::format(
        fmt::runtime(Tr("кадр {} записи {} стоит в результате дважды или не по порядку (кадр {})")),
        copy, k + 1, t);
  }
  next = copy + repeats;
  return {};
}

// Whether the copies of tape frame `t` are one frame as the alignment tells them: no two
// differ by their pictures or recording dates, and two whose pictures cannot tell carry one
// timecode where both carry one (a copy that misread its timecode is still the frame its
// picture says); the two that are not into `a` and `b` otherwise.
bool OneFrame(const Alignment& alignment, Records records, std::size_t t, std::size_t& a,
              std::size_t& b) {
  const std::span<const std::int32_t> copies = alignment.Copies(t);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (copies[i] == kAbsent) continue;
    const FrameRecord& first = records[i][static_cast<std::size_t>(copies[i])];
    for (std::size_t j = i + 1; j < copies.size(); ++j) {
      if (copies[j] == kAbsent) continue;
      const FrameRecord& second = records[j][static_cast<std::size_t>(copies[j])];
      const Sameness same = Compare(first, second);
      const bool timecodes_differ = first.timecode != kNoTimecode &&
                                    second.timecode != kNoTimecode &&
                                    first.timecode != second.timecode;
      if (same == Sameness::kDifferent || (same == Sameness::kUnknown && timecodes_differ)) {
        a = i;
        b = j;
        return false;
      }
    }
  }
  return true;
}

const FrameRecord& RecordOf(Records records, const FrameSources& source) {
  return records[source.base.capture][static_cast<std::size_t>(source.base.frame)];
}

// Whether a capture holds tape frames `t - 1` and `t` as two frames that repeat one another.
bool HeldApart(const Alignment& alignment, Records records, std::size_t t) {
  const std::span<const std::int32_t> before = alignment.Copies(t - 1);
  const std::span<const std::int32_t> now = alignment.Copies(t);
  for (std::size_t k = 0; k < now.size(); ++k) {
    if (before[k] == kAbsent || now[k] == kAbsent || before[k] == now[k]) continue;
    if (Repeats(records[k][static_cast<std::size_t>(before[k])],
                records[k][static_cast<std::size_t>(now[k])])) {
      return true;
    }
  }
  return false;
}

// Whether capture `frames`' timecode goes back from its frame `last` to the next one after it
// with a valid timecode.
bool GoesBack(const std::vector<FrameRecord>& frames, std::int64_t last) {
  if (last < 0) return false;
  const std::int32_t from = frames[static_cast<std::size_t>(last)].timecode;
  for (auto j = static_cast<std::size_t>(last) + 1; j < frames.size(); ++j) {
    if (frames[j].timecode != kNoTimecode) return frames[j].timecode < from;
  }
  return false;
}

bool SameRate(const FrameRecord& a, const FrameRecord& b) {
  return a.format().timecode_base == b.format().timecode_base && a.drop_frame == b.drop_frame;
}

// Follows the timecode of the output frame by frame: where it goes back, some capture's must
// go back from the last of its frames placed before to the next one.
class TimecodeRun {
 public:
  explicit TimecodeRun(std::size_t captures) : last_(captures, -1) {}

  // Output frame `t`, built on `record`; false when its timecode goes back alone.
  bool Next(const Alignment& alignment, Records records, std::size_t t, const FrameRecord& record) {
    bool explained = true;
    if (record.timecode != kNoTimecode) {
      if (before_ && SameRate(*before_, record) && record.timecode < before_->timecode) {
        explained = false;
        for (std::size_t k = 0; k < last_.size() && !explained; ++k) {
          explained = GoesBack(records[k], last_[k]);
        }
      }
      before_ = &record;
    }
    const std::span<const std::int32_t> copies = alignment.Copies(t);
    const std::span<const std::int32_t> repeats = alignment.Repeats(t);
    for (std::size_t k = 0; k < copies.size(); ++k) {
      for (std::int32_t r = 0; copies[k] != kAbsent && r < repeats[k]; ++r) {
        const std::int64_t j = copies[k] + r;
        if (records[k][static_cast<std::size_t>(j)].timecode != kNoTimecode) last_[k] = j;
      }
    }
    return explained;
  }

 private:
  const FrameRecord* before_ = nullptr;  // the last output frame with a valid timecode
  std::vector<std::int64_t> last_;       // per capture: its last frame placed with one
};

}  // namespace

std::string CheckCopies(const Alignment& alignment, Records records) {
  const std::size_t frames = alignment.frames();
  if (alignment.captures != static_cast<int>(records.size()) ||
      alignment.copies.size() != frames * records.size() ||
      alignment.repeats.size() != alignment.copies.size()) {
    return fmt::format(fmt::runtime(Tr("сопоставление дано не для {} записей")), records.size());
  }
  const std::size_t held = std::accumulate(
      records.begin(), records.end(), std::size_t{0},
      [](std::size_t sum, const std::vector<FrameRecord>& r) { return sum + r.size(); });
  if (frames > held) {
    return fmt::format(
        fmt::runtime(Tr("кадров кассеты {}, больше, чем во всех записях вместе ({})")), frames,
        held);
  }
  std::vector<std::int64_t> next(records.size(), 0);
  for (std::size_t t = 0; t < frames; ++t) {
    bool any = false;
    for (std::size_t k = 0; k < records.size(); ++k) {
      if (alignment.Copies(t)[k] == kAbsent) continue;
      any = true;
      std::string wrong = CheckCopy(alignment, records, t, k, next[k]);
      if (!wrong.empty()) return wrong;
    }
    if (!any) return fmt::format(fmt::runtime(Tr("кадра {} результата нет ни в одной записи")), t);
    std::size_t a = 0;
    std::size_t b = 0;
    if (!OneFrame(alignment, records, t, a, b)) {
      return fmt::format(
          fmt::runtime(Tr("копии кадра {} результата в записях {} и {} - разные кадры")), t, a + 1,
          b + 1);
    }
  }
  return {};
}

std::string CheckOutput(const Alignment& alignment, Records records,
                        std::span<const FrameSources> sources) {
  if (sources.size() != alignment.frames()) {
    return fmt::format(fmt::runtime(Tr("в результате {} кадров, а кадров кассеты {}")),
                       sources.size(), alignment.frames());
  }
  TimecodeRun run(records.size());
  for (std::size_t t = 0; t < sources.size(); ++t) {
    const FrameRecord& record = RecordOf(records, sources[t]);
    if (t > 0 && Repeats(RecordOf(records, sources[t - 1]), record) &&
        !HeldApart(alignment, records, t)) {
      return fmt::format(
          fmt::runtime(Tr("кадр {} результата повторяет кадр {}, а ни одна запись не держит "
                          "их порознь")),
          t, t - 1);
    }
    if (!run.Next(alignment, records, t, record)) {
      return fmt::format(
          fmt::runtime(Tr("тайм-код результата идёт назад в кадре {}, а ни в одной записи там "
                          "не идёт назад")),
          t);
    }
  }
  return {};
}

}  // namespace merge
