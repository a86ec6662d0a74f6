// The detailed analysis's frame readers (format_info.h) on built frames, one pack or block at a
// time, and on ffmpeg's 625/50 frames: a single timecode copy, recording date and time, damage
// per DIF sequence in video and audio. Most cases read a 625/50 DV25 frame and again, where it
// costs one more frame, its blocks as the second channel of a DVCPRO50 frame; the timecode's
// also as a 525/60 frame, whose seconds hold 30 frames.
#include "dv/format_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <random>
#include <vector>

#include "tests/frame_builder.h"

namespace dv {
// Failures show the numbers.
void PrintTo(const RecDate& d, std::ostream* out) {
  *out << d.year << '-' << d.month << '-' << d.day;
}
void PrintTo(const RecTime& t, std::ostream* out) {
  *out << t.hours << ':' << t.minutes << ':' << t.seconds;
}
void PrintTo(const Timecode& t, std::ostream* out) {
  *out << t.hours << ':' << t.minutes << ':' << t.seconds << ':' << t.frames;
}
}  // namespace dv

namespace {

using namespace testing_dv;
using dv::kFrameSize;

constexpr std::size_t kSub0 = BlockOffset(0, 1);
// As ffmpeg writes them: 14 December (20)24 with no time zone, 13:37:05 with no frames.
constexpr Pack kDate = {dv::kRecDatePack, 0xFF, 0xD4, 0x12, 0x24};
constexpr Pack kTime = {dv::kRecTimePack, 0xFF, 0x85, 0xB7, 0xD3};
constexpr dv::RecDate k20241214{2024, 12, 14};
constexpr dv::RecTime k133705{13, 37, 5};

dv::Bytes FrameOf(const Bytes& data, int n) {
  return dv::Bytes(data).subspan(n * kFrameSize, kFrameSize);
}

// One timecode copy alone in the subcode, voted on as in a frame of each system: its digits
// must be decimal and in range, its frames below the system's timecode base; the report's reader
// renders the pack whatever its digits.
TEST(ReadVotedTimecode, OneCopyInEachSystem) {
  // A timecode pack's PC1-PC4 in a sync block of the first subcode block.
  struct Stamp {
    int slot;
    std::array<std::uint8_t, 4> pc;
    bool fr = true;
  };
  struct Case {
    const char* what;
    std::vector<Stamp> packs;
    dv::Timecode value;  // where it is valid
    bool valid_625;
    bool valid_525;
    bool drop_525 = false;  // PC1 bit 6: drop-frame counting in 525/60, nothing in 625/50
  };
  const Case cases[] = {
      {"plain pack", {{0, {0x07, 0x56, 0x34, 0x12}}}, {12, 34, 56, 7}, true, true},
      {"flag bits do not change the numbers",
       {{0, {0xC7, 0xD6, 0xB4, 0xD2}}},
       {12, 34, 56, 7},
       true,
       true,
       true},
      {"the last frame of a day", {{0, {0x24, 0x59, 0x59, 0x23}}}, {23, 59, 59, 24}, true, true},
      {"frame 25 is past a second of 625/50, not of 525/60",
       {{0, {0x25, 0, 0, 0}}},
       {0, 0, 0, 25},
       false,
       true},
      {"seconds 60", {{0, {0, 0x60, 0, 0}}}, {}, false, false},
      {"a units nibble of 10 is no digit", {{0, {0, 0, 0x5A, 0}}}, {}, false, false},
      {"hours 24", {{0, {0, 0, 0, 0x24}}}, {}, false, false},
      {"a blank pack of 0xFF bytes", {{0, {0xFF, 0xFF, 0xFF, 0xFF}}}, {}, false, false},
      // The report renders the pack with the FR flag set; the vote counts both copies, one each,
      // and takes the first.
      {"a copy with FR 0 votes",
       {{0, {0x01, 0, 0, 0x01}, false}, {1, {0x02, 0, 0, 0x02}}},
       {1, 0, 0, 1},
       true,
       true},
      {"no pack", {}, {}, false, false},
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame();
    for (const Stamp& pack : c.packs) PutTimecodePack(frame, kSub0, pack.slot, pack.pc, pack.fr);
    dv::TimecodeText text;
    EXPECT_EQ(dv::ReadDVTimecode(frame, text), !c.packs.empty()) << c.what;
    for (const dv::Format* format : {&dv::kDv25_625, &dv::kDv25_525}) {
      const bool is_625 = format == &dv::kDv25_625;
      dv::VotedTimecode timecode{{99, 99, 99, 99}, true, 99};
      const dv::VotedTimecode untouched = timecode;
      const bool valid = is_625 ? c.valid_625 : c.valid_525;
      ASSERT_EQ(
          dv::ReadVotedTimecode(dv::Bytes(frame).first(format->frame_size()), *format, timecode),
          valid)
          << c.what << ", " << format->name;
      if (!valid) {
        EXPECT_EQ(timecode, untouched) << c.what << ", " << format->name;
        continue;
      }
      const dv::VotedTimecode expected{c.value, !is_625 && c.drop_525, 1};
      EXPECT_EQ(timecode, expected) << c.what << ", " << format->name;
    }
  }
}

TEST(ReadRecDateTime, Cases) {
  const auto date = [](std::uint8_t day, std::uint8_t month, std::uint8_t year) {
    return Pack{dv::kRecDatePack, 0xFF, day, month, year};
  };
  const auto time = [](std::uint8_t hours, std::uint8_t minutes, std::uint8_t seconds) {
    return Pack{dv::kRecTimePack, 0xFF, seconds, minutes, hours};
  };
  // A pack at a byte offset; `fr0` gives the subcode sync block holding it the FR flag 0.
  struct Placed {
    std::size_t at;
    Pack pack;
    bool fr0 = false;
  };
  struct Case {
    const char* what;
    std::vector<Placed> packs;
    std::optional<dv::RecDate> date;
    std::optional<dv::RecTime> time;
  };
  const Case cases[] = {
      {"no packs", {}, std::nullopt, std::nullopt},
      {"in VAUX only, where ffmpeg puts them first",
       {{VauxPackOffset(0, 0, 2), kDate}, {VauxPackOffset(0, 0, 3), kTime}},
       k20241214,
       k133705},
      // ffmpeg writes the subcode's packs in sequences 6-11, whose sync blocks have FR 0.
      {"in the subcode only, FR 0",
       {{SubcodePackOffset(6, 1, 4), kDate, true}, {SubcodePackOffset(11, 0, 5), kTime}},
       k20241214,
       k133705},
      {"VAUX before the subcode, wherever each lies",
       {{SubcodePackOffset(0, 0, 0), date(0x01, 0x01, 0x23)},
        {SubcodePackOffset(0, 0, 1), time(0x01, 0x02, 0x03)},
        {VauxPackOffset(11, 2, 14), kDate},
        {VauxPackOffset(11, 2, 13), kTime}},
       k20241214,
       k133705},
      {"a blank VAUX pack of 0xFF bytes is none: the subcode's is read",
       {{VauxPackOffset(0, 0, 2), {dv::kRecDatePack, 0xFF, 0xFF, 0xFF, 0xFF}},
        {VauxPackOffset(0, 0, 3), {dv::kRecTimePack, 0xFF, 0xFF, 0xFF, 0xFF}},
        {SubcodePackOffset(7, 0, 1), kDate},
        {SubcodePackOffset(7, 0, 2), kTime}},
       k20241214,
       k133705},
      {"the first valid pack in frame order",
       {{VauxPackOffset(0, 0, 0), date(0x1A, 0x12, 0x24)},  // day 1, units 10
        {VauxPackOffset(3, 1, 7), kDate},
        {VauxPackOffset(5, 0, 0), date(0x01, 0x01, 0x01)}},
       k20241214,
       std::nullopt},
      {"time alone", {{VauxPackOffset(2, 2, 2), kTime}}, std::nullopt, k133705},
      {"31 April is no date",
       {{VauxPackOffset(0, 0, 0), date(0xF1, 0x04, 0x24)}},
       std::nullopt,
       std::nullopt},
      {"29 February of a leap year",
       {{VauxPackOffset(0, 0, 0), date(0x29, 0x02, 0x24)}},
       dv::RecDate{2024, 2, 29},
       std::nullopt},
      {"29 February of 2023 is no date",
       {{VauxPackOffset(0, 0, 0), date(0x29, 0x02, 0x23)}},
       std::nullopt,
       std::nullopt},
      {"month 13", {{VauxPackOffset(0, 0, 0), date(0x01, 0x13, 0x24)}}, std::nullopt, std::nullopt},
      {"day 0", {{VauxPackOffset(0, 0, 0), date(0x00, 0x01, 0x24)}}, std::nullopt, std::nullopt},
      {"year tens nibble 10",
       {{VauxPackOffset(0, 0, 0), date(0x01, 0x01, 0xA0)}},
       std::nullopt,
       std::nullopt},
      // Week bits (PC3 7-5) and the reserved bits of the day set, as recorders write them.
      {"year 99 is 1999",
       {{VauxPackOffset(0, 0, 0), date(0xC1, 0xE1, 0x99)}},
       dv::RecDate{1999, 1, 1},
       std::nullopt},
      {"year 69 is 1969",
       {{VauxPackOffset(0, 0, 0), date(0x01, 0x01, 0x69)}},
       dv::RecDate{1969, 1, 1},
       std::nullopt},
      {"year 68 is 2068",
       {{VauxPackOffset(0, 0, 0), date(0x01, 0x01, 0x68)}},
       dv::RecDate{2068, 1, 1},
       std::nullopt},
      {"year 00 is 2000",
       {{VauxPackOffset(0, 0, 0), date(0x01, 0x01, 0x00)}},
       dv::RecDate{2000, 1, 1},
       std::nullopt},
      {"23:59:59 with the reserved bits set and frames given",
       {{VauxPackOffset(0, 0, 0), {dv::kRecTimePack, 0xD2, 0xD9, 0xD9, 0xE3}}},
       std::nullopt,
       dv::RecTime{23, 59, 59}},
      {"hours 24", {{VauxPackOffset(0, 0, 0), time(0x24, 0x00, 0x00)}}, std::nullopt, std::nullopt},
      {"minutes 60",
       {{VauxPackOffset(0, 0, 0), time(0x00, 0x60, 0x00)}},
       std::nullopt,
       std::nullopt},
      {"seconds units 10",
       {{VauxPackOffset(0, 0, 0), time(0x00, 0x00, 0x0A)}},
       std::nullopt,
       std::nullopt},
      // Only a subcode block's own six sync blocks carry packs.
      {"a pack in a subcode block's reserved tail is not read",
       {{SubcodePackOffset(0, 0, 6), kDate}},
       std::nullopt,
       std::nullopt},
      {"an AAUX pack is not read",
       {{AudioBlockOffset(0, 0) + 3, kDate}},
       std::nullopt,
       std::nullopt},
  };
  for (const Case& c : cases) {
    for (const dv::Format* format : {&dv::kDv25_625, &dv::kDvcpro50_625}) {
      // In the DVCPRO50 frame the packs lie in its second channel, the first one without any.
      const std::size_t channel = format->frame_size() - kFrameSize;
      Bytes frame = Frames(format->channels);
      for (const Placed& p : c.packs) {
        PutPack(frame, channel + p.at, p.pack);
        if (p.fr0) frame[channel + p.at - dv::kSlotPackOffset] = 0x0F;
      }
      dv::RecDateTime recorded{k20241214, k133705};  // overwritten
      EXPECT_EQ(dv::ReadRecDateTime(frame, *format, recorded), c.date || c.time)
          << c.what << ", " << format->name;
      EXPECT_EQ(recorded.date, c.date) << c.what << ", " << format->name;
      EXPECT_EQ(recorded.time, c.time) << c.what << ", " << format->name;
    }
  }
}

TEST(CountDamagePerSequence, Cases) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> damage;
    dv::FrameSequenceCounts damaged;  // in a 625/50 DV25 frame
  };
  const Case cases[] = {
      {"clean frame", [](Bytes&) {}, {}},
      {"first and last sequence",
       [](Bytes& f) {
         SetSta(f, VideoBlockOffset(0), 1);
         for (int n = 1617; n < 1620; ++n) SetSta(f, VideoBlockOffset(n), 15);
       },
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}},
      {"every video block of sequence 5",
       [](Bytes& f) {
         for (int n = 5 * 135; n < 6 * 135; ++n) SetSta(f, VideoBlockOffset(n), 7);
       },
       {0, 0, 0, 0, 0, 135, 0, 0, 0, 0, 0, 0}},
      // By section type, as CountVideoErrors counts: the STA bits of other blocks say nothing.
      {"by kind, not place",
       [](Bytes& f) {
         SetSta(f, BlockOffset(2, 0), 5);  // a header block
         SetSta(f, BlockOffset(3, 4), 5);  // a VAUX block
         f[BlockOffset(4, 6)] = 0x9F;      // an audio block given SCT 4
         SetSta(f, BlockOffset(4, 6), 3);
       },
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame();
    c.damage(frame);
    dv::FrameSequenceCounts damaged;
    damaged.fill(99);
    const bool any = c.damaged != dv::FrameSequenceCounts{};
    EXPECT_EQ(dv::CountDamagePerSequence(frame, dv::kDv25_625, damaged), any) << c.what;
    EXPECT_EQ(damaged, c.damaged) << c.what;
    // The same blocks as the second channel of a DVCPRO50 frame: its sequences 12-23.
    dv::FrameSequenceCounts second{};
    std::copy_n(c.damaged.begin(), dv::kSequences625, second.begin() + dv::kSequences625);
    damaged.fill(99);
    EXPECT_EQ(dv::CountDamagePerSequence(Concat({MakeFrame(), frame}), dv::kDvcpro50_625, damaged),
              any)
        << c.what;
    EXPECT_EQ(damaged, second) << c.what;
  }
}

// Random damage: each sequence gets its own blocks' count, and together they are the count
// the report gives.
TEST(CountDamagePerSequence, AgreesWithCountVideoErrors) {
  std::mt19937 random(15);
  for (int round = 0; round < 20; ++round) {
    Bytes frame = MakeFrame();
    dv::FrameSequenceCounts expected{};
    for (int n = 0; n < dv::kVideoBlocksPerFrame; ++n) {
      if (random() % 7 != 0) continue;
      SetSta(frame, VideoBlockOffset(n), 1 + static_cast<int>(random() % 15));
      ++expected[n / dv::kVideoBlocksPerSequence];
    }
    dv::FrameSequenceCounts damaged;
    dv::VideoErrorCount count;
    dv::CountDamagePerSequence(frame, dv::kDv25_625, damaged);
    dv::CountVideoErrors(frame, count);
    EXPECT_EQ(damaged, expected);
    std::uint32_t sum = 0;
    for (const std::uint32_t n : damaged) sum += n;
    EXPECT_EQ(sum, count.damaged_blocks);
  }
}

constexpr Pack kSource16 = {dv::kAudioSourcePack, 0xD8, 0x00, 0xE0, 0x80};  // ffmpeg's
constexpr Pack kSource12 = {dv::kAudioSourcePack, 0xD8, 0x00, 0xE0, 0x91};  // 32 kHz, 12-bit

TEST(CountAudioErrors, Cases) {
  struct Case {
    const char* what;
    std::function<void(Bytes&)> stamp;
    dv::FrameSequenceCounts blocks;  // in a 625/50 DV25 frame
  };
  const Case cases[] = {
      {"clean frame: samples 0xFF, no source pack", [](Bytes&) {}, {}},
      {"16-bit when no channel names its quantisation",
       [](Bytes& f) { SetSample16(f, AudioBlockOffset(3, 2), 0, 0x8000); },
       {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}},
      // Values next to the code, in every lane of a word and across lanes: 80 01 00 80 ...
      {"16-bit: values that are not the code",
       [](Bytes& f) {
         const std::uint16_t near[] = {0x8001, 0x0080, 0x7FFF, 0x0000, 0x8080, 0x0000, 0xFF80};
         for (int i = 0; i < 36; ++i) SetSample16(f, AudioBlockOffset(2, 2), i, near[i % 7]);
         for (int i = 0; i < 36; ++i) SetSample16(f, AudioBlockOffset(2, 3), i, 0x0080);
       },
       {}},
      {"a block counts once however many samples are lost",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset, kSource16);
         for (int i = 0; i < 36; ++i) SetSample16(f, AudioBlockOffset(1, 8), i, 0x8000);
         SetSample16(f, AudioBlockOffset(1, 0), 35, 0x8000);
       },
       {0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"every audio block of a channel",
       [](Bytes& f) {
         for (int s = 6; s < 12; ++s) {
           for (int q = 0; q < 9; ++q) SetSample16(f, AudioBlockOffset(s, q), 17, 0x8000);
         }
       },
       {0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9}},
      {"12-bit: the first and the second sample of a group",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset, kSource12);
         SetSample12(f, AudioBlockOffset(0, 0), 0, 0x800);
         SetSample12(f, AudioBlockOffset(5, 8), 47, 0x800);
       },
       {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}},
      // A byte 0x80 (the code's top eight bits) in samples that are not the code.
      {"12-bit: values next to the code",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset, kSource12);
         const std::uint16_t near[] = {0x801, 0x80F, 0x808, 0x7FF, 0x080};
         for (int i = 0; i < 48; ++i) SetSample12(f, AudioBlockOffset(4, 4), i, near[i % 5]);
       },
       {}},
      {"12-bit: a 16-bit error code is a sample like others",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset, kSource12);
         SetSample16(f, AudioBlockOffset(0, 0), 1, 0x8000);
       },
       {}},
      {"16-bit: a 12-bit error code is a sample like others",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset, kSource16);
         SetSample12(f, AudioBlockOffset(0, 0), 0, 0x800);
       },
       {}},
      {"each channel as its own source pack says",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(1, 0) + dv::kAauxPackOffset, kSource12);
         PutPack(f, AudioBlockOffset(6, 3) + dv::kAauxPackOffset, kSource16);
         SetSample12(f, AudioBlockOffset(2, 4), 5, 0x800);
         SetSample16(f, AudioBlockOffset(2, 5), 1, 0x8000);  // no error in 12-bit
         SetSample16(f, AudioBlockOffset(8, 4), 5, 0x8000);
         SetSample12(f, AudioBlockOffset(8, 5), 0, 0x800);  // no error in 16-bit
       },
       {0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"a channel without a source pack as the other channel's",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(7, 0) + dv::kAauxPackOffset, kSource12);
         SetSample12(f, AudioBlockOffset(1, 1), 2, 0x800);
       },
       {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"a source pack of another quantisation is passed over",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 3) + dv::kAauxPackOffset,
                 {dv::kAudioSourcePack, 0xD8, 0x00, 0xE0, 0x82});  // QU 2, 20-bit
         PutPack(f, AudioBlockOffset(3, 0) + dv::kAauxPackOffset, kSource12);
         SetSample12(f, AudioBlockOffset(0, 0), 3, 0x800);
       },
       {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"the AAUX pack holds no samples",
       [](Bytes& f) {
         PutPack(f, AudioBlockOffset(0, 0) + dv::kAauxPackOffset, {0x53, 0x80, 0x00, 0x80, 0x00});
       },
       {}},
  };
  for (const Case& c : cases) {
    Bytes frame = MakeFrame();
    c.stamp(frame);
    dv::FrameSequenceCounts blocks;
    blocks.fill(99);
    const bool any = c.blocks != dv::FrameSequenceCounts{};
    EXPECT_EQ(dv::CountAudioErrors(frame, dv::kDv25_625, blocks), any) << c.what;
    EXPECT_EQ(blocks, c.blocks) << c.what;
    // Block by block, with each half's quantisation, the same count.
    dv::FrameSequenceCounts per_block{};
    for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
      const std::uint8_t quantization =
          dv::AudioQuantization(frame, dv::kDv25_625, s / dv::kSequencesPerAudioChannel);
      for (int q = 0; q < dv::kAudioBlocksPerSequence; ++q) {
        per_block[s] += dv::HasAudioErrorCode(
            frame.data() + AudioBlockOffset(s, q) + dv::kAudioDataOffset, quantization);
      }
    }
    EXPECT_EQ(per_block, c.blocks) << c.what;
    // The same blocks as the second channel of a DVCPRO50 frame, whose first channel names no
    // quantisation: its halves 2 and 3 read as the first channel's halves were.
    dv::FrameSequenceCounts second{};
    std::copy_n(c.blocks.begin(), dv::kSequences625, second.begin() + dv::kSequences625);
    blocks.fill(99);
    EXPECT_EQ(dv::CountAudioErrors(Concat({MakeFrame(), frame}), dv::kDvcpro50_625, blocks), any)
        << c.what;
    EXPECT_EQ(blocks, second) << c.what;
  }
}

// Every sample place of every audio block, in both quantisations, found in its sequence.
TEST(CountAudioErrors, EverySamplePlace) {
  for (const bool twelve_bit : {false, true}) {
    Bytes frame = MakeFrame();
    PutPack(frame, AudioBlockOffset(0, 3) + dv::kAauxPackOffset,
            twelve_bit ? kSource12 : kSource16);
    const int samples = twelve_bit ? 48 : 36;
    for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
      for (int q = 0; q < dv::kAudioBlocksPerSequence; ++q) {
        for (int i = 0; i < samples; ++i) {
          const std::size_t block = AudioBlockOffset(s, q);
          twelve_bit ? SetSample12(frame, block, i, 0x800) : SetSample16(frame, block, i, 0x8000);
          dv::FrameSequenceCounts blocks;
          ASSERT_TRUE(dv::CountAudioErrors(frame, dv::kDv25_625, blocks))
              << s << " " << q << " " << i;
          dv::FrameSequenceCounts expected{};
          expected[s] = 1;
          ASSERT_EQ(blocks, expected) << s << " " << q << " " << i;
          twelve_bit ? SetSample12(frame, block, i, 0xFFF) : SetSample16(frame, block, i, 0xFFFF);
        }
      }
    }
  }
}

TEST(ReadFrameInfo, BuiltFrames) {
  Bytes frame = MakeFrame();
  PutTimecodePack(frame, kSub0, 0, {0x07, 0x56, 0x34, 0x12});
  PutPack(frame, VauxPackOffset(0, 0, 2), kDate);
  SetSample16(frame, AudioBlockOffset(4, 4), 4, 0x8000);
  dv::FormatFrameInfo info;
  dv::ReadFrameInfo(frame, dv::kDv25_625, info);
  ASSERT_TRUE(info.pack_timecode);
  EXPECT_EQ(info.pack_timecode->view(), "12:34:56:07");
  ASSERT_TRUE(info.timecode);
  EXPECT_EQ(*info.timecode, (dv::VotedTimecode{{12, 34, 56, 7}, false, 1}));
  EXPECT_EQ(info.recorded.date, k20241214);
  EXPECT_FALSE(info.recorded.time);
  EXPECT_EQ(info.video.video_blocks, 1620u);
  EXPECT_EQ(info.damaged_video, dv::FrameSequenceCounts{});
  EXPECT_EQ(info.damaged_audio, (dv::FrameSequenceCounts{0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}));

  SetSta(frame, VideoBlockOffset(3 * 135), 10);
  dv::ReadFrameInfo(MakeFrame(), dv::kDv25_625, info);  // nothing of the frame before is kept
  EXPECT_FALSE(info.pack_timecode);
  EXPECT_FALSE(info.timecode);
  EXPECT_FALSE(info.recorded.date);
  EXPECT_EQ(info.damaged_audio, dv::FrameSequenceCounts{});
  dv::ReadFrameInfo(frame, dv::kDv25_625, info);
  EXPECT_EQ(info.video.damaged_blocks, 1u);
  EXPECT_EQ(info.video.sta[10], 1u);
  EXPECT_EQ(info.damaged_video, (dv::FrameSequenceCounts{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// ffmpeg's frames, as tests/data/SAMPLES.md describes them.
TEST(ReadFrameInfo, FfmpegSamples) {
  const Bytes pal = ReadSample("pal.dv");
  for (int n = 0; n < 4; ++n) {
    dv::FormatFrameInfo info;
    dv::ReadFrameInfo(FrameOf(pal, n), dv::kDv25_625, info);
    ASSERT_TRUE(info.timecode);
    EXPECT_EQ(info.timecode->value, (dv::Timecode{10, 20, 30, 4u + n}));
    // bitexact: the epoch.
    EXPECT_EQ(info.recorded.date, (dv::RecDate{1970, 1, 1}));
    EXPECT_EQ(info.recorded.time, (dv::RecTime{0, 0, 0}));
    EXPECT_EQ(info.video.damaged_blocks, 0u);
    EXPECT_EQ(info.damaged_audio, dv::FrameSequenceCounts{});
  }

  const Bytes recordings = ReadSample("recordings.dv");
  const struct {
    dv::Timecode timecode;
    dv::RecDate date;
    dv::RecTime time;
    dv::FrameSequenceCounts audio;
  } expected[] = {
      {{10, 20, 30, 5}, k20241214, k133705, {}},
      {{10, 20, 30, 6}, k20241214, k133705, {9, 9, 9, 9, 9, 9, 0, 0, 0, 0, 0, 0}},
      {{23, 59, 59, 24}, {2024, 12, 31}, {23, 59, 59}, {0, 0, 0, 0, 0, 0, 9, 9, 9, 9, 9, 9}},
      {{0, 0, 0, 0}, {2024, 12, 31}, {23, 59, 59}, {}},
  };
  for (int n = 0; n < 4; ++n) {
    dv::FormatFrameInfo info;
    dv::ReadFrameInfo(FrameOf(recordings, n), dv::kDv25_625, info);
    ASSERT_TRUE(info.timecode) << n;
    EXPECT_EQ(info.timecode->value, expected[n].timecode) << n;
    EXPECT_EQ(info.recorded.date, expected[n].date) << n;
    EXPECT_EQ(info.recorded.time, expected[n].time) << n;
    EXPECT_EQ(info.damaged_audio, expected[n].audio) << n;
    // The same from the subcode alone, with every VAUX pack blanked.
    Bytes frame(FrameOf(recordings, n).begin(), FrameOf(recordings, n).end());
    for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
      for (int v = 0; v < dv::kVauxBlocksPerSequence; ++v) {
        for (int k = 0; k < dv::kPacksPerVauxBlock; ++k) {
          PutPack(frame, VauxPackOffset(s, v, k), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
        }
      }
    }
    dv::RecDateTime recorded;
    ASSERT_TRUE(dv::ReadRecDateTime(frame, dv::kDv25_625, recorded)) << n;
    EXPECT_EQ(recorded.date, expected[n].date) << n;
    EXPECT_EQ(recorded.time, expected[n].time) << n;
  }
}

}  // namespace
