// Per-frame readers of the detailed analysis over a byte view of one 625/50 DV25 frame: the
// readers of any format (format_info.cc) over that format, the counts cut to its sequences.
#include "dv/frame_info.h"

#include <algorithm>

#include "dv/format_info.h"

namespace dv {
namespace {

// The first twelve of a frame's counts: a 625/50 DV25 frame's sequences.
void CopySequences(const FrameSequenceCounts& counts, SequenceCounts& sequences) {
  // The length is the destination's, so `counts` must hold at least as many entries as
  // `sequences`; the rest are dropped.
  std::copy_n(counts.begin(), sequences.size(), sequences.begin());
}

}  // namespace

bool ReadTimecode(Bytes frame, RecordedTimecode& timecode) {
  const std::uint8_t* pack = FindTimecodePack(frame);
  if (pack == nullptr) return false;
  const BcdDigits hours = PackHours(pack);
  const BcdDigits minutes = PackMinutes(pack);
  const BcdDigits seconds = PackSeconds(pack);
  const BcdDigits frames = PackFrames(pack);
  // Set even when the digits are not decimal: a pack of 0xFF bytes gives 45:85:85:45, and only
  // `valid` tells it from a real timecode.
  timecode.value = {hours.Value(), minutes.Value(), seconds.Value(), frames.Value()};
  // Range alone would not do: minute digits 1 and 15 add up to 25, which is below 60 but not
  // decimal.
  timecode.valid = hours.IsBelow(24) && minutes.IsBelow(60) && seconds.IsBelow(60) &&
                   frames.IsBelow(kFramesPerSecond);
  return true;
}

bool ReadRecDateTime(Bytes frame, RecDateTime& recorded) {
  // Cleared before the size test, so a short frame cannot leave an earlier frame's date or time
  // behind.
  recorded = RecDateTime{};
  if (frame.size() < kFrameSize) return false;
  return ReadRecDateTime(frame, kDv25_625, recorded);
}

bool CountDamagePerSequence(Bytes frame, SequenceCounts& damaged) {
  damaged = {};
  if (frame.size() < kFrameSize) return false;
  FrameSequenceCounts counts;
  const bool any = CountDamagePerSequence(frame, kDv25_625, counts);
  CopySequences(counts, damaged);
  return any;
}

bool CountAudioErrors(Bytes frame, SequenceCounts& blocks) {
  blocks = {};
  if (frame.size() < kFrameSize) return false;
  FrameSequenceCounts counts;
  const bool any = CountAudioErrors(frame, kDv25_625, counts);
  CopySequences(counts, blocks);
  return any;
}

std::uint8_t AudioQuantization(Bytes frame, int channel) {
  return AudioQuantization(frame, kDv25_625, channel);
}

bool AudioBlockHasError(Bytes frame, int sequence, int audio_block, std::uint8_t quantization) {
  // Each audio block leads a run of one audio and fifteen video blocks, after the sequence's six
  // leading blocks: sequence 1, audio block 2 is block 150 + 6 + 2 * 16 = 188. Neither index is
  // checked here.
  const std::size_t block =
      sequence * kBlocksPerSequence + kFirstAudioVideoBlock + audio_block * kAudioVideoRun;
  return HasAudioErrorCode(frame.data() + block * kBlockSize + kAudioDataOffset, quantization);
}

void ReadFrameInfo(Bytes frame, const VideoErrorCount& video, FrameInfo& info) {
  // `video` must not refer to `info.video`, which this clears before it is copied below.
  info = FrameInfo{};
  info.has_timecode = ReadDVTimecode(frame, info.timecode_text);
  // Finds the same pack as the text did, so its result needs no test.
  if (info.has_timecode) ReadTimecode(frame, info.timecode);
  ReadRecDateTime(frame, info.recorded);
  info.video = video;
  // When skipped, the counts stay at the zeros set above, which is right only if `video` was
  // counted from this same frame.
  if (video.damaged_blocks > 0) CountDamagePerSequence(frame, info.damaged_video);
  CountAudioErrors(frame, info.damaged_audio);
}

void ReadFrameInfo(Bytes frame, FrameInfo& info) {
  VideoErrorCount video;
  CountVideoErrors(frame, video);
  ReadFrameInfo(frame, video, info);
}

}  // namespace dv
