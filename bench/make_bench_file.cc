// Makes a large benchmark input: the frames of a committed sample repeated, with damage, raw
// or with container-like data between frames; or pseudo-random bytes from a fixed seed.
//   quorvel_make_bench_file dv|gapped|random SAMPLE.dv MEGABYTES OUT
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string_view>
#include <vector>

#include "dv/dif_layout.h"

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s dv|gapped|random SAMPLE.dv MEGABYTES OUT\n", argv[0]);
    return 2;
  }
  const std::string_view kind = argv[1];
  const std::uint64_t size = std::strtoull(argv[3], nullptr, 10) << 20;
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
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<char> sample(std::istreambuf_iterator<char>(in), {});
  const std::size_t frames_in_sample = sample.size() / dv::kFrameSize;
  if (frames_in_sample == 0) return 1;
  // About the audio and index data an AVI puts between frames.
  std::vector<char> gap(kind == "gapped" ? 7696 : 0);
  for (auto& c : gap) c = static_cast<char>(random() | 1);
  std::uint64_t written = 0;
  for (std::uint64_t n = 0; written < size; ++n) {
    std::vector<char> frame(sample.begin() + (n % frames_in_sample) * dv::kFrameSize,
                            sample.begin() + (n % frames_in_sample + 1) * dv::kFrameSize);
    if (n % 100 == 7) {  // one frame in a hundred damaged: STA 1 in a few video blocks
      for (std::size_t block = 7; block < 150; block += 40)
        frame[block * dv::kBlockSize + 3] |= 0x10;
    }
    out.write(frame.data(), static_cast<std::streamsize>(frame.size()));
    out.write(gap.data(), static_cast<std::streamsize>(gap.size()));
    written += frame.size() + gap.size();
  }
  return out ? 0 : 1;
}
