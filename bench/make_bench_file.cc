// Makes a large benchmark input: the frames of a committed sample repeated, with damage, raw
// or with container-like data between frames (hit: each damaged frame also with a block ID
// misread, so that it passes no frame test and is read as a frame laid out); pseudo-random bytes
// from a fixed seed; or data crafted to pass a frame's first blocks at many offsets, which holds no
// frame:
//   near  one offset in six passes blocks 0 and 1 and fails at block 2
//   deep  26 interleaved frames in every 143920 bytes, each wrong only in its last block, and
//         each starting in an 80-byte row of its own
// The tape-a and tape-b kinds are two captures of one tape for the merge: the timecode counts
// on from 00:00:00:00, and each damages other blocks of the same frames. The frozen-a/-b and
// still-a/-b kinds are the same with one timecode, 00:00:00:00, on every frame: frozen over the
// sample's frames in turn (each picture recurs every few frames), still over its first frame
// alone. The untimed-a/-b kinds carry no timecode, each frame a picture of its own (its number
// written into its video blocks, as a camera's noise changes every picture), the second without
// one frame in a thousand (n % 1000 == 500), so that the merge aligns them by pictures alone.
// One frame in a hundred is damaged (n % 100 == 7), or one in EVERY.
//   quorvel_make_bench_file dv|hit|gapped|random|near|deep|tape-X|frozen-X|still-X|untimed-X
//   SAMPLE.dv
//                           MEGABYTES OUT [EVERY]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include "dv/dif_layout.h"
#include "tests/frame_builder.h"

namespace {

// Calls `f` with the offset of each timecode pack's header in the frame's subcode.
template <typename F>
void ForEachTimecodePack(const std::vector<char>& frame, F f) {
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int c = 0; c < dv::kSubcodeBlocksPerSequence; ++c) {
      for (int j = 0; j < dv::kSyncBlocksPerSubcodeBlock; ++j) {
        const std::size_t at =
            (s * dv::kBlocksPerSequence + dv::kFirstSubcodeBlock + c) * dv::kBlockSize +
            dv::kFirstSlotOffset + j * dv::kSlotSize + dv::kSlotPackOffset;
        if (static_cast<std::uint8_t>(frame[at]) == dv::kTimecodePack) f(at);
      }
    }
  }
}

// Writes timecode `n` frames after 00:00:00:00 into every timecode pack of the frame's subcode.
void RestampTimecode(std::vector<char>& frame, std::uint64_t n) {
  const auto bcd = [](std::uint64_t v) { return static_cast<char>(v / 10 << 4 | v % 10); };
  const char pack[] = {bcd(n % 25), bcd(n / 25 % 60), bcd(n / 1500 % 60), bcd(n / 90000 % 24)};
  ForEachTimecodePack(frame, [&](std::size_t at) {
    for (int k = 0; k < 4; ++k) frame[at + 1 + k] = pack[k];
  });
}

// The frame without timecode (its timecode packs made no-info packs), its picture its own:
// `n` in four bytes of every video block.
void MakeUntimed(std::vector<char>& frame, std::uint64_t n) {
  ForEachTimecodePack(frame, [&](std::size_t at) { frame[at] = '\xFF'; });
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int b = dv::kFirstAudioVideoBlock; b < dv::kBlocksPerSequence; ++b) {
      if ((b - dv::kFirstAudioVideoBlock) % dv::kAudioVideoRun == 0) continue;  // audio
      const std::size_t at = (s * dv::kBlocksPerSequence + b) * dv::kBlockSize + 4;
      for (int k = 0; k < 4; ++k) frame[at + k] = static_cast<char>(n >> (8 * k));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5 && argc != 6) {
    std::fprintf(
        stderr,
        "usage: %s dv|hit|gapped|random|near|deep|tape-X|frozen-X|still-X|untimed-X SAMPLE.dv "
        "MEGABYTES "
        "OUT [EVERY] (X: a or b)\n",
        argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::uint64_t size = std::strtoull(argv[3], nullptr, 10) << 20;
  const std::uint64_t every = argc == 6 ? std::max(1ull, std::strtoull(argv[5], nullptr, 10)) : 100;
  std::ofstream out(argv[4], std::ios::binary);
  if (!out) {
    std::perror(argv[4]);
    return 1;
  }
  std::mt19937_64 random(42);
  std::vector<char> chunk;
  if (kind == "random") {
    chunk.resize(1 << 20);
    for (std::uint64_t done = 0; done < size; done += chunk.size()) {
      for (auto& c : chunk) c = static_cast<char>(random());
      out.write(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    }
    return out ? 0 : 1;
  }
  if (kind == "near" || kind == "deep") {
    const int depth = kind == "near" ? 2 : dv::kBlocksPerFrame - 1;
    // The pattern repeats every `depth` rows; about a mebibyte of whole repeats at a time.
    const std::size_t period = depth * dv::kBlockSize;
    const testing_dv::Bytes pattern = testing_dv::NearFrames(
        ((std::size_t{1} << 20) + period - 1) / period * period, depth, kind == "deep");
    for (std::uint64_t done = 0; done < size; done += pattern.size()) {
      out.write(reinterpret_cast<const char*>(pattern.data()),
                static_cast<std::streamsize>(pattern.size()));
    }
    return out ? 0 : 1;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<char> sample(std::istreambuf_iterator<char>(in), {});
  const std::size_t frames_in_sample = sample.size() / dv::kFrameSize;
  if (frames_in_sample == 0) return 1;
  // About the audio and index data an AVI puts between frames.
  std::vector<char> gap(kind == "gapped" ? 7696 : 0);
  for (auto& c : gap) c = static_cast<char>(random() | 1);
  std::uint64_t written = 0;
  const bool tape = kind.starts_with("tape");
  const bool frozen = kind.starts_with("frozen");
  const bool still = kind.starts_with("still");
  const bool untimed = kind.starts_with("untimed");
  const bool second = kind.ends_with("-b");
  for (std::uint64_t n = 0; written < size; ++n) {
    if (untimed && second && n % 1000 == 500) continue;
    const std::size_t picture = still ? 0 : n % frames_in_sample;
    std::vector<char> frame(sample.begin() + picture * dv::kFrameSize,
                            sample.begin() + (picture + 1) * dv::kFrameSize);
    if (n % every == 7 % every) {  // damaged: STA 1 in a few video blocks
      for (std::size_t block = second ? 8 : 7; block < 150; block += 40)
        frame[block * dv::kBlockSize + 3] |= 0x10;
      // A video block's ID0 read as an audio block's.
      if (kind == "hit") frame[20 * dv::kBlockSize] = 0x7F;
    }
    if (tape || frozen || still) RestampTimecode(frame, tape ? n : 0);
    if (untimed) MakeUntimed(frame, n);
    out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    out.write(gap.data(), static_cast<std::streamsize>(gap.size()));
    written += frame.size() + gap.size();
  }
  return out ? 0 : 1;
}
