// Per-frame readers of the detailed analysis over a byte view of one frame.
#include "dv/frame_info.h"

#include <bit>
#include <chrono>
#include <cstring>

namespace dv {
namespace {

const std::uint8_t* BlockAt(Bytes frame, int sequence, int block) {
  return frame.data() + (sequence * kBlocksPerSequence + block) * kBlockSize;
}

const std::uint8_t* AudioBlockAt(Bytes frame, int sequence, int audio_block) {
  return BlockAt(frame, sequence, kFirstAudioVideoBlock + audio_block * kAudioVideoRun);
}

std::optional<RecDate> DateOf(const std::uint8_t* pack) {
  if (pack[0] != kRecDatePack) return std::nullopt;
  const BcdDigits year = PackYear(pack);
  const BcdDigits month = PackMonth(pack);
  const BcdDigits day = PackDay(pack);
  if (!year.IsBelow(100) || !month.IsBelow(13) || !day.IsBelow(32)) return std::nullopt;
  const RecDate date{year.Value() + (year.Value() >= 69 ? 1900 : 2000), month.Value(), day.Value()};
  const std::chrono::year_month_day calendar{std::chrono::year(static_cast<int>(date.year)),
                                             std::chrono::month(date.month),
                                             std::chrono::day(date.day)};
  if (!calendar.ok()) return std::nullopt;  // 31 April, 29 February of 2023, month 0
  return date;
}

std::optional<RecTime> TimeOf(const std::uint8_t* pack) {
  if (pack[0] != kRecTimePack) return std::nullopt;
  const BcdDigits hours = PackHours(pack);
  const BcdDigits minutes = PackMinutes(pack);
  const BcdDigits seconds = PackSeconds(pack);
  if (!hours.IsBelow(24) || !minutes.IsBelow(60) || !seconds.IsBelow(60)) return std::nullopt;
  return RecTime{hours.Value(), minutes.Value(), seconds.Value()};
}

// The first pack that `read` accepts: the VAUX packs before the subcode's. The VAUX packs come
// with the picture itself, in the video sector and under its error correction, written as the
// picture is; the subcode sector is apart from it, weaker protected, and a deck may write it
// anew (after-recording, timecode striping). Recorders that fill both fill them alike; the
// subcode is the fallback for those that fill only it.
template <typename Read>
auto FirstPack(Bytes frame, Read read) -> decltype(read(frame.data())) {
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    for (int v = 0; v < kVauxBlocksPerSequence; ++v) {
      const std::uint8_t* block = BlockAt(frame, s, kFirstVauxBlock + v);
      for (int k = 0; k < kPacksPerVauxBlock; ++k) {
        if (auto value = read(block + kFirstVauxPackOffset + k * kPackSize)) return value;
      }
    }
  }
  // The FR flag and the sync block numbers are not asked for: writers differ in both.
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    for (int c = 0; c < kSubcodeBlocksPerSequence; ++c) {
      const std::uint8_t* block = BlockAt(frame, s, kFirstSubcodeBlock + c);
      for (int j = 0; j < kSyncBlocksPerSubcodeBlock; ++j) {
        if (auto value = read(block + kFirstSlotOffset + j * kSlotSize + kSlotPackOffset)) {
          return value;
        }
      }
    }
  }
  return std::nullopt;
}

// The quantisation named by the first AAUX source pack of audio channel `channel`, when it is
// one this reader knows.
std::optional<std::uint8_t> ChannelQuantization(Bytes frame, int channel) {
  const int first = channel * kSequencesPerAudioChannel;
  for (int s = first; s < first + kSequencesPerAudioChannel; ++s) {
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      const std::uint8_t* pack = AudioBlockAt(frame, s, q) + kAauxPackOffset;
      if (pack[0] != kAudioSourcePack) continue;
      const std::uint8_t quantization = PackQuantization(pack);
      if (quantization == kQuantization16Bit || quantization == kQuantization12Bit) {
        return quantization;
      }
    }
  }
  return std::nullopt;
}

// Whether 72 bytes of samples hold an error code. No branch a sample: the compiler turns the
// 16-bit loop into a few vector compares.
bool HasError16Bit(const std::uint8_t* samples) {
  // The code's bytes (big-endian) as a sample loaded in this machine's order.
  constexpr std::uint16_t kLoaded =
      std::endian::native == std::endian::big
          ? kAudioError16Bit
          : static_cast<std::uint16_t>(kAudioError16Bit >> 8 | (kAudioError16Bit & 0xFF) << 8);
  std::array<std::uint16_t, kAudioDataSize / 2> loaded;
  std::memcpy(loaded.data(), samples, kAudioDataSize);
  std::uint16_t found = 0;  // as wide as a sample, so that the compares stay in their lanes
  for (const std::uint16_t sample : loaded) found |= sample == kLoaded ? 0xFFFF : 0;
  return found != 0;
}

// 12-bit: two samples in each three bytes.
bool HasError12Bit(const std::uint8_t* samples) {
  bool found = false;
  for (std::size_t i = 0; i < kAudioDataSize; i += 3) {
    found |= (samples[i] << 4 | samples[i + 2] >> 4) == kAudioError12Bit;
    found |= (samples[i + 1] << 4 | (samples[i + 2] & 0x0F)) == kAudioError12Bit;
  }
  return found;
}

// Counts the blocks of channel `channel` that `HasError` finds an error code in; a template,
// so that the test of a block's samples is inlined into the loop.
template <bool (*HasError)(const std::uint8_t*)>
bool CountChannelErrors(Bytes frame, int channel, SequenceCounts& blocks) {
  bool any = false;
  const int first = channel * kSequencesPerAudioChannel;
  for (int s = first; s < first + kSequencesPerAudioChannel; ++s) {
    std::uint32_t count = 0;
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      count += HasError(AudioBlockAt(frame, s, q) + kAudioDataOffset);
    }
    blocks[s] = count;
    any |= count != 0;
  }
  return any;
}

}  // namespace

bool ReadTimecode(Bytes frame, RecordedTimecode& timecode) {
  const std::uint8_t* pack = FindTimecodePack(frame);
  if (pack == nullptr) return false;
  const BcdDigits hours = PackHours(pack);
  const BcdDigits minutes = PackMinutes(pack);
  const BcdDigits seconds = PackSeconds(pack);
  const BcdDigits frames = PackFrames(pack);
  timecode.value = {hours.Value(), minutes.Value(), seconds.Value(), frames.Value()};
  timecode.valid = hours.IsBelow(24) && minutes.IsBelow(60) && seconds.IsBelow(60) &&
                   frames.IsBelow(kFramesPerSecond);
  return true;
}

bool ReadRecDateTime(Bytes frame, RecDateTime& recorded) {
  recorded = RecDateTime{};
  if (frame.size() < kFrameSize) return false;
  recorded.date = FirstPack(frame, DateOf);
  recorded.time = FirstPack(frame, TimeOf);
  return recorded.date || recorded.time;
}

bool CountDamagePerSequence(Bytes frame, SequenceCounts& damaged) {
  damaged = {};
  if (frame.size() < kFrameSize) return false;
  bool any = false;
  for (int s = 0; s < kSequencesPerFrame; ++s) {
    std::uint32_t count = 0;
    for (int b = 0; b < kBlocksPerSequence; ++b) {
      const std::uint8_t* block = BlockAt(frame, s, b);
      count += SectionOf(block) == Section::kVideo && StaOf(block) != 0;
    }
    damaged[s] = count;
    any |= count != 0;
  }
  return any;
}

bool CountAudioErrors(Bytes frame, SequenceCounts& blocks) {
  blocks = {};
  if (frame.size() < kFrameSize) return false;
  bool any = false;
  for (int c = 0; c < kAudioChannelsPerFrame; ++c) {
    any |= AudioQuantization(frame, c) == kQuantization12Bit
               ? CountChannelErrors<HasError12Bit>(frame, c, blocks)
               : CountChannelErrors<HasError16Bit>(frame, c, blocks);
  }
  return any;
}

std::uint8_t AudioQuantization(Bytes frame, int channel) {
  if (const std::optional<std::uint8_t> named = ChannelQuantization(frame, channel)) return *named;
  return ChannelQuantization(frame, kAudioChannelsPerFrame - 1 - channel)
      .value_or(kQuantization16Bit);
}

bool AudioBlockHasError(Bytes frame, int sequence, int audio_block, std::uint8_t quantization) {
  const std::uint8_t* samples = AudioBlockAt(frame, sequence, audio_block) + kAudioDataOffset;
  return quantization == kQuantization12Bit ? HasError12Bit(samples) : HasError16Bit(samples);
}

void ReadFrameInfo(Bytes frame, const VideoErrorCount& video, FrameInfo& info) {
  info = FrameInfo{};
  info.has_timecode = ReadDVTimecode(frame, info.timecode_text);
  if (info.has_timecode) ReadTimecode(frame, info.timecode);
  ReadRecDateTime(frame, info.recorded);
  info.video = video;
  if (video.damaged_blocks > 0) CountDamagePerSequence(frame, info.damaged_video);
  CountAudioErrors(frame, info.damaged_audio);
}

void ReadFrameInfo(Bytes frame, FrameInfo& info) {
  VideoErrorCount video;
  CountVideoErrors(frame, video);
  ReadFrameInfo(frame, video, info);
}

}  // namespace dv
