// The tape frames' timecodes, voted by their copies and counted on where none has one.
#include "merge/tape_timecodes.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace merge {
namespace {

// The records of tape frame `t`'s first copies, those in `copies` then the others.
template <typename Visit>
void VisitCopies(const Alignment& alignment, std::span<const std::vector<FrameRecord>> captures,
                 std::size_t t, const Visit& visit) {
  const std::span<const std::int32_t> copies = alignment.Copies(t);
  for (std::size_t c = 0; c < copies.size(); ++c) {
    if (copies[c] != kAbsent) visit(captures[c][static_cast<std::size_t>(copies[c])]);
  }
  for (const Copy& copy : alignment.More(t)) {
    visit(captures[static_cast<std::size_t>(copy.capture)][static_cast<std::size_t>(copy.first)]);
  }
}

// The timecode of tape frame `t` as its copies give it: the one that counts on to `follows`,
// else the one most copies give (the first of as many); null where none has one.
const FrameRecord* VotedTimecode(const Alignment& alignment,
                                 std::span<const std::vector<FrameRecord>> captures, std::size_t t,
                                 std::int32_t follows) {
  std::array<const FrameRecord*, 4 * kMaxCopies> voters{};
  std::size_t n = 0;
  VisitCopies(alignment, captures, t, [&](const FrameRecord& r) {
    if (r.timecode != kNoTimecode && n < voters.size()) voters[n++] = &r;
  });
  const FrameRecord* chosen = nullptr;
  std::ptrdiff_t most = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (voters[i]->timecode == follows) return voters[i];
    const std::ptrdiff_t votes = std::count_if(voters.begin(), voters.begin() + n, [&](auto* o) {
      return o->timecode == voters[i]->timecode;
    });
    if (votes > most) {
      chosen = voters[i];
      most = votes;
    }
  }
  return chosen;
}

}  // namespace

// The timecode of each tape frame: voted by its copies; where no copy has one, counted on from
// the tape frame before, or back from the first after (see alignment.h).
void Timecodes(Alignment& alignment, std::span<const std::vector<FrameRecord>> captures) {
  std::vector<TapeTimecode>& out = alignment.timecodes;
  out.assign(alignment.frames(), TapeTimecode{});
  const FrameRecord* last = nullptr;  // the record of the last timecode voted
  const FrameRecord* first = nullptr;
  std::size_t first_at = 0;
  for (std::size_t t = 0; t < out.size(); ++t) {
    const std::int32_t follows = last ? CountOn(out[t - 1].number, 1, *last) : kNoTimecode;
    if (const FrameRecord* voted = VotedTimecode(alignment, captures, t, follows)) {
      out[t] = {voted->timecode, voted->drop_frame};
      last = voted;
      if (!first) {
        first = voted;
        first_at = t;
      }
    } else if (last) {
      out[t] = {follows, last->drop_frame};
    }
  }
  for (std::size_t t = 0; first && t < first_at; ++t) {
    out[t] = {CountOn(first->timecode, -static_cast<std::int32_t>(first_at - t), *first),
              first->drop_frame};
  }
}

}  // namespace merge
