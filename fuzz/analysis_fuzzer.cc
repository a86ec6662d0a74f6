// Fuzz target for the frame analysis: IsFrameStart, CountVideoErrors and ReadDVTimecode at
// every offset of arbitrary data, and FindFrameStart, with each pre-filter the processor
// offers, from every offset against trying IsFrameStart offset by offset; the detailed
// analysis's readers on every frame the 625/50 frame test takes, as the frame of one channel it
// is read as; the recogniser of every format at the same offsets, and the readers on each frame
// it finds.
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>

#include "dv/damaged_frame.h"
#include "dv/format.h"
#include "dv/format_info.h"
#include "dv/frame_analysis.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/stream_builder.h"

namespace {

using dv::kBlockSize;
using dv::kFrameSize;
using dv::detail::Scan;

// Room for a frame start on each lane of the 16- and 32-wide candidate pre-filters, in their
// second group, and on the scalar offsets after the groups, while a run stays fast enough for
// millions of inputs.
constexpr std::size_t kMaxStream = kFrameSize + 72;
// Spans this short are cheap: all three functions run at every such offset at the end, so
// at every offset of an input taken as it is (run.sh keeps those this short).
constexpr std::size_t kCheapSpan = 600;

void CheckCount(dv::Bytes data) {
  dv::VideoErrorCount count;
  count.video_blocks = 7;  // left over from an earlier frame: must not leak into this one
  count.sta[3] = 9;
  const bool damaged = dv::CountVideoErrors(data, count);
  const std::uint64_t sum = std::accumulate(count.sta.begin(), count.sta.end(), std::uint64_t{0});
  FUZZ_REQUIRE(sum == count.video_blocks);
  FUZZ_REQUIRE(count.damaged_blocks == count.video_blocks - count.sta[0]);
  FUZZ_REQUIRE(damaged == (count.damaged_blocks > 0));
  FUZZ_REQUIRE(count.video_blocks <= std::min(data.size(), kFrameSize) / kBlockSize);
}

// A channel laid out at the start of `data`, rebuilt: every block at its place, the ones that
// were kept as they were, the lost ones counted damaged and in no STA count.
void CheckLaidOut(dv::Bytes data) {
  dv::LaidOutChannel channel;
  if (!dv::FindLaidOutChannel(data.first(std::min(data.size(), kFrameSize)), channel)) return;
  const int blocks = channel.sequences * dv::kBlocksPerSequence;
  FUZZ_REQUIRE(2 * channel.blocks_in_place >= blocks && channel.blocks_in_place <= blocks);
  static std::vector<std::uint8_t> rebuilt(kFrameSize);
  const std::size_t size = static_cast<std::size_t>(blocks) * kBlockSize;
  const std::uint32_t lost = dv::RebuildChannel(data, channel, std::span(rebuilt).first(size));
  const dv::Format& format =
      channel.system == dv::DvSystem::k625_50 ? dv::kDv25_625 : dv::kDv25_525;
  FUZZ_REQUIRE(lost <= static_cast<std::uint32_t>(format.video_blocks()));
  if (channel.system == dv::DvSystem::k625_50) FUZZ_REQUIRE(dv::IsFrameStart(rebuilt));
  dv::VideoErrorCount count;
  dv::CountVideoErrors(dv::Bytes(rebuilt).first(size), format, count);
  FUZZ_REQUIRE(count.video_blocks == static_cast<std::uint32_t>(format.video_blocks()));
  FUZZ_REQUIRE(count.sta[dv::kLostBlockSta] >= lost);
  dv::TakeLostBlocks(count, lost);
  const std::uint64_t sum = std::accumulate(count.sta.begin(), count.sta.end(), std::uint64_t{0});
  FUZZ_REQUIRE(sum + lost == count.video_blocks && count.lost_blocks == lost);
  FUZZ_REQUIRE(count.damaged_blocks >= lost);
}

// Four pieces of two or three digits joined by ":", or the text untouched.
void CheckTimecode(dv::Bytes data) {
  dv::TimecodeText text;
  text.Append('#');
  if (!dv::ReadDVTimecode(data, text)) {
    FUZZ_REQUIRE(text.view() == "#");
    return;
  }
  int pieces = 0;
  std::size_t piece = 0;
  for (const char c : text.view()) {
    if (c == ':') {
      FUZZ_REQUIRE(piece == 2 || piece == 3);
      ++pieces, piece = 0;
    } else {
      FUZZ_REQUIRE(c >= '0' && c <= '9');
      ++piece;
    }
  }
  FUZZ_REQUIRE(pieces == 3 && (piece == 2 || piece == 3));
}

// The detailed readers of a frame of `format` at the start of `frame`: the same in place and on
// the fenced copy `copy`, the per-sequence damage adding up to the frame's and none past its
// sequences, every number in its range. Returns what they read.
dv::FormatFrameInfo CheckInfo(dv::Bytes frame, dv::Bytes copy, const dv::Format& format) {
  dv::FormatFrameInfo a, b;
  dv::ReadFrameInfo(frame, format, a);
  dv::ReadFrameInfo(copy, format, b);
  FUZZ_REQUIRE(a == b && a.format == &format);
  FUZZ_REQUIRE(a.video.video_blocks == static_cast<std::uint32_t>(format.video_blocks()));
  FUZZ_REQUIRE(std::accumulate(a.damaged_video.begin(), a.damaged_video.end(), 0u) ==
               a.video.damaged_blocks);
  for (int s = 0; s < dv::kMaxSequencesPerFrame; ++s) {
    const bool in_frame = s < format.total_sequences();
    FUZZ_REQUIRE(a.damaged_video[s] <= (in_frame ? dv::kVideoBlocksPerSequence : 0u));
    FUZZ_REQUIRE(a.damaged_audio[s] <= (in_frame ? dv::kAudioBlocksPerSequence : 0u));
  }
  if (a.timecode) {
    const dv::Timecode& tc = a.timecode->value;
    FUZZ_REQUIRE(tc.hours < 24 && tc.minutes < 60 && tc.seconds < 60 &&
                 tc.frames < format.timecode_base && a.timecode->copies >= 1);
    FUZZ_REQUIRE(!a.timecode->drop_frame || format.system == dv::DvSystem::k525_60);
  }
  if (const auto& date = a.recorded.date) {
    FUZZ_REQUIRE(date->year >= 1969 && date->year <= 2068 && date->month >= 1 &&
                 date->month <= 12 && date->day >= 1 && date->day <= 31);
  }
  if (const auto& time = a.recorded.time) {
    FUZZ_REQUIRE(time->hours < 24 && time->minutes < 60 && time->seconds < 60);
  }
  return a;
}

// A recognised frame: exactly the layout's 1620 video blocks, and nothing read past its
// 144000 bytes (a fenced copy lets the address sanitizer see any such read).
void CheckFrame(dv::Bytes frame) {
  dv::VideoErrorCount in_place;
  const bool damaged = dv::CountVideoErrors(frame, in_place);
  FUZZ_REQUIRE(in_place.video_blocks == 1620);
  static fuzz::Fence fence(kFrameSize);
  const dv::Bytes copy = fence.Hold(frame.first(kFrameSize));
  FUZZ_REQUIRE(dv::IsFrameStart(copy));
  FUZZ_REQUIRE(!dv::IsFrameStart(copy.first(kFrameSize - 1)));
  dv::VideoErrorCount alone;
  FUZZ_REQUIRE(dv::CountVideoErrors(copy, alone) == damaged);
  FUZZ_REQUIRE(alone.sta == in_place.sta);
  dv::TimecodeText a, b;
  const bool has_a = dv::ReadDVTimecode(frame, a);
  const bool has_b = dv::ReadDVTimecode(copy, b);
  FUZZ_REQUIRE(has_a == has_b && a.view() == b.view());
  // The log reads such a frame as the one-channel format its header's APT names.
  const dv::Format& format = dv::OneChannelFormat(dv::DvSystem::k625_50, dv::AptOf(frame.data()));
  FUZZ_REQUIRE(CheckInfo(frame, copy, format).video == in_place);
}

// A frame of any format at the start of `data`: the readers of its format read nothing past its
// frame_size() bytes (the fenced copy), give the same in place, and every number in its range.
// A 625/50 frame of 25 Mbit/s passes the 625/50 frame test.
void CheckFormatFrame(dv::Bytes data, const dv::Format& format) {
  FUZZ_REQUIRE(data.size() >= format.frame_size());
  static fuzz::Fence fence(kFrameSize);
  const dv::Bytes frame = data.first(format.frame_size());
  const dv::Bytes copy = fence.Hold(frame);
  FUZZ_REQUIRE(dv::FrameFormatAt(copy) == &format);
  FUZZ_REQUIRE(dv::FrameFormatAt(copy.first(copy.size() - 1)) == nullptr);
  CheckInfo(frame, copy, format);
  if (format.system == dv::DvSystem::k625_50 && format.channels == 1) {
    FUZZ_REQUIRE(dv::IsFrameStart(frame));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::LoadSamples(QUORVEL_TEST_DATA);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Stream stream;
  static fuzz::Fence fence(kMaxStream);
  fuzz::BuildStream({data, size}, kMaxStream, stream);
  const dv::Bytes bytes = fence.Hold(stream);
  const std::size_t n = bytes.size();

  // Every offset where a frame may start, and every offset near the end, where spans are
  // short and cheap. The offsets in between take the paths of those on either side. Counting
  // and timecode reading cost a frame's worth each over a long span, so they go over long
  // spans only at frame starts and at the first and last candidates.
  const std::size_t candidates = n >= kFrameSize ? n - kFrameSize + 1 : 0;
  std::vector<std::size_t> next_start(candidates + 1, dv::kNoFrame);  // first at or after
  for (std::size_t o = candidates; o-- > 0;) {
    next_start[o] = next_start[o + 1];
    if (dv::IsFrameStart(bytes.subspan(o))) {
      next_start[o] = o;
      CheckFrame(bytes.subspan(o));
    }
  }
  // The recogniser of every format wherever its smallest frame fits.
  for (std::size_t o = 0; o + dv::kMinFrameSize <= n; ++o) {
    if (const dv::Format* format = dv::FrameFormatAt(bytes.subspan(o))) {
      CheckFormatFrame(bytes.subspan(o), *format);
    }
  }
  for (const std::size_t o : {std::size_t{0}, std::max(candidates, std::size_t{1}) - 1}) {
    CheckCount(bytes.subspan(o));
    CheckTimecode(bytes.subspan(o));
    CheckLaidOut(bytes.subspan(o));
  }
  for (std::size_t o = std::max(candidates, n - std::min(n, kCheapSpan)); o <= n; ++o) {
    FUZZ_REQUIRE(!dv::IsFrameStart(bytes.subspan(o)));
    FUZZ_REQUIRE(dv::FrameFormatAt(bytes.subspan(o)) == nullptr || o + dv::kMinFrameSize <= n);
    FUZZ_REQUIRE(dv::FindFrameStart(bytes.subspan(o), dv::kNoFrame - 1) == dv::kNoFrame);
    CheckCount(bytes.subspan(o));
    CheckTimecode(bytes.subspan(o));
  }

  const std::size_t input_last = size >= 2 ? data[size - 1] : 0;
  for (std::size_t from = 0; from < candidates; ++from) {
    for (const std::size_t last : {std::size_t{0}, std::size_t{15}, std::size_t{16}, input_last,
                                   kFrameSize, dv::kNoFrame - 1}) {
      const std::size_t next = next_start[from];
      const std::size_t expected =
          next != dv::kNoFrame && next - from <= last ? next - from : dv::kNoFrame;
      bool damaged = false;
      FUZZ_REQUIRE(dv::FindFrameStart(bytes.subspan(from), last, damaged) == expected);
      if (expected != dv::kNoFrame) {
        dv::VideoErrorCount count;
        FUZZ_REQUIRE(damaged == dv::CountVideoErrors(bytes.subspan(from + expected), count));
      }
      for (const auto scan : {Scan::kScalar, Scan::kSse2, Scan::kAvx2}) {
        if (!dv::detail::ScanAvailable(scan)) continue;
        bool scan_damaged = false;
        FUZZ_REQUIRE(dv::detail::FindFrameStartUsing(scan, bytes.subspan(from), last,
                                                     scan_damaged) == expected);
        FUZZ_REQUIRE(expected == dv::kNoFrame || scan_damaged == damaged);
      }
    }
  }
  return 0;
}
