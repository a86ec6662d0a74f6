// Micro-benchmarks of the frame analysis: the candidate search over data that holds no frame
// (the worst case of a window), random or crafted to pass a frame's first blocks at many
// offsets, the full test of a real frame, the block count, and the detailed analysis's
// readers of a 625/50 frame; the same for the recogniser and readers of every format.
#include <benchmark/benchmark.h>

#include <random>

#include "dv/format.h"
#include "dv/format_info.h"
#include "dv/frame_analysis.h"
#include "tests/frame_builder.h"

namespace {

using testing_dv::Bytes;

Bytes Window(const char* kind) {
  Bytes window(2 * dv::kFrameSize, 0);
  if (std::string_view(kind) == "random") {
    std::mt19937 random(42);
    for (auto& b : window) b = static_cast<std::uint8_t>(random());
  }
  return window;
}

// Every candidate offset 0 ... 144000 of a window tried: what a window without a frame costs.
void BM_FindFrameStartNoFrame(benchmark::State& state, const char* kind) {
  const Bytes window = Window(kind);
  for (auto _ : state) benchmark::DoNotOptimize(dv::FindFrameStart(window, dv::kFrameSize));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK_CAPTURE(BM_FindFrameStartNoFrame, random, "random");
BENCHMARK_CAPTURE(BM_FindFrameStartNoFrame, zeros, "zeros");

// Crafted windows: offsets that pass the first `depth` blocks and then fail, at most of them
// at once (aligned) or one here and one there (staggered).
void BM_FindFrameStartNearFrames(benchmark::State& state, int depth, bool staggered) {
  const Bytes window = testing_dv::NearFrames(2 * dv::kFrameSize, depth, staggered);
  for (auto _ : state) benchmark::DoNotOptimize(dv::FindFrameStart(window, dv::kFrameSize));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth2_aligned, 2, false);
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth6_aligned, 6, false);
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth6_staggered, 6, true);
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth150_staggered, 150, true);
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth1799_aligned, 1799, false);
BENCHMARK_CAPTURE(BM_FindFrameStartNearFrames, depth1799_staggered, 1799, true);

// The same offsets tried one by one with the full test, as a plain search would.
void BM_IsFrameStartEveryOffset(benchmark::State& state) {
  const Bytes window = Window("random");
  for (auto _ : state) {
    for (std::size_t o = 0; o <= dv::kFrameSize; ++o) {
      benchmark::DoNotOptimize(dv::IsFrameStart(dv::Bytes(window).subspan(o)));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK(BM_IsFrameStartEveryOffset);

void BM_IsFrameStartRealFrame(benchmark::State& state) {
  const Bytes frame = testing_dv::ReadSample("pal.dv");
  for (auto _ : state) benchmark::DoNotOptimize(dv::IsFrameStart(frame));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK(BM_IsFrameStartRealFrame);

void BM_CountVideoErrors(benchmark::State& state) {
  const Bytes frame = testing_dv::ReadSample("pal.dv");
  dv::VideoErrorCount count;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dv::CountVideoErrors(dv::Bytes(frame).first(dv::kFrameSize), count));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK(BM_CountVideoErrors);

// ffmpeg's frame 1 of recordings.dv: every audio block of sequences 0-5 holds error codes.
// `damaged`: with every tenth video block damaged, so the per-sequence count runs too.
dv::Bytes DetailedFrame(Bytes& storage, bool damaged) {
  storage = testing_dv::ReadSample("recordings.dv");
  storage.resize(2 * dv::kFrameSize);
  storage.erase(storage.begin(), storage.begin() + dv::kFrameSize);
  for (int n = 0; damaged && n < dv::kVideoBlocksPerFrame; n += 10) {
    testing_dv::SetSta(storage, testing_dv::VideoBlockOffset(n), 10);
  }
  return storage;
}

// With the video count the scan already has, as the check run passes it.
void BM_ReadFrameInfo(benchmark::State& state, bool damaged) {
  Bytes storage;
  const dv::Bytes frame = DetailedFrame(storage, damaged);
  dv::VideoErrorCount video;
  dv::CountVideoErrors(frame, dv::kDv25_625, video);
  dv::FormatFrameInfo info;
  for (auto _ : state) {
    dv::ReadFrameInfo(frame, dv::kDv25_625, video, info);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK_CAPTURE(BM_ReadFrameInfo, clean, false);
BENCHMARK_CAPTURE(BM_ReadFrameInfo, damaged, true);

// The sample's samples as they are (16-bit), or as 12-bit samples (every source pack says so).
void BM_CountAudioErrors(benchmark::State& state, bool twelve_bit) {
  Bytes storage;
  const dv::Bytes frame = DetailedFrame(storage, false);
  for (int s = 0; twelve_bit && s < dv::kSequencesPerFrame; ++s) {
    for (int q = 0; q < dv::kAudioBlocksPerSequence; ++q) {
      std::uint8_t* pack = &storage[testing_dv::AudioBlockOffset(s, q) + dv::kAauxPackOffset];
      if (pack[0] == dv::kAudioSourcePack) pack[4] = (pack[4] & 0xF8) | dv::kQuantization12Bit;
    }
  }
  dv::FrameSequenceCounts blocks;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dv::CountAudioErrors(frame, dv::kDv25_625, blocks));
  }
}
BENCHMARK_CAPTURE(BM_CountAudioErrors, bits16, false);
BENCHMARK_CAPTURE(BM_CountAudioErrors, bits12, true);

// The recogniser of every format tried at every offset, as the 625/50 frame test above: what a
// window without a frame costs it.
void BM_FrameFormatAtEveryOffset(benchmark::State& state) {
  const Bytes window = Window("random");
  for (auto _ : state) {
    for (std::size_t o = 0; o <= dv::kFrameSize; ++o) {
      benchmark::DoNotOptimize(dv::FrameFormatAt(dv::Bytes(window).subspan(o)));
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK(BM_FrameFormatAtEveryOffset);

void BM_FindFrameFormatNoFrame(benchmark::State& state, const char* kind) {
  const Bytes window = Window(kind);
  const dv::Format* format = nullptr;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dv::FindFrameFormat(window, dv::kFrameSize, format));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(dv::kFrameSize));
}
BENCHMARK_CAPTURE(BM_FindFrameFormatNoFrame, random, "random");
BENCHMARK_CAPTURE(BM_FindFrameFormatNoFrame, zeros, "zeros");

// A real frame of a sample: the recogniser's full test, and all the detailed readers.
void BM_FrameFormatAtRealFrame(benchmark::State& state, const char* file) {
  const Bytes frame = testing_dv::ReadSample(file);
  const dv::Format* format = dv::FrameFormatAt(frame);
  if (format == nullptr) state.SkipWithError("no frame");
  for (auto _ : state) benchmark::DoNotOptimize(dv::FrameFormatAt(frame));
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(format ? format->frame_size() : 0));
}
BENCHMARK_CAPTURE(BM_FrameFormatAtRealFrame, dv25_625, "pal.dv");
BENCHMARK_CAPTURE(BM_FrameFormatAtRealFrame, dvcpro50_525, "dvcpro50_525.dv");
BENCHMARK_CAPTURE(BM_FrameFormatAtRealFrame, dvcprohd_1080i50, "dvcprohd_1080i50.dv");

void BM_ReadFormatFrameInfo(benchmark::State& state, const char* file) {
  const Bytes frame = testing_dv::ReadSample(file);
  const dv::Format* format = dv::FrameFormatAt(frame);
  if (format == nullptr) state.SkipWithError("no frame");
  dv::FormatFrameInfo info;
  for (auto _ : state) {
    dv::ReadFrameInfo(frame, *format, info);
    benchmark::DoNotOptimize(info);
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(format ? format->frame_size() : 0));
}
BENCHMARK_CAPTURE(BM_ReadFormatFrameInfo, dv25_625, "pal.dv");
BENCHMARK_CAPTURE(BM_ReadFormatFrameInfo, dvcpro50_525, "dvcpro50_525.dv");
BENCHMARK_CAPTURE(BM_ReadFormatFrameInfo, dvcprohd_1080i50, "dvcprohd_1080i50.dv");

}  // namespace
