// Frame recognition, video error counting and subcode timecode reading over a byte view.
#include "dv/frame_analysis.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "dv/block_word.h"

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#include <immintrin.h>
#endif

namespace dv {
namespace {

using block_word::kIdMask;
using block_word::kStaBits;
using block_word::WordAt;

// What each block of a frame must carry in its first word, in the bits of kIdMask.
constexpr auto kFrameWords = [] {
  std::array<std::uint32_t, kBlocksPerFrame> words{};
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    for (int b = 0; b < kBlocksPerSequence; ++b) {
      words[s * kBlocksPerSequence + b] = block_word::ExpectedWord(s, b);
    }
  }
  return words;
}();

void AppendNumber(TimecodeText& text, unsigned value) {
  if (value >= 10) text.Append(static_cast<char>('0' + value / 10));
  text.Append(static_cast<char>('0' + value % 10));
}

// Each digit written as the number its bits hold, so a units nibble of 10 ... 15 shows.
void AppendDigits(TimecodeText& text, BcdDigits digits) {
  AppendNumber(text, digits.tens);
  AppendNumber(text, digits.units);
}

// Whether block `b` of the frame at `frame` carries the layout's ID fields; gives its word.
inline bool BlockMatches(const std::uint8_t* frame, int b, std::uint32_t& word) {
  word = WordAt(frame + b * kBlockSize);
  return ((word ^ kFrameWords[b]) & kIdMask) == 0;
}

// The full test of the 1800 blocks at `frame` (144000 bytes there), which also tells whether
// a video block has a non-zero STA: what CountVideoErrors would answer, without a second pass
// over the blocks. It stops at the first block that fails: crafted data can pass the first
// blocks at one offset in six, and a test that went on would cost many blocks at each. The
// loops follow the layout, so that only video blocks add their STA, with no mask per block.
QUORVEL_SCALAR_LOOPS bool CheckFrame(const std::uint8_t* frame, bool& damaged) {
  std::uint32_t video = 0;  // the video blocks' words ORed: their STA bits tell damage
  std::uint32_t word = 0;
  int b = 0;
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    for (const int head_end = b + kFirstAudioVideoBlock; b < head_end; ++b) {
      if (!BlockMatches(frame, b, word)) return false;
    }
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      if (!BlockMatches(frame, b++, word)) return false;  // the audio block
      for (const int run_end = b + kVideoBlocksPerRun; b < run_end; ++b) {
        if (!BlockMatches(frame, b, word)) return false;
        video |= word;
      }
    }
  }
  damaged = (video & kStaBits) != 0;
  return true;
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define QUORVEL_X86_SCAN 1

// The pre-filter scans W offsets at a time: first for offsets where blocks 0 and 1 both have
// DBN 0 (on foreign data one offset in 65536), then for the other four ID fields of the two
// blocks. All-zero stretches pass the first test and fail the second at block 1's SCT. Where
// two or more offsets are left, the blocks after them are tested at those offsets at once. The
// offsets left get the full test, in ascending order, so the first frame start is found.
// A scan that finds none advances `o` past the offsets it has tried and leaves the rest to the
// caller.

#define QUORVEL_SIMD(isa) __attribute__((target(isa), always_inline)) inline
QUORVEL_SIMD("sse2") __m128i Load16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
QUORVEL_SIMD("sse2") __m128i FieldIs16(const std::uint8_t* p, int mask, int value) {
  return _mm_cmpeq_epi8(_mm_and_si128(Load16(p), _mm_set1_epi8(static_cast<char>(mask))),
                        _mm_set1_epi8(static_cast<char>(value)));
}
QUORVEL_SIMD("avx2") __m256i Load32(const std::uint8_t* p) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
QUORVEL_SIMD("avx2") __m256i FieldIs32(const std::uint8_t* p, int mask, int value) {
  return _mm256_cmpeq_epi8(_mm256_and_si256(Load32(p), _mm256_set1_epi8(static_cast<char>(mask))),
                           _mm256_set1_epi8(static_cast<char>(value)));
}
#undef QUORVEL_SIMD

// The first two blocks of a frame, as the pre-filter tests them at many offsets at once: the
// header block and the first subcode block of sequence 0, each with block number 0.
constexpr std::uint8_t kHeaderBits = SectionBits(Section::kHeader);
constexpr std::uint8_t kSubcodeBits = SectionBits(Section::kSubcode);
constexpr std::uint8_t kSequence0Bits = SequenceBits(0);

// The same expectations as the three ID bytes of each block, for the pre-filter's tests of one
// block at many offsets at once.
constexpr auto kFrameIds = [] {
  std::array<std::array<std::uint8_t, 3>, kBlocksPerFrame> ids{};
  for (int b = 0; b < kBlocksPerFrame; ++b) {
    const auto bytes = std::bit_cast<std::array<std::uint8_t, 4>>(kFrameWords[b]);
    ids[b] = {bytes[kSectionByte], bytes[kSequenceByte], bytes[kBlockNumberByte]};
  }
  return ids;
}();

// Where two or more offsets of a vector passed blocks 0 and 1, the next blocks are tested at
// all of them at once while two or more remain: crafted data can pass the first two blocks at
// one offset in six, and the full test of each in turn would cost several times the scan.
__attribute__((target("sse2"))) unsigned NarrowSse2(const std::uint8_t* b0, unsigned mask) {
  for (int b = 2; b < kBlocksPerFrame && (mask & (mask - 1)) != 0; ++b) {
    const std::uint8_t* const block = b0 + b * kBlockSize;
    const auto& id = kFrameIds[b];
    const __m128i ok =
        _mm_and_si128(_mm_and_si128(FieldIs16(block + kSectionByte, kSectionMask, id[0]),
                                    FieldIs16(block + kSequenceByte, kSequenceMask, id[1])),
                      FieldIs16(block + kBlockNumberByte, kBlockNumberMask, id[2]));
    mask &= static_cast<unsigned>(_mm_movemask_epi8(ok));
  }
  return mask;
}

__attribute__((target("avx2"))) unsigned NarrowAvx2(const std::uint8_t* b0, unsigned mask) {
  for (int b = 2; b < kBlocksPerFrame && (mask & (mask - 1)) != 0; ++b) {
    const std::uint8_t* const block = b0 + b * kBlockSize;
    const auto& id = kFrameIds[b];
    const __m256i ok =
        _mm256_and_si256(_mm256_and_si256(FieldIs32(block + kSectionByte, kSectionMask, id[0]),
                                          FieldIs32(block + kSequenceByte, kSequenceMask, id[1])),
                         FieldIs32(block + kBlockNumberByte, kBlockNumberMask, id[2]));
    mask &= static_cast<unsigned>(_mm256_movemask_epi8(ok));
  }
  return mask;
}

// Offsets o + i (bit i of `mask`) that passed the pre-filter get the full test in order.
std::size_t FirstFrameStart(Bytes data, std::size_t o, unsigned mask, bool& damaged) {
  for (; mask != 0; mask &= mask - 1) {
    const std::size_t at = o + static_cast<std::size_t>(__builtin_ctz(mask));
    if (CheckFrame(data.data() + at, damaged)) return at;
  }
  return kNoFrame;
}

__attribute__((target("sse2"))) std::size_t ScanSse2(Bytes data, std::size_t limit, std::size_t& o,
                                                     bool& damaged) {
  const std::uint8_t* const p = data.data();
  std::size_t at = o;  // kept in a register, not stored through `o` at every step
  for (; at + 15 <= limit; at += 16) {
    const std::uint8_t* const b0 = p + at;
    const std::uint8_t* const b1 = b0 + kBlockSize;
    const __m128i dbn = _mm_or_si128(Load16(b0 + kBlockNumberByte), Load16(b1 + kBlockNumberByte));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(dbn, _mm_setzero_si128())));
    if (mask == 0) continue;
    const __m128i ok =
        _mm_and_si128(_mm_and_si128(FieldIs16(b0 + kSectionByte, kSectionMask, kHeaderBits),
                                    FieldIs16(b0 + kSequenceByte, kSequenceMask, kSequence0Bits)),
                      _mm_and_si128(FieldIs16(b1 + kSectionByte, kSectionMask, kSubcodeBits),
                                    FieldIs16(b1 + kSequenceByte, kSequenceMask, kSequence0Bits)));
    mask = NarrowSse2(b0, mask & static_cast<unsigned>(_mm_movemask_epi8(ok)));
    const std::size_t found = FirstFrameStart(data, at, mask, damaged);
    if (found != kNoFrame) return found;
  }
  o = at;
  return kNoFrame;
}

__attribute__((target("avx2"))) std::size_t ScanAvx2(Bytes data, std::size_t limit, std::size_t& o,
                                                     bool& damaged) {
  const std::uint8_t* const p = data.data();
  std::size_t at = o;  // kept in a register, not stored through `o` at every step
  for (; at + 31 <= limit; at += 32) {
    const std::uint8_t* const b0 = p + at;
    const std::uint8_t* const b1 = b0 + kBlockSize;
    const __m256i dbn =
        _mm256_or_si256(Load32(b0 + kBlockNumberByte), Load32(b1 + kBlockNumberByte));
    auto mask =
        static_cast<unsigned>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(dbn, _mm256_setzero_si256())));
    if (mask == 0) continue;
    const __m256i ok = _mm256_and_si256(
        _mm256_and_si256(FieldIs32(b0 + kSectionByte, kSectionMask, kHeaderBits),
                         FieldIs32(b0 + kSequenceByte, kSequenceMask, kSequence0Bits)),
        _mm256_and_si256(FieldIs32(b1 + kSectionByte, kSectionMask, kSubcodeBits),
                         FieldIs32(b1 + kSequenceByte, kSequenceMask, kSequence0Bits)));
    mask = NarrowAvx2(b0, mask & static_cast<unsigned>(_mm256_movemask_epi8(ok)));
    const std::size_t found = FirstFrameStart(data, at, mask, damaged);
    if (found != kNoFrame) return found;
  }
  o = at;
  return kNoFrame;
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

}  // namespace

bool IsFrameStart(Bytes data) {
  bool damaged = false;
  return data.size() >= kFrameSize && CheckFrame(data.data(), damaged);
}

namespace detail {

bool ScanAvailable(Scan scan) {
#ifdef QUORVEL_X86_SCAN
  return scan != Scan::kAvx2 || HasAvx2();
#else
  return scan == Scan::kScalar;
#endif
}

std::size_t FindFrameStartUsing(Scan scan, Bytes data, std::size_t last_offset, bool& damaged) {
  if (data.size() < kFrameSize) return kNoFrame;
  const std::size_t limit = std::min(last_offset, data.size() - kFrameSize);
  std::size_t o = 0;
#ifdef QUORVEL_X86_SCAN
  if (scan != Scan::kScalar) {
    const std::size_t found =
        scan == Scan::kAvx2 ? ScanAvx2(data, limit, o, damaged) : ScanSse2(data, limit, o, damaged);
    if (found != kNoFrame) return found;
  }
#endif
  for (; o <= limit; ++o) {
    if (CheckFrame(data.data() + o, damaged)) return o;
  }
  return kNoFrame;
}

std::size_t FindFrameStartUsing(Scan scan, Bytes data, std::size_t last_offset) {
  bool damaged = false;
  return FindFrameStartUsing(scan, data, last_offset, damaged);
}

}  // namespace detail

std::size_t FindFrameStart(Bytes data, std::size_t last_offset, bool& damaged) {
  using detail::Scan;
  static const Scan best = detail::ScanAvailable(Scan::kAvx2)   ? Scan::kAvx2
                           : detail::ScanAvailable(Scan::kSse2) ? Scan::kSse2
                                                                : Scan::kScalar;
  return detail::FindFrameStartUsing(best, data, last_offset, damaged);
}

std::size_t FindFrameStart(Bytes data, std::size_t last_offset) {
  bool damaged = false;
  return FindFrameStart(data, last_offset, damaged);
}

bool CountVideoErrors(Bytes frame, VideoErrorCount& count) {
  count = VideoErrorCount{};
  const std::size_t blocks = std::min(frame.size(), kFrameSize) / kBlockSize;
  const std::uint8_t* block = frame.data();
  for (std::size_t i = 0; i < blocks; ++i, block += kBlockSize) {
    if (SectionOf(block) != Section::kVideo) continue;
    ++count.sta[StaOf(block)];
  }
  for (const std::uint32_t n : count.sta) count.video_blocks += n;
  count.damaged_blocks = count.video_blocks - count.sta[0];
  return count.damaged_blocks > 0;
}

const std::uint8_t* FindTimecodePack(Bytes frame) {
  const std::size_t blocks = std::min(frame.size(), kFrameSize) / kBlockSize;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t block_start = i * kBlockSize;
    if (SectionOf(frame.data() + block_start) != Section::kSubcode) {
      continue;
    }
    for (int j = 0; j < kSubcodeSlots; ++j) {
      const std::size_t slot_start = block_start + kFirstSlotOffset + j * kSlotSize;
      if (slot_start + kSlotSize > frame.size()) break;
      const std::uint8_t* slot = frame.data() + slot_start;
      const std::uint8_t* pack = slot + kSlotPackOffset;
      if (SlotFrFlag(slot) && SlotSyncBlockNumber(slot) == j && pack[0] == kTimecodePack) {
        return pack;
      }
    }
  }
  return nullptr;
}

bool ReadDVTimecode(Bytes frame, TimecodeText& text) {
  const std::uint8_t* pack = FindTimecodePack(frame);
  if (pack == nullptr) return false;
  TimecodeText rendered;
  AppendDigits(rendered, PackHours(pack));
  rendered.Append(':');
  AppendDigits(rendered, PackMinutes(pack));
  rendered.Append(':');
  AppendDigits(rendered, PackSeconds(pack));
  rendered.Append(':');
  AppendDigits(rendered, PackFrames(pack));
  text = rendered;
  return true;
}

}  // namespace dv
