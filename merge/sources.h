// Where every output frame came from, kept while the output is written: a FrameSources per
// frame, and their sums per recording of the tape (merge_run.h).
#pragma once

#include <cstdint>
#include <span>

#include "merge/frame_record.h"
#include "merge/merge_run.h"

namespace merge {

// Notes the sources of each output frame, in output order, into a summary, and sums them per
// recording. A frame continues the recording of the frames before it when its timecode, at the
// same rate, counts on from the last valid one by at most the frames between (it may stand
// still), and its recording date and time are the same day as the last ones read, no earlier
// and no more than 1 + frames / rate seconds later (a recording's clock keeps the second or
// steps to the next). A frame lacking either continues on that part.
class SourceBook {
 public:
  SourceBook(MergeSummary& summary, std::size_t captures)
      : summary_(summary), captures_(captures) {}

  // The next output frame: built on `base` (whose record is `record`), with `taken` blocks from
  // other copies and `missing_video` and `missing_audio` damaged blocks that no copy had whole.
  void Add(CaptureFrame base, const FrameRecord& record, std::span<const TakenBlocks> taken,
           std::uint32_t missing_video, std::uint32_t missing_audio);

 private:
  RecordingSources& RecordingOf(const FrameRecord& record);

  MergeSummary& summary_;
  std::size_t captures_;
  // The last output frames with a valid timecode and with a recording date or time, and how
  // many frames ago they were.
  FrameRecord last_timecode_;
  FrameRecord last_recorded_;
  std::int64_t since_timecode_ = 0;
  std::int64_t since_recorded_ = 0;
};

}  // namespace merge
