// The results the benches of the results views show, whichever toolkit draws them: one drop of
// one long file, as the check's observer gathers them. Not part of the program users get.
#pragma once

#include <cstdint>
#include <cstdio>

#include "scan/frame_scan.h"
#include "ui/results.h"

namespace ui {

// The results of one drop of one file of `frames` frames, every `every`-th damaged.
inline void GatherBenchResults(Results& results, std::int64_t frames, std::int64_t every) {
  ResultsCollector collector(results);
  results.Taken({"/bench/clip.dv"});
  results.RunBegins();
  collector.LogNamed("/bench/quorvel.log", "/bench/quorvel.log");
  collector.FileBegin("/bench/clip.dv", frames * 144000);
  check::ScannedFrame frame;
  frame.size = 144000;
  dv::FormatFrameInfo clean;
  clean.format = &dv::kDv25_625;
  clean.video = dv::CleanVideoCount(dv::kDv25_625);
  dv::FormatFrameInfo damaged = clean;
  damaged.video.damaged_blocks = 12;
  damaged.video.sta[0xA] = 12;
  damaged.damaged_video[2] = 12;
  for (std::int64_t n = 0; n < frames; ++n) {
    frame.start = n * 144000;
    collector.Frame(n, frame, n % every == every - 1 ? damaged : clean);
  }
  collector.FileEnd({check::PathStatus::kChecked, frames * 144000, {}});
  check::BatchTotals totals;
  totals.FramesTotal = frames;
  collector.RunEnd(totals, 1);
  results.RunEnds(false);
}

// The milliseconds of a bench's steps.
struct BenchTimes {
  double gathered = 0;
  double shown = 0;  // the view made and painted the first time
  double repainted = 0;
  double scrolled = 0;  // the damaged frames' list scrolled to its end and painted
};

// One line for the bench's results and its times.
inline void PrintBenchTimes(const Results& results, const BenchTimes& took) {
  const FileResult& file = results.drops()[0].files[0];
  std::printf(
      "frames %lld, damaged %zu: gathered %.1f ms, shown %.1f ms, repainted %.1f ms, "
      "scrolled to the end %.1f ms\n",
      static_cast<long long>(file.frames), file.damaged.size(), took.gathered, took.shown,
      took.repainted, took.scrolled);
}

}  // namespace ui
