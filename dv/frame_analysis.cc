// Frame recognition, video error counting and subcode timecode reading over a byte view.
#include "dv/frame_analysis.h"

#include <algorithm>
#include <cstring>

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
  const std::uint8_t* const dbn = data.data() + 2;  // byte 2 of the block at each offset
  for (std::size_t o = 0; o <= limit; ++o) {
    const void* zero = std::memchr(dbn + o, 0, limit - o + 1);
    if (zero == nullptr) break;
    o = static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - dbn);
    if (IsFrameStart(data.subspan(o))) return o;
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
