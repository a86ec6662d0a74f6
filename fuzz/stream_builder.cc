// The stream program's interpreter and the samples it draws on.
#include "fuzz/stream_builder.h"

#include <sanitizer/asan_interface.h>  // no-ops without the address sanitizer

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "dv/dif_layout.h"

namespace fuzz {
namespace {

// Keeps one process-wide sample list and runs the input as a small program over a single growing
// byte stream. LoadSamples has to fill the list before BuildStream runs, since the slice operation
// takes an index modulo the list's size. Appending operations first lengthen the stream up to its
// limit, then fill the bytes just added; the others overwrite in place. Fence stands apart from
// this and holds a copy of a finished stream against poisoned memory.
std::vector<Stream>& Samples() {
  static std::vector<Stream> samples;
  return samples;
}

// The ID bytes of block `b` (0 ... 1799) of a frame, with `noise` in the unexamined bits.
void PutId(int b, std::uint8_t noise, std::uint8_t* block) {
  // The remainder picks the block's place in the layout and the quotient its sequence number: with
  // 150 blocks to a sequence, block 1799 is place 149 of sequence 11, so byte 1 is 0xB0 plus
  // noise.
  const dv::BlockId id = dv::ExpectedBlock(b % dv::kBlocksPerSequence);
  block[0] = static_cast<std::uint8_t>(static_cast<int>(id.section) << 5 | (noise & 0x1F));
  block[1] = static_cast<std::uint8_t>(b / dv::kBlocksPerSequence << 4 | (noise & 0x0F));
  block[2] = id.number;
}

// The layout's IDs in every block, all other bytes 0xFF except a zero STA.
void PutFrame(std::uint8_t noise, std::uint8_t* frame) {
  std::fill_n(frame, dv::kFrameSize, 0xFF);
  for (int b = 0; b < dv::kBlocksPerFrame; ++b) {
    std::uint8_t* block = frame + b * dv::kBlockSize;
    PutId(b, noise, block);
    if (dv::ExpectedBlock(b % dv::kBlocksPerSequence).section == dv::Section::kVideo) {
      // STA is the high nibble; left at 0xFF it would mark the block as damaged.
      block[3] = 0x0F;
    }
  }
}

class Reader {
 public:
  explicit Reader(std::span<const std::uint8_t> in) : in_(in) {}
  // The subtraction cannot wrap as long as a successful Has precedes every Take, which checks
  // nothing itself.
  bool Has(std::size_t n) const { return in_.size() - at_ >= n; }
  std::size_t Take(std::size_t n) {
    std::size_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v |= std::size_t{in_[at_++]} << (8 * i);
    return v;
  }

 private:
  std::span<const std::uint8_t> in_;
  std::size_t at_ = 0;
};

}  // namespace

void LoadSamples(const std::string& data_dir) {
  // Operation 0 selects by position, so reordering this list changes what existing inputs build.
  for (const char* name : {"pal.dv", "pal.avi", "pal.mov", "ntsc.dv"}) {
    std::ifstream in(data_dir + "/" + name, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "missing sample %s/%s\n", data_dir.c_str(), name);
      std::abort();
    }
    in.seekg(0, std::ios::end);
    Stream& sample = Samples().emplace_back(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(sample.data()), static_cast<std::streamsize>(sample.size()));
  }
}

// Rounded up to a multiple of 8, the address sanitizer's granule, so the poison starts exactly at
// end_: capacity 13 gives 16.
Fence::Fence(std::size_t capacity) : end_((capacity + 7) / 8 * 8) {
  constexpr std::size_t kRedZone = 64;
  memory_.resize(end_ + kRedZone);
  ASAN_POISON_MEMORY_REGION(memory_.data() + end_, kRedZone);
}

std::span<const std::uint8_t> Fence::Hold(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > end_) std::abort();
  // Right-aligned against the poison: with end_ 16, five bytes occupy 11 to 15. The next Hold
  // overwrites them.
  std::uint8_t* const at = memory_.data() + (end_ - bytes.size());
  std::copy(bytes.begin(), bytes.end(), at);
  return {at, bytes.size()};
}

void BuildStream(std::span<const std::uint8_t> input, std::size_t max_size, Stream& out) {
  out.clear();
  if (input.empty()) return;
  if (input[0] % 2 == 0) {
    const auto rest = input.subspan(1, std::min(input.size() - 1, max_size));
    out.assign(rest.begin(), rest.end());
    return;
  }
  Reader r(input.subspan(1));
  // Room for up to `n` more bytes at the end of `out`; returns how many there are.
  const auto grow = [&](std::size_t n) {
    // With a limit of 3670016, 25 frames fill 3600000 bytes and a 26th is cut to 70016. The resize
    // may move the buffer, so callers take iterators only afterwards.
    n = std::min(n, max_size - out.size());
    out.resize(out.size() + n);
    return n;
  };
  while (r.Has(1) && out.size() < max_size) {
    switch (r.Take(1) % 6) {
      case 0: {
        if (!r.Has(7)) return;
        const Stream& sample = Samples()[r.Take(1) % Samples().size()];
        const std::size_t offset = std::min(r.Take(3), sample.size());
        const std::size_t length = grow(std::min(r.Take(3), sample.size() - offset));
        std::copy_n(sample.begin() + static_cast<std::ptrdiff_t>(offset), length,
                    out.end() - static_cast<std::ptrdiff_t>(length));
        break;
      }
      case 1: {
        if (!r.Has(1)) return;
        // Only the noise bits PutFrame keeps matter; the frame is made again only when they change.
        static Stream frame(dv::kFrameSize);
        // No noise value is -1, so the first use builds the frame.
        static int made_with = -1;
        const int noise = static_cast<int>(r.Take(1) & 0x1F);
        if (noise != made_with) PutFrame(static_cast<std::uint8_t>(noise), frame.data());
        made_with = noise;
        const std::size_t length = grow(dv::kFrameSize);
        std::copy_n(frame.begin(), length, out.end() - static_cast<std::ptrdiff_t>(length));
        break;
      }
      case 2: {
        if (!r.Has(3)) return;
        const std::size_t length = grow(r.Take(2));
        std::uint32_t state = static_cast<std::uint32_t>(r.Take(1));
        const bool zeros = state % 2 == 0;
        for (auto it = out.end() - static_cast<std::ptrdiff_t>(length); it != out.end(); ++it) {
          // The top byte is used because the low bits of such a generator repeat after short
          // periods.
          state = state * 1664525u + 1013904223u;
          *it = zeros ? 0 : static_cast<std::uint8_t>(state >> 24);
        }
        break;
      }
      case 3: {
        if (!r.Has(4)) return;
        const std::size_t offset = r.Take(3);
        const auto value = static_cast<std::uint8_t>(r.Take(1));
        if (!out.empty()) out[offset % out.size()] = value;
        break;
      }
      case 4: {
        if (!r.Has(1)) return;
        // Taken before the size check, so a skipped operation still consumes its argument.
        const std::size_t count = r.Take(1) % 16;
        if (out.size() < dv::kFrameSize) break;
        for (std::size_t i = 0; i < count && out.size() < max_size; ++i) {
          // An index, since growing can invalidate iterators.
          const std::size_t from = out.size() - dv::kFrameSize;
          const std::size_t length = grow(dv::kFrameSize);
          std::copy_n(out.begin() + static_cast<std::ptrdiff_t>(from), length,
                      out.end() - static_cast<std::ptrdiff_t>(length));
        }
        break;
      }
      case 5: {
        if (!r.Has(5)) return;
        const std::size_t offset = r.Take(3);
        const std::size_t blocks = r.Take(2) % (dv::kBlocksPerFrame + 1);
        if (out.empty()) break;
        // PutId writes three bytes, so a block whose ID would cross the end stops the loop; the
        // stream never grows here.
        for (std::size_t b = 0, at = offset % out.size(); b < blocks && at + 3 <= out.size();
             ++b, at += dv::kBlockSize) {
          PutId(static_cast<int>(b), 0, out.data() + at);
        }
        break;
      }
    }
  }
}

}  // namespace fuzz
