// Frame recognition, video error counting and subcode timecode reading over a byte view.
#include "dv/frame_analysis.h"

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dv {
namespace {

constexpr auto kLayout = [] {
  std::array<BlockId, kBlocksPerSequence> layout{};
  for (int b = 0; b < kBlocksPerSequence; ++b) layout[b] = ExpectedBlock(b);
  return layout;
}();

void AppendNumber(TimecodeText& text, unsigned value) {
  if (value >= 10) text.Append(static_cast<char>('0' + value / 10));
  text.Append(static_cast<char>('0' + value % 10));
}

// Tens in the bits above bit 3 (masked to `tens_mask`), units in bits 3-0.
void AppendBcdField(TimecodeText& text, std::uint8_t field, unsigned tens_mask) {
  AppendNumber(text, (field >> 4) & tens_mask);
  AppendNumber(text, field & 0x0F);
}

// Blocks 0 and 1 of a frame: the header block, then subcode block 0, both of sequence 0.
bool MayStartFrame(const std::uint8_t* p) {
  return SectionOf(p) == static_cast<std::uint8_t>(Section::kHeader) && SequenceOf(p) == 0 &&
         BlockNumberOf(p) == 0 &&
         SectionOf(p + kBlockSize) == static_cast<std::uint8_t>(Section::kSubcode) &&
         SequenceOf(p + kBlockSize) == 0 && BlockNumberOf(p + kBlockSize) == 0;
}

#ifdef __SSE2__
// Bit i set when MayStartFrame(p + i) may hold, for i = 0 ... 15. Reads p[0 ... 97].
int CandidateMask16(const std::uint8_t* p) {
  const auto load = [p](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  const auto field_is = [](__m128i bytes, int mask, int value) {
    return _mm_cmpeq_epi8(_mm_and_si128(bytes, _mm_set1_epi8(static_cast<char>(mask))),
                          _mm_set1_epi8(static_cast<char>(value)));
  };
  const int kSct = 0xE0, kDseq = 0xF0, kDbn = 0xFF;
  __m128i ok = field_is(load(0), kSct, 0x00);  // header
  ok = _mm_and_si128(ok, field_is(load(1), kDseq, 0x00));
  ok = _mm_and_si128(ok, field_is(load(2), kDbn, 0x00));
  ok = _mm_and_si128(ok, field_is(load(kBlockSize), kSct, 0x20));  // subcode
  ok = _mm_and_si128(ok, field_is(load(kBlockSize + 1), kDseq, 0x00));
  ok = _mm_and_si128(ok, field_is(load(kBlockSize + 2), kDbn, 0x00));
  return _mm_movemask_epi8(ok);
}
#endif

}  // namespace

bool IsFrameStart(Bytes data) {
  if (data.size() < kFrameSize) return false;
  const std::uint8_t* block = data.data();
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    for (const BlockId& expected : kLayout) {
      if (SequenceOf(block) != s ||
          SectionOf(block) != static_cast<std::uint8_t>(expected.section) ||
          BlockNumberOf(block) != expected.number) {
        return false;
      }
      block += kBlockSize;
    }
  }
  return true;
}

std::size_t FindFrameStart(Bytes data, std::size_t last_offset) {
  if (data.size() < kFrameSize) return kNoFrame;
  const std::size_t limit = std::min(last_offset, data.size() - kFrameSize);
  const std::uint8_t* const p = data.data();
  std::size_t o = 0;
#ifdef __SSE2__
  // Sixteen offsets at a time: those whose blocks 0 and 1 carry the IDs of a frame's header
  // and first subcode block. Foreign data, all-zero stretches included, fails here at every
  // offset; the few that pass get the full test, in ascending order.
  for (; o + 15 <= limit; o += 16) {
    auto mask = static_cast<unsigned>(CandidateMask16(p + o));
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = o + static_cast<std::size_t>(__builtin_ctz(mask));
      if (IsFrameStart(data.subspan(at))) return at;
    }
  }
#endif
  for (; o <= limit; ++o) {
    if (MayStartFrame(p + o) && IsFrameStart(data.subspan(o))) return o;
  }
  return kNoFrame;
}

bool CountVideoErrors(Bytes frame, VideoErrorCount& count) {
  count = VideoErrorCount{};
  const std::size_t blocks = std::min(frame.size(), kFrameSize) / kBlockSize;
  const std::uint8_t* block = frame.data();
  for (std::size_t i = 0; i < blocks; ++i, block += kBlockSize) {
    if (SectionOf(block) != static_cast<std::uint8_t>(Section::kVideo)) continue;
    ++count.sta[StaOf(block)];
  }
  for (const std::uint32_t n : count.sta) count.video_blocks += n;
  count.damaged_blocks = count.video_blocks - count.sta[0];
  return count.damaged_blocks > 0;
}

bool ReadDVTimecode(Bytes frame, TimecodeText& text) {
  const std::size_t blocks = std::min(frame.size(), kFrameSize) / kBlockSize;
  for (std::size_t i = 0; i < blocks; ++i) {
    const std::size_t block_start = i * kBlockSize;
    if (SectionOf(frame.data() + block_start) != static_cast<std::uint8_t>(Section::kSubcode)) {
      continue;
    }
    for (int j = 0; j < kSubcodeSlots; ++j) {
      const std::size_t slot_start = block_start + kFirstSlotOffset + j * kSlotSize;
      if (slot_start + kSlotSize > frame.size()) break;
      const std::uint8_t* slot = frame.data() + slot_start;
      const bool fr = (slot[0] & 0x80) != 0;
      if (!fr || (slot[1] & 0x0F) != j || slot[3] != kTimecodePack) continue;
      TimecodeText rendered;
      AppendBcdField(rendered, slot[7], 0x3);  // hours
      rendered.Append(':');
      AppendBcdField(rendered, slot[6], 0x7);  // minutes
      rendered.Append(':');
      AppendBcdField(rendered, slot[5], 0x7);  // seconds
      rendered.Append(':');
      AppendBcdField(rendered, slot[4], 0x3);  // frames
      text = rendered;
      return true;
    }
  }
  return false;
}

}  // namespace dv
