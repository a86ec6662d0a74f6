// Per-frame readers of the detailed analysis over a byte view of one frame of any format.
#include "dv/format_info.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace dv {
namespace {

// Block `block` of sequence `sequence` of the frame, its sequences counted over all channels.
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

// The five bytes of a subcode pack as one word: the eight bytes of the sync block slot it ends,
// the slot's ID bytes masked off, so that two copies compare in one step.
std::uint64_t PackBits(const std::uint8_t* pack) {
  constexpr std::uint64_t kPackBytes = std::endian::native == std::endian::little
                                           ? ~std::uint64_t{0} << (8 * kSlotPackOffset)
                                           : ~std::uint64_t{0} >> (8 * kSlotPackOffset);
  std::uint64_t slot;
  std::memcpy(&slot, pack - kSlotPackOffset, sizeof slot);
  return slot & kPackBytes;
}
static_assert(kSlotPackOffset + kPackSize == sizeof(std::uint64_t));

// The pack (its PC0) of sync block `j` (0 ... 5) of subcode block `c` (0 or 1) of `sequence`.
const std::uint8_t* SyncBlockPack(Bytes frame, int sequence, int c, int j) {
  return BlockAt(frame, sequence, kSubcodeBlocks[c]) + kFirstSlotOffset + j * kSlotSize +
         kSlotPackOffset;
}

// The first pack of the VAUX blocks that `read` accepts, in frame order, or nothing.
template <typename Read>
auto FirstVauxPack(Bytes frame, const Format& format, Read read) -> decltype(read(frame.data())) {
  for (int s = 0; s < format.total_sequences(); ++s) {
    for (const int v : kVauxBlocks) {
      const std::uint8_t* block = BlockAt(frame, s, v);
      for (int k = 0; k < kPacksPerVauxBlock; ++k) {
        if (auto value = read(block + kFirstVauxPackOffset + k * kPackSize)) return value;
      }
    }
  }
  return std::nullopt;
}

// The first pack that `read` accepts: the VAUX packs before the subcode's. The VAUX packs come
// with the picture itself, in the video sector and under its error correction, written as the
// picture is; the subcode sector is apart from it, weaker protected, and a deck may write it
// anew (after-recording, timecode striping). Recorders that fill both fill them alike; the
// subcode is the fallback for those that fill only it.
template <typename Read>
auto FirstPack(Bytes frame, const Format& format, Read read) -> decltype(read(frame.data())) {
  if (auto value = FirstVauxPack(frame, format, read)) return value;
  // The FR flag and the sync block numbers are not asked for: writers differ in both.
  for (int s = 0; s < format.total_sequences(); ++s) {
    for (int c = 0; c < kSubcodeBlocksPerSequence; ++c) {
      for (int j = 0; j < kSyncBlocksPerSubcodeBlock; ++j) {
        if (auto value = read(SyncBlockPack(frame, s, c, j))) return value;
      }
    }
  }
  return std::nullopt;
}

// The first AAUX source pack of the audio blocks of `half` that `read` accepts.
template <typename Read>
auto FirstAudioPack(Bytes frame, const Format& format, int half, Read read)
    -> decltype(read(frame.data())) {
  const int first = half * format.sequences_per_half();
  for (int s = first; s < first + format.sequences_per_half(); ++s) {
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      const std::uint8_t* pack = AudioBlockAt(frame, s, q) + kAauxPackOffset;
      if (pack[0] != kAudioSourcePack) continue;
      if (auto value = read(pack)) return value;
    }
  }
  return std::nullopt;
}

// The quantisation named by a source pack, when it is one this reader knows.
std::optional<std::uint8_t> QuantizationOf(const std::uint8_t* pack) {
  const std::uint8_t quantization = PackQuantization(pack);
  if (quantization == kQuantization16Bit || quantization == kQuantization12Bit) {
    return quantization;
  }
  return std::nullopt;
}

// The 16-bit error code's bytes (big-endian) as a sample loaded in this machine's order.
constexpr std::uint16_t kLoaded16Bit =
    std::endian::native == std::endian::big
        ? kAudioError16Bit
        : static_cast<std::uint16_t>(kAudioError16Bit >> 8 | (kAudioError16Bit & 0xFF) << 8);

#ifdef __SSE2__
// Whether 72 bytes of samples hold an error code: four and a half vectors compared and folded
// into one mask, with no copy of the samples and no folding lane by lane, which cost the
// compiled scalar loop more than its compares. Every frame's audio is read so when the
// details of every frame are asked for.
bool HasError16Bit(const std::uint8_t* samples) {
  static_assert(kAudioDataSize == 4 * 16 + 8);
  const __m128i code = _mm_set1_epi16(static_cast<short>(kLoaded16Bit));
  const auto at = [samples](int i) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + 16 * i));
  };
  // The tail's upper half is zeros, never the code.
  const __m128i tail = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(samples + 64));
  const __m128i found = _mm_or_si128(
      _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(at(0), code), _mm_cmpeq_epi16(at(1), code)),
                   _mm_or_si128(_mm_cmpeq_epi16(at(2), code), _mm_cmpeq_epi16(at(3), code))),
      _mm_cmpeq_epi16(tail, code));
  return _mm_movemask_epi8(found) != 0;
}
#else
// Whether 72 bytes of samples hold an error code. No branch a sample: the compiler turns the
// loop into a few vector compares where it can.
bool HasError16Bit(const std::uint8_t* samples) {
  constexpr std::uint16_t kLoaded = kLoaded16Bit;
  std::array<std::uint16_t, kAudioDataSize / 2> loaded;
  std::memcpy(loaded.data(), samples, kAudioDataSize);
  std::uint16_t found = 0;  // as wide as a sample, so that the compares stay in their lanes
  for (const std::uint16_t sample : loaded) found |= sample == kLoaded ? 0xFFFF : 0;
  return found != 0;
}
#endif

// The bytes of `word` that are zero, each as its top bit: exact, no carry between bytes.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7F;
  return ~(((word & kLow7) + kLow7) | word | kLow7);
}
static_assert(ZeroBytes(0x0100FF0080000001) == 0x0080008000808000);

// The index in memory order of the lowest byte (by value) of `tops` with its top bit set.
constexpr std::size_t FirstByteIndex(std::uint64_t tops) {
  return std::endian::native == std::endian::big ? 7 - std::countr_zero(tops) / 8
                                                 : std::countr_zero(tops) / 8;
}

// 12-bit: two samples in each three bytes, a sample's top eight bits a byte of their own and
// its low four in the group's third byte. Only a byte 0x80 (the code's top bits) can start the
// code, found eight bytes at a time; real sound has one in a few blocks.
bool HasError12Bit(const std::uint8_t* samples) {
  constexpr std::uint8_t kTop = kAudioError12Bit >> 4;
  static_assert((kAudioError12Bit & 0x0F) == 0 && kAudioDataSize % 8 == 0);
  for (std::size_t at = 0; at < kAudioDataSize; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, samples + at, sizeof word);
    std::uint64_t tops = ZeroBytes(word ^ std::uint64_t{kTop} * 0x0101010101010101);
    for (; tops != 0; tops &= tops - 1) {
      const std::size_t i = at + FirstByteIndex(tops);
      const std::size_t group = i - i % 3;
      const std::uint8_t low_bits = samples[group + 2];
      if (i % 3 == 0 && low_bits >> 4 == 0) return true;
      if (i % 3 == 1 && (low_bits & 0x0F) == 0) return true;
    }
  }
  return false;
}

// Counts the blocks of half `half` that `HasError` finds an error code in; a template, so that
// the test of a block's samples is inlined into the loop.
template <bool (*HasError)(const std::uint8_t*)>
bool CountHalfErrors(Bytes frame, const Format& format, int half, FrameSequenceCounts& blocks) {
  bool any = false;
  const int first = half * format.sequences_per_half();
  for (int s = first; s < first + format.sequences_per_half(); ++s) {
    std::uint32_t count = 0;
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      count += HasError(AudioBlockAt(frame, s, q) + kAudioDataOffset);
    }
    blocks[s] = count;
    any |= count != 0;
  }
  return any;
}

// A timecode copy as one number, its fields from the hours down, the drop-frame flag on top:
// copies compare as their numbers do.
std::uint32_t KeyOf(const Timecode& t, bool drop_frame) {
  return static_cast<std::uint32_t>(drop_frame) << 31 | t.hours << 24 | t.minutes << 16 |
         t.seconds << 8 | t.frames;
}
VotedTimecode VoteOf(std::uint32_t key, unsigned copies) {
  return {
      {key >> 24 & 0x7F, key >> 16 & 0xFF, key >> 8 & 0xFF, key & 0xFF}, (key >> 31) != 0, copies};
}

// The key of a valid timecode copy, or nothing.
std::optional<std::uint32_t> ValidCopy(const std::uint8_t* pack, const Format& format) {
  if (pack[0] != kTimecodePack) return std::nullopt;
  const BcdDigits hours = PackHours(pack);
  const BcdDigits minutes = PackMinutes(pack);
  const BcdDigits seconds = PackSeconds(pack);
  const BcdDigits frames = PackFrames(pack);
  if (!hours.IsBelow(24) || !minutes.IsBelow(60) || !seconds.IsBelow(60) ||
      !frames.IsBelow(format.timecode_base)) {
    return std::nullopt;
  }
  const bool drop_frame = format.system == DvSystem::k525_60 && (pack[1] & 0x40) != 0;
  // Drop-frame counting leaves out frames 0 and 1 of each minute but every tenth.
  if (drop_frame && seconds.Value() == 0 && minutes.Value() % 10 != 0 && frames.Value() < 2) {
    return std::nullopt;
  }
  return KeyOf({hours.Value(), minutes.Value(), seconds.Value(), frames.Value()}, drop_frame);
}

constexpr int kMaxTimecodeCopies =
    kMaxSequencesPerFrame * kSubcodeBlocksPerSequence * kSyncBlocksPerSubcodeBlock;

}  // namespace

bool CountVideoErrors(Bytes frame, const Format& format, VideoErrorCount& count) {
  count = VideoErrorCount{};
  const std::uint8_t* block = frame.data();
  for (int i = 0; i < format.blocks(); ++i, block += kBlockSize) {
    if (SectionOf(block) != Section::kVideo) continue;
    ++count.sta[StaOf(block)];
  }
  for (const std::uint32_t n : count.sta) count.video_blocks += n;
  count.damaged_blocks = count.video_blocks - count.sta[0];
  return count.damaged_blocks > 0;
}

bool CountDamagePerSequence(Bytes frame, const Format& format, FrameSequenceCounts& damaged) {
  damaged = {};
  bool any = false;
  for (int s = 0; s < format.total_sequences(); ++s) {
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

std::uint8_t AudioQuantization(Bytes frame, const Format& format, int half) {
  if (const auto named = FirstAudioPack(frame, format, half, QuantizationOf)) return *named;
  for (int other = 0; other < format.audio_halves(); ++other) {
    if (other == half) continue;
    if (const auto named = FirstAudioPack(frame, format, other, QuantizationOf)) return *named;
  }
  return kQuantization16Bit;
}

bool CountAudioErrors(Bytes frame, const Format& format, FrameSequenceCounts& blocks) {
  blocks = {};
  bool any = false;
  for (int h = 0; h < format.audio_halves(); ++h) {
    any |= AudioQuantization(frame, format, h) == kQuantization12Bit
               ? CountHalfErrors<HasError12Bit>(frame, format, h, blocks)
               : CountHalfErrors<HasError16Bit>(frame, format, h, blocks);
  }
  return any;
}

bool HasAudioErrorCode(const std::uint8_t* samples, std::uint8_t quantization) {
  return quantization == kQuantization12Bit ? HasError12Bit(samples) : HasError16Bit(samples);
}

bool ReadVotedTimecode(Bytes frame, const Format& format, VotedTimecode& timecode) {
  std::array<std::uint32_t, kMaxTimecodeCopies> keys;
  int n = 0;
  std::uint64_t last_valid = 0;  // the pack of the last valid copy (PackBits); none while n is 0
  for (int s = 0; s < format.total_sequences(); ++s) {
    for (int c = 0; c < kSubcodeBlocksPerSequence; ++c) {
      for (int j = 0; j < kSyncBlocksPerSubcodeBlock; ++j) {
        const std::uint8_t* const pack = SyncBlockPack(frame, s, c, j);
        const std::uint64_t bits = PackBits(pack);
        // Nearly every copy has the bytes of the one before, and so its key.
        if (n > 0 && bits == last_valid) {
          keys[n] = keys[n - 1];
          ++n;
        } else if (const auto key = ValidCopy(pack, format)) {
          keys[n++] = *key;
          last_valid = bits;
        }
      }
    }
  }
  if (n == 0) return false;
  const auto copies = std::span(keys).first(static_cast<std::size_t>(n));
  // Nearly always every copy agrees.
  if (std::all_of(copies.begin(), copies.end(), [&](std::uint32_t k) { return k == keys[0]; })) {
    timecode = VoteOf(keys[0], static_cast<unsigned>(n));
    return true;
  }
  std::array<std::uint32_t, kMaxTimecodeCopies> sorted;
  const auto ordered = std::span(sorted).first(copies.size());
  std::copy(copies.begin(), copies.end(), ordered.begin());
  std::sort(ordered.begin(), ordered.end());
  const auto count = [&](std::uint32_t key) {
    const auto [first, last] = std::equal_range(ordered.begin(), ordered.end(), key);
    return static_cast<unsigned>(last - first);
  };
  // The most copies, then the first value in frame order with that many.
  unsigned most = 0;
  for (auto run = ordered.begin(); run != ordered.end();) {
    const auto end = std::upper_bound(run, ordered.end(), *run);
    most = std::max(most, static_cast<unsigned>(end - run));
    run = end;
  }
  for (const std::uint32_t key : copies) {
    if (count(key) == most) {
      timecode = VoteOf(key, most);
      break;
    }
  }
  return true;
}

bool ReadRecDateTime(Bytes frame, const Format& format, RecDateTime& recorded) {
  recorded = RecDateTime{};
  recorded.date = FirstPack(frame, format, DateOf);
  recorded.time = FirstPack(frame, format, TimeOf);
  return recorded.date || recorded.time;
}

Aspect ReadAspect(Bytes frame, const Format& format) {
  if (format.hd) return Aspect::k16x9;
  constexpr std::uint8_t kVideoControlPack = 0x61;
  const auto display = FirstVauxPack(frame, format, [](const std::uint8_t* pack) {
    return pack[0] == kVideoControlPack ? std::optional<std::uint8_t>(pack[2] & 0x07)
                                        : std::nullopt;
  });
  if (!display) return Aspect::kUnknown;
  constexpr std::uint8_t kWide = 0b010;
  constexpr std::uint8_t kWideIec = 0b111;  // 16:9 full format of consumer DV
  const bool iec = AptOf(frame.data()) == 0;
  return *display == kWide || (iec && *display == kWideIec) ? Aspect::k16x9 : Aspect::k4x3;
}

std::optional<AudioMode> ReadAudioMode(Bytes frame, const Format& format) {
  const auto mode_of = [](const std::uint8_t* pack) -> std::optional<AudioMode> {
    constexpr unsigned kRates[] = {48000, 44100, 32000};
    const unsigned frequency = pack[4] >> 3 & 0x07;
    const std::uint8_t quantization = PackQuantization(pack);
    const unsigned signal_type = pack[3] & 0x1F;
    if (frequency >= std::size(kRates) || !QuantizationOf(pack)) return std::nullopt;
    AudioMode mode{0, kRates[frequency], quantization == kQuantization12Bit ? 12u : 16u};
    switch (signal_type) {
      case 0:  // one stereo pair; two at 32 kHz in 12 bits (the four-channel mode)
        mode.channels = mode.bits == 12 && mode.sample_rate == 32000 ? 4 : 2;
        break;
      case 2:
        mode.channels = 4;
        break;
      case 3:
        mode.channels = 8;
        break;
      default:
        return std::nullopt;
    }
    return mode;
  };
  for (int h = 0; h < format.audio_halves(); ++h) {
    if (auto mode = FirstAudioPack(frame, format, h, mode_of)) return mode;
  }
  return std::nullopt;
}

namespace {
// Drop-frame counting skips base / 15 numbers at each minute but every tenth.
constexpr std::int64_t kMinutesPerKeptMinute = 10;
constexpr std::int64_t Dropped(unsigned base) { return base / 15; }
}  // namespace

std::int64_t TimecodeNumber(const Timecode& timecode, unsigned base, bool drop_frame) {
  const std::int64_t minutes = std::int64_t{timecode.hours} * 60 + timecode.minutes;
  std::int64_t number = (minutes * 60 + timecode.seconds) * base + timecode.frames;
  if (drop_frame) number -= Dropped(base) * (minutes - minutes / kMinutesPerKeptMinute);
  return number;
}

Timecode TimecodeOfNumber(std::int64_t number, unsigned base, bool drop_frame) {
  if (drop_frame) {
    // The skipped numbers put back: ten minutes hold ten minutes of numbers less nine drops.
    const std::int64_t drop = Dropped(base);
    const std::int64_t per_minute = std::int64_t{60} * base - drop;
    const std::int64_t per_ten = kMinutesPerKeptMinute * per_minute + drop;
    const std::int64_t tens = number / per_ten;
    const std::int64_t rest = number % per_ten;
    number += drop * (kMinutesPerKeptMinute - 1) * tens;
    if (rest >= drop) number += drop * ((rest - drop) / per_minute);
  }
  const std::int64_t seconds = number / base;
  return {static_cast<unsigned>(seconds / 3600), static_cast<unsigned>(seconds / 60 % 60),
          static_cast<unsigned>(seconds % 60), static_cast<unsigned>(number % base)};
}

RecordingMarks ReadRecordingMarks(Bytes frame, const Format& format) {
  constexpr std::uint8_t kAudioControlPack = 0x51;
  for (int s = 0; s < format.total_sequences() && (s + 1) * kSequenceSize <= frame.size(); ++s) {
    for (int q = 0; q < kAudioBlocksPerSequence; ++q) {
      const std::uint8_t* pack = AudioBlockAt(frame, s, q) + kAauxPackOffset;
      if (pack[0] == kAudioControlPack) return {(pack[2] & 0x80) == 0, (pack[2] & 0x40) == 0};
    }
  }
  return {};
}

VideoErrorCount CleanVideoCount(const Format& format) {
  VideoErrorCount count;
  count.video_blocks = static_cast<std::uint32_t>(format.video_blocks());
  count.sta[0] = count.video_blocks;
  return count;
}

void ReadFrameInfo(Bytes frame, const Format& format, FormatFrameInfo& info) {
  VideoErrorCount video;
  CountVideoErrors(frame, format, video);
  ReadFrameInfo(frame, format, video, info);
}

void ReadFrameInfo(Bytes frame, const Format& format, const VideoErrorCount& video,
                   FormatFrameInfo& info) {
  info = FormatFrameInfo{};
  info.format = &format;
  info.video = video;
  if (video.damaged_blocks > 0) CountDamagePerSequence(frame, format, info.damaged_video);
  CountAudioErrors(frame, format, info.damaged_audio);
  VotedTimecode timecode;
  if (ReadVotedTimecode(frame, format, timecode)) info.timecode = timecode;
  if (TimecodeText text; ReadDVTimecode(frame, text)) info.pack_timecode = text;
  ReadRecDateTime(frame, format, info.recorded);
  info.aspect = ReadAspect(frame, format);
  info.audio = ReadAudioMode(frame, format);
  info.marks = ReadRecordingMarks(frame, format);
}

}  // namespace dv
