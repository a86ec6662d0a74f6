// A piece's frames' timecodes and recording dates, read or inferred from their neighbours.
#include "split/inferred.h"

#include <chrono>
#include <cstdlib>

#include "dv/timecode.h"

namespace split {
namespace {

// The frames from frame `from` on to frame `to`, back where negative.
std::int64_t FramesTo(std::size_t from, std::size_t to) {
  // Both indexes are cast before subtracting, since an unsigned difference would wrap when `to`
  // lies before `from`.
  return static_cast<std::int64_t>(to) - static_cast<std::int64_t>(from);
}

// Both parts are required because Seconds dereferences each of them unchecked.
bool Dated(const SplitFrame& frame) { return frame.recorded.date && frame.recorded.time; }

// The nearest frame to `index` in `piece`, after it (`step` 1) or before it (-1), that `has`
// accepts.
template <typename Has>
std::optional<std::size_t> Nearest(const Piece& piece, std::size_t index, int step, Has has) {
  // The bound is tested before each step, so `index` itself is never offered to `has` and the
  // search stays within the piece: with frames 5 to 9 and `index` 9, a forward search ends at
  // once.
  for (std::size_t k = index; step > 0 ? k < piece.last : k > piece.first;) {
    k = step > 0 ? k + 1 : k - 1;
    if (has(k)) return k;
  }
  return std::nullopt;
}

// Frame `from`'s timecode moved by `frames` frames.
FrameTimecode Moved(const SplitFrame& from, std::int64_t frames) {
  const dv::Format& format = *from.format.format;
  const unsigned per = format.frames_per_timecode();
  const dv::VotedTimecode& read = *from.timecode;
  dv::Timecode container = read.value;
  // Where one number covers two frames, the count is done in single frames: number 10 becomes 20,
  // moved by 3 gives 23, and halving gives tape number 11 again. The caller must have checked that
  // `from` has a timecode.
  container.frames *= per;
  container = dv::TimecodeMoved(container, frames, format.timecode_base * per, read.drop_frame);
  dv::VotedTimecode tape = read;
  tape.value = container;
  tape.value.frames /= per;
  return {tape, container, frames != 0};
}

std::int64_t Seconds(const dv::RecDateTime& recorded) {
  const dv::RecDate& date = *recorded.date;
  const dv::RecTime& time = *recorded.time;
  const std::chrono::sys_days day{std::chrono::year(static_cast<int>(date.year)) /
                                  std::chrono::month(date.month) / std::chrono::day(date.day)};
  return std::int64_t{day.time_since_epoch().count()} * 86400 +
         (std::int64_t{time.hours} * 60 + time.minutes) * 60 + time.seconds;
}

dv::RecDateTime RecordedAt(std::int64_t seconds) {
  // Rounds down for times before 1970 too, so `in_day` is never negative: -1 gives day -1 and
  // 86399, which is 23:59:59.
  const std::int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
  const std::int64_t in_day = seconds - days * 86400;
  const std::chrono::year_month_day ymd{std::chrono::sys_days(std::chrono::days(days))};
  return {dv::RecDate{static_cast<unsigned>(static_cast<int>(ymd.year())),
                      static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day())},
          dv::RecTime{static_cast<unsigned>(in_day / 3600), static_cast<unsigned>(in_day / 60 % 60),
                      static_cast<unsigned>(in_day % 60)}};
}

// Frame `from`'s recording date and time moved by the whole seconds of `frames` frames.
std::int64_t MovedSeconds(const SplitFrame& from, std::int64_t frames) {
  const dv::FrameRate rate = from.format.format->rate;
  // Multiplies before dividing and drops the part second alike in both directions: at 25/1, 30
  // frames give 1 second and -30 give -1.
  const std::int64_t whole = std::abs(frames) * rate.denominator / rate.numerator;
  return Seconds(from.recorded) + (frames < 0 ? -whole : whole);
}

}  // namespace

std::optional<FrameTimecode> TimecodeOf(std::span<const SplitFrame> frames, const Piece& piece,
                                        std::size_t index) {
  // A move of zero still fills in the container timecode and leaves the inferred flag false.
  if (frames[index].timecode) return Moved(frames[index], 0);
  const auto has = [&](std::size_t k) { return frames[k].timecode.has_value(); };
  const std::optional<std::size_t> after = Nearest(piece, index, 1, has);
  const std::optional<std::size_t> before = Nearest(piece, index, -1, has);
  std::optional<FrameTimecode> back;
  std::optional<FrameTimecode> on;
  if (after) back = Moved(frames[*after], FramesTo(*after, index));
  if (before) on = Moved(frames[*before], FramesTo(*before, index));
  // Only the tape numbers must agree; container values 22 and 23 both stand for tape number 11 and
  // pass, and the later neighbour's result is then returned.
  if (back && on && back->tape != on->tape) return std::nullopt;
  return back ? back : on;
}

std::optional<FrameRecorded> RecordedOf(std::span<const SplitFrame> frames, const Piece& piece,
                                        std::size_t index) {
  // A frame with only a date or only a time falls through, and what it did read is not used.
  if (Dated(frames[index])) return FrameRecorded{frames[index].recorded, false};
  const auto has = [&](std::size_t k) { return Dated(frames[k]); };
  const std::optional<std::size_t> after = Nearest(piece, index, 1, has);
  const std::optional<std::size_t> before = Nearest(piece, index, -1, has);
  std::optional<std::int64_t> back;
  std::optional<std::int64_t> on;
  if (after) back = MovedSeconds(frames[*after], FramesTo(*after, index));
  if (before) on = MovedSeconds(frames[*before], FramesTo(*before, index));
  // At 25/1, a frame 10 after 12:00:00 and 20 before 12:00:01 gets both times unchanged, so they
  // disagree and nothing is inferred.
  if (back && on && *back != *on) return std::nullopt;
  if (!back && !on) return std::nullopt;
  return FrameRecorded{RecordedAt(back ? *back : *on), true};
}

}  // namespace split
