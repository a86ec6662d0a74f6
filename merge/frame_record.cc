// The per-frame record of a capture, read from the frame's bytes.
#include "merge/frame_record.h"

#include <algorithm>

#include "dv/format_info.h"

namespace merge {
namespace {

// The recording date in the high bits, the time in the low 20 (seconds of the day + 1), each 0
// when absent, so that the two halves compare apart.
constexpr int kTimeBits = 20;
// Twenty bits are enough for the time: 23:59:59 packs as 86399 + 1 = 86400, below 2^20 = 1048576,
// so it never carries into the date.
constexpr std::uint64_t kTimeMask = (std::uint64_t{1} << kTimeBits) - 1;

std::uint64_t RecDateTimeCode(const dv::RecDateTime& recorded) {
  std::uint64_t code = 0;
  if (recorded.date) {
    const dv::RecDate& d = *recorded.date;
    // Widened to 64 bits before the shift, since a date such as 20010203 moved up 20 bits no
    // longer fits in 32.
    code = std::uint64_t{d.year * 10000u + d.month * 100u + d.day} << kTimeBits;
  }
  if (recorded.time) {
    const dv::RecTime& t = *recorded.time;
    // The + 1 keeps midnight (1) apart from no time (0); 04:05:06 gives 14706 + 1 = 14707.
    code |= (t.hours * 3600u + t.minutes * 60u + t.seconds) + 1u;
  }
  return code;
}

// 0 agrees with everything, so agreement does not carry over: a and b, and b and c, may agree
// while a and c differ.
bool HalfCompatible(std::uint64_t a, std::uint64_t b) { return a == 0 || b == 0 || a == b; }

// A frame's bytes from fingerprint block `k` on.
const std::uint8_t* FingerprintBlock(dv::Bytes frame, const dv::Format& format, int k) {
  return frame.data() + FingerprintOffset(format, k);
}

// FNV-1a: the fingerprint tells frames apart, it need not withstand an adversary.
std::uint32_t Hash(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

std::uint8_t FormatIndex(const dv::Format& format) {
  // Found by address, not by value: `format` must be an element of dv::kFormats itself, as a copy
  // would give an index past the end.
  return static_cast<std::uint8_t>(std::find(dv::kFormats.begin(), dv::kFormats.end(), &format) -
                                   dv::kFormats.begin());
}

}  // namespace

std::size_t FingerprintOffset(const dv::Format& format, int k) {
  // Video block k of the fingerprint: block k + 1 of run k of sequence k / 8 of the frame's
  // sequences (k * 3 / 2 in a frame of 12), so that the blocks lie spread over the picture.
  const int sequence = k * format.total_sequences() / kFingerprintBlocks;
  const int block = dv::kFirstAudioVideoBlock + k * dv::kAudioVideoRun + 1 + k;
  return static_cast<std::size_t>(sequence * dv::kBlocksPerSequence + block) * dv::kBlockSize;
}
// The last k's block, since 7 * run + 1 + 7 = 7 * (run + 1) + 1: a changed constant that moves it
// off the video blocks stops the build.
static_assert(dv::ExpectedBlock(dv::kFirstAudioVideoBlock +
                                (kFingerprintBlocks - 1) * (dv::kAudioVideoRun + 1) + 1)
                  .section == dv::Section::kVideo);

void RecordInfo(const dv::FormatFrameInfo& info, std::int64_t start, FrameRecord& record) {
  const dv::Format& format = *info.format;
  // Clears what an earlier use left, as the audio counts and the clean bits below are accumulated;
  // it also wipes the fingerprint, so this must run before AddFingerprint.
  record = FrameRecord{};
  record.start = start;
  record.format_index = FormatIndex(format);
  if (info.timecode) {
    record.timecode = static_cast<std::int32_t>(
        dv::TimecodeNumber(info.timecode->value, format.timecode_base, info.timecode->drop_frame));
    record.drop_frame = info.timecode->drop_frame;
  }
  record.rec_date_time = RecDateTimeCode(info.recorded);
  record.damaged_video = static_cast<std::uint16_t>(info.video.damaged_blocks);
  for (const std::uint32_t n : info.damaged_audio)
    record.damaged_audio += static_cast<std::uint16_t>(n);
}

void AddFingerprint(const std::uint8_t* block, int k, FrameRecord& record) {
  record.fingerprint[static_cast<std::size_t>(k)] = Hash(block, dv::kBlockSize);
  // The hash is stored even for a damaged block, so fingerprint[k] means something only where bit
  // k is set here.
  if (dv::StaOf(block) == 0) record.fingerprint_clean |= static_cast<std::uint8_t>(1u << k);
}

void IndexFrame(dv::Bytes frame, const dv::Format& format, std::int64_t start,
                FrameRecord& record) {
  // Only what the record reads of the analysis.
  dv::FormatFrameInfo info;
  info.format = &format;
  dv::CountVideoErrors(frame, format, info.video);
  dv::CountAudioErrors(frame, format, info.damaged_audio);
  // A failed vote leaves info.timecode empty, which RecordInfo turns into kNoTimecode.
  if (dv::VotedTimecode timecode; dv::ReadVotedTimecode(frame, format, timecode)) {
    info.timecode = timecode;
  }
  dv::ReadRecDateTime(frame, format, info.recorded);
  IndexFrame(
      info, start, [&](int k) { return FingerprintBlock(frame, format, k); }, record);
}

bool SameRecording(const FrameRecord& a, const FrameRecord& b) {
  return HalfCompatible(a.rec_date_time >> kTimeBits, b.rec_date_time >> kTimeBits) &&
         HalfCompatible(a.rec_date_time & kTimeMask, b.rec_date_time & kTimeMask);
}

// Stricter than SameRecording: a date or time present in only one of the two frames ends the run,
// while too few clean blocks to compare do not.
bool Repeats(const FrameRecord& a, const FrameRecord& b) {
  return a.timecode != kNoTimecode && a.timecode == b.timecode &&
         a.rec_date_time == b.rec_date_time && Compatible(a, b);
}

int CompareRecorded(const FrameRecord& a, const FrameRecord& b) {
  const auto complete = [](std::uint64_t code) {
    return (code >> kTimeBits) != 0 && (code & kTimeMask) != 0;
  };
  if (!complete(a.rec_date_time) || !complete(b.rec_date_time)) return 0;
  // The date lies in the high bits, so one integer comparison orders by date first, then by time.
  return a.rec_date_time < b.rec_date_time ? -1 : a.rec_date_time > b.rec_date_time ? 1 : 0;
}

std::uint32_t RecordedDate(std::uint64_t rec_date_time) {
  return static_cast<std::uint32_t>(rec_date_time >> kTimeBits);
}

std::int32_t RecordedSecond(std::uint64_t rec_date_time) {
  return static_cast<std::int32_t>(rec_date_time & kTimeMask) - 1;
}

bool Compatible(const FrameRecord& a, const FrameRecord& b) {
  return Compare(a, b) != Sameness::kDifferent;
}

Sameness Compare(const FrameRecord& a, const FrameRecord& b) {
  if (!SameRecording(a, b)) return Sameness::kDifferent;
  // Only blocks clean in both frames count; one that differs decides at once, however many others
  // are equal.
  const unsigned both = a.fingerprint_clean & b.fingerprint_clean;
  int equal = 0;
  for (int k = 0; k < kFingerprintBlocks; ++k) {
    if ((both >> k & 1u) == 0) continue;
    if (a.fingerprint[k] != b.fingerprint[k]) return Sameness::kDifferent;
    ++equal;
  }
  // Three equal blocks and none differing still give kUnknown, which Compatible accepts.
  return equal >= kSameBlocks ? Sameness::kSame : Sameness::kUnknown;
}

std::int32_t CountOn(std::int32_t timecode, std::int32_t frames, const FrameRecord& record) {
  const unsigned base = record.format().timecode_base;
  // 24:00:00:00 is one past the day's last timecode, so its number is the length of the day in
  // frames, in the record's own way of counting.
  const auto day =
      static_cast<std::int32_t>(dv::TimecodeNumber({24, 0, 0, 0}, base, record.drop_frame));
  const std::int32_t on = (timecode + frames) % day;
  // The remainder of a negative number is negative or zero in C++: one frame back from 0 gives -1,
  // which becomes day - 1.
  return on < 0 ? on + day : on;
}

}  // namespace merge
