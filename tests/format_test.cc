// Frames of every DV format: recognised from ffmpeg's samples with the format an independent
// reader gives, rejected where the header disagrees with the blocks, and read for damage,
// timecode, aspect and audio over all their channels.
#include "dv/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <ostream>
#include <random>

#include "dv/format_info.h"
#include "tests/frame_builder.h"

namespace dv {
// Failures show the numbers.
void PrintTo(const Timecode& t, std::ostream* out);  // format_info_test.cc's
void PrintTo(const Format* f, std::ostream* out) { *out << (f ? f->name : "no frame"); }
}  // namespace dv

namespace {

using namespace testing_dv;

struct Sample {
  const char* file;
  const dv::Format* format;
  int frames;
  dv::Timecode first_timecode;
  bool drop_frame;
  dv::Aspect aspect;
  std::optional<dv::AudioMode> audio;
};

constexpr dv::AudioMode kStereo48k{2, 48000, 16};
using dv::Aspect;

// What Debian's mediainfo 23.x (commercial name, frame rate, aspect, first timecode, "Time
// code of first frame") and ffprobe (sizes, audio streams) say of each sample; the format's
// name follows the commercial name with the header's system.
const Sample kSamples[] = {
    // DVCAM 720x576 25 fps 4:2:0 4:3; 2 ch 48 kHz 16 bit; 10:20:30:04.
    {"pal.dv", &dv::kDv25_625, 4, {10, 20, 30, 4}, false, Aspect::k4x3, kStereo48k},
    // DVCAM 720x576 16:9; 2 ch 32 kHz 16 bit.
    {"dv25_625_wide_32k.dv",
     &dv::kDv25_625,
     2,
     {1, 2, 3, 4},
     false,
     Aspect::k16x9,
     dv::AudioMode{2, 32000, 16}},
    // DVCPRO 720x576 25 fps 4:1:1 4:3.
    {"dvcpro25_625.dv", &dv::kDvcpro25_625, 2, {1, 2, 3, 4}, false, Aspect::k4x3, kStereo48k},
    // DVCPRO 720x480 29.970 fps 4:1:1 4:3; 00:00:00:00.
    {"ntsc.dv", &dv::kDvcpro25_525, 4, {0, 0, 0, 0}, false, Aspect::k4x3, kStereo48k},
    // DVCPRO 720x480; drop-frame 00:00:59;28 (TimeCode_DropFrame: Yes).
    {"ntsc_drop_frame.dv", &dv::kDvcpro25_525, 4, {0, 0, 59, 28}, true, Aspect::k4x3, kStereo48k},
    // DVCPRO 720x480 29.970 fps 4:3, two stereo streams (ffprobe): four channels.
    {"dvcpro50_525.dv",
     &dv::kDvcpro50_525,
     2,
     {0, 0, 59, 28},
     true,
     Aspect::k4x3,
     dv::AudioMode{4, 48000, 16}},
    // DVCPRO 720x576 25 fps 4:3, two stereo streams.
    {"dvcpro50_625.dv",
     &dv::kDvcpro50_625,
     2,
     {1, 2, 3, 4},
     false,
     Aspect::k4x3,
     dv::AudioMode{4, 48000, 16}},
    // DVCPRO HD 1440x1080 25 fps 16:9, four stereo streams (ffprobe): eight channels.
    {"dvcprohd_1080i50.dv",
     &dv::kDvcproHd1080i50,
     1,
     {1, 2, 3, 4},
     false,
     Aspect::k16x9,
     dv::AudioMode{8, 48000, 16}},
    // DVCPRO HD 1280x1080 29.970 fps 16:9; 00:00:59;28.
    {"dvcprohd_1080i60.dv",
     &dv::kDvcproHd1080i60,
     1,
     {0, 0, 59, 28},
     true,
     Aspect::k16x9,
     dv::AudioMode{8, 48000, 16}},
    // DVCPRO HD 960x720 50 fps 16:9, no audio; timecode 01:02:03:02 (frame pairs).
    {"dvcprohd_720p50.dv",
     &dv::kDvcproHd720p50,
     2,
     {1, 2, 3, 2},
     false,
     Aspect::k16x9,
     std::nullopt},
    // DVCPRO HD 960x720 59.940 fps 16:9, no audio; 01:02:03:02.
    {"dvcprohd_720p60.dv",
     &dv::kDvcproHd720p60,
     2,
     {1, 2, 3, 2},
     false,
     Aspect::k16x9,
     std::nullopt},
};

dv::Bytes FrameOf(const Bytes& data, const dv::Format& format, int n) {
  return dv::Bytes(data).subspan(n * format.frame_size(), format.frame_size());
}

TEST(Formats, TableHoldsTheStandardsNumbers) {
  struct Row {
    const dv::Format& format;
    std::size_t frame_size;
    int video_blocks;
    dv::FrameRate rate;
  };
  const Row rows[] = {
      {dv::kDv25_625, 144000, 1620, {25, 1}},        // IEC 61834: 12 sequences of 135 video blocks
      {dv::kDv25_525, 120000, 1350, {30000, 1001}},  // 10 sequences
      {dv::kDvcpro25_625, 144000, 1620, {25, 1}},    // SMPTE 314M at 25 Mbit/s
      {dv::kDvcpro25_525, 120000, 1350, {30000, 1001}},     //
      {dv::kDvcpro50_625, 288000, 3240, {25, 1}},           // two channels
      {dv::kDvcpro50_525, 240000, 2700, {30000, 1001}},     //
      {dv::kDvcproHd1080i50, 576000, 6480, {25, 1}},        // SMPTE 370M: four channels
      {dv::kDvcproHd1080i60, 480000, 5400, {30000, 1001}},  //
      {dv::kDvcproHd720p50, 288000, 3240, {50, 1}},         // two channels, 50 frames
      {dv::kDvcproHd720p60, 240000, 2700, {60000, 1001}},   // 59.94 frames
  };
  ASSERT_EQ(std::size(rows), dv::kFormats.size());
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const dv::Format& f = rows[i].format;
    EXPECT_EQ(dv::kFormats[i], &f) << f.name;
    EXPECT_EQ(f.frame_size(), rows[i].frame_size) << f.name;
    EXPECT_EQ(f.video_blocks(), rows[i].video_blocks) << f.name;
    EXPECT_EQ(f.rate, rows[i].rate) << f.name;
  }
  EXPECT_EQ(dv::kDvcpro50_525.name, "DVCPRO50 525/60");
  EXPECT_EQ(dv::kDvcproHd1080i50.name, "DVCPRO HD 1080i50");
}

// Each sample: every frame recognised with its format, the search finds them one after the
// other, and no offset within a frame starts one (not the start of its second channel).
TEST(FrameFormatAt, FfmpegSamplesOfEveryFormat) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const Bytes data = ReadSample(s.file);
    const dv::Format& format = *s.format;
    ASSERT_EQ(data.size(), s.frames * format.frame_size());
    for (int n = 0; n < s.frames; ++n) {
      EXPECT_EQ(dv::FrameFormatAt(dv::Bytes(data).subspan(n * format.frame_size())), &format);
    }
    const dv::Bytes all(data);
    std::size_t at = 0;
    for (int n = 0; n < s.frames; ++n) {
      const dv::Format* found = nullptr;
      const std::size_t o = dv::FindFrameFormat(all.subspan(at), dv::kMaxFrameSize, found);
      ASSERT_EQ(at + o, n * format.frame_size());
      EXPECT_EQ(found, &format);
      at += o + 1;
    }
    const dv::Format* found = nullptr;
    EXPECT_EQ(dv::FindFrameFormat(all.subspan(at), dv::kMaxFrameSize, found), dv::kNoFrame);
    for (int c = 1; c < format.channels; ++c) {
      EXPECT_EQ(dv::FrameFormatAt(all.subspan(c * format.sequences * dv::kSequenceSize)), nullptr);
    }
  }
}

// The readers of a clean frame of each sample against the independent reader's facts.
TEST(ReadFrameInfo, FfmpegSamplesOfEveryFormat) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const Bytes data = ReadSample(s.file);
    dv::FormatFrameInfo info;
    dv::ReadFrameInfo(FrameOf(data, *s.format, 0), *s.format, info);
    EXPECT_EQ(info.format, s.format);
    EXPECT_EQ(info.video.video_blocks, static_cast<std::uint32_t>(s.format->video_blocks()));
    EXPECT_EQ(info.video.damaged_blocks, 0u);
    EXPECT_EQ(info.damaged_audio, dv::FrameSequenceCounts{});
    ASSERT_TRUE(info.timecode.has_value());
    EXPECT_EQ(info.timecode->value, s.first_timecode);
    EXPECT_EQ(info.timecode->drop_frame, s.drop_frame);
    EXPECT_EQ(info.aspect, s.aspect);
    EXPECT_EQ(info.audio, s.audio);
    // ffmpeg writes the Unix epoch when given no creation time; mediainfo's "Recorded date":
    // 1970-01-01 00:00:00.000 (pal.dv and ntsc.dv alike).
    EXPECT_EQ(info.recorded.date, (dv::RecDate{1970, 1, 1}));
    EXPECT_EQ(info.recorded.time, (dv::RecTime{0, 0, 0}));
    dv::FormatFrameInfo known;
    dv::ReadFrameInfo(FrameOf(data, *s.format, 0), *s.format, dv::CleanVideoCount(*s.format),
                      known);
    EXPECT_EQ(known, info);
  }
}

// A header that disagrees with the blocks after it, and blocks that break the layout, in
// frames that are otherwise whole: none is a frame. Each starts from two frames of a sample.
TEST(FrameFormatAt, HeaderMustAgreeWithLayout) {
  // The first source pack of a frame: pack 0 of sequence 0's first VAUX block (PC3 at +3).
  constexpr std::size_t kSource = BlockOffset(0, dv::kFirstVauxBlock) + dv::kFirstVauxPackOffset;
  struct Case {
    const char* what;
    const char* file;
    std::function<void(Bytes&)> change;
    const dv::Format* expected;
  };
  const Case cases[] = {
      {"unchanged DV25", "pal.dv", [](Bytes&) {}, &dv::kDv25_625},
      {"unchanged HD", "dvcprohd_720p60.dv", [](Bytes&) {}, &dv::kDvcproHd720p60},
      // APT 1 in a 625/50 frame of 25 Mbit/s: the same blocks are a DVCPRO25 frame.
      {"APT names DVCPRO25", "pal.dv", [](Bytes& d) { d[4] = 0xF9; }, &dv::kDvcpro25_625},
      {"APT 0 names DV25 in 525/60", "ntsc.dv", [](Bytes& d) { d[4] = 0xF8; }, &dv::kDv25_525},
      // A frame without any source pack is taken as 25 Mbit/s.
      {"no source pack", "ntsc.dv",
       [](Bytes& d) {
         for (int s = 0; s < 10; ++s) {
           for (int v = 0; v < 3; ++v) {
             for (int k = 0; k < 15; ++k) {
               if (d[VauxPackOffset(s, v, k)] == 0x60) d[VauxPackOffset(s, v, k)] = 0xFF;
             }
           }
         }
       },
       &dv::kDvcpro25_525},
      {"header says 525/60 in a 625/50 frame", "pal.dv", [](Bytes& d) { d[3] &= 0x7F; }, nullptr},
      {"header says 625/50 in a 525/60 frame", "ntsc.dv", [](Bytes& d) { d[3] |= 0x80; }, nullptr},
      {"source pack's system disagrees", "pal.dv", [](Bytes& d) { d[kSource + 3] &= 0xDF; },
       nullptr},
      {"source pack says 50 Mbit/s in a DV25 stream", "pal.dv",
       [](Bytes& d) { d[kSource + 3] = 0xE4; }, nullptr},
      {"source pack says 1080 lines in a DVCPRO50 stream", "dvcpro50_625.dv",
       [](Bytes& d) { d[kSource + 3] = 0xF4; }, nullptr},
      {"source pack names no format", "pal.dv", [](Bytes& d) { d[kSource + 3] = 0xFF; }, nullptr},
      {"second channel's FSC bit clear in one block", "dvcpro50_525.dv",
       [](Bytes& d) { d[BlockOffset(10 + 7, 70) + 1] &= 0xF7; }, nullptr},
      {"fourth channel's FSP bit set in one block", "dvcprohd_1080i60.dv",
       [](Bytes& d) { d[BlockOffset(30 + 9, 149) + 1] |= 0x04; }, nullptr},
      {"last sequence number wrong", "dvcprohd_1080i60.dv",
       [](Bytes& d) { d[BlockOffset(39, 149) + 1] = 0x8B; }, nullptr},
      {"an audio block given SCT 4 in the second channel", "dvcprohd_720p50.dv",
       [](Bytes& d) { d[BlockOffset(12 + 3, 22)] = 0x96; }, nullptr},
      {"a frame one byte short", "dvcpro50_625.dv", [](Bytes& d) { d.resize(288000 - 1); },
       nullptr},
  };
  for (const Case& c : cases) {
    Bytes data = ReadSample(c.file);
    c.change(data);
    EXPECT_EQ(dv::FrameFormatAt(data), c.expected) << c.what;
  }
}

// Damage put into known video blocks of every channel: the totals, the STA histogram and the
// sequence each lies in, over the whole frame.
TEST(CountVideoErrors, EveryFormatEveryChannel) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const dv::Format& format = *s.format;
    Bytes frame = ReadSample(s.file);
    frame.resize(format.frame_size());
    // One block in the first and the last sequence of each channel, with STA 1 ... and the
    // last block of the frame with STA 15.
    dv::FrameSequenceCounts expected{};
    dv::StaHistogram sta{};
    int put = 0;
    for (int c = 0; c < format.channels; ++c) {
      for (const int s_in_channel : {0, format.sequences - 1}) {
        const int seq = c * format.sequences + s_in_channel;
        SetSta(frame, BlockOffset(seq, 7 + c), 1 + put % 7);
        ++sta[1 + put % 7];
        ++expected[seq];
        ++put;
      }
    }
    SetSta(frame, BlockOffset(format.total_sequences() - 1, 149), 15);
    ++sta[15];
    ++expected[format.total_sequences() - 1];
    ++put;
    bool damaged = false;
    EXPECT_EQ(dv::FrameFormatAt(ReadSample(s.file), damaged), &format);
    EXPECT_FALSE(damaged) << "clean";
    // STA plays no part in recognition, and the frame test tells damage as the count does.
    EXPECT_EQ(dv::FrameFormatAt(frame, damaged), &format);
    EXPECT_TRUE(damaged);

    dv::VideoErrorCount count;
    EXPECT_TRUE(dv::CountVideoErrors(frame, format, count));
    EXPECT_EQ(count.video_blocks, static_cast<std::uint32_t>(format.video_blocks()));
    EXPECT_EQ(count.damaged_blocks, static_cast<std::uint32_t>(put));
    sta[0] = count.video_blocks - count.damaged_blocks;
    EXPECT_EQ(count.sta, sta);
    dv::FrameSequenceCounts per_sequence;
    EXPECT_TRUE(dv::CountDamagePerSequence(frame, format, per_sequence));
    EXPECT_EQ(per_sequence, expected);
    dv::FormatFrameInfo counted, known;
    dv::ReadFrameInfo(frame, format, counted);
    dv::ReadFrameInfo(frame, format, count, known);
    EXPECT_EQ(counted, known);
    EXPECT_EQ(known.damaged_video, expected);
  }
}

// Each channel's header block of ffmpeg's frames: only the first channel's starts a frame of its
// format (a one-channel format's channel bits are not examined).
TEST(StartsFirstChannel, OnlyTheFirstChannelOfEveryFormat) {
  for (const Sample& s : kSamples) {
    SCOPED_TRACE(s.file);
    const dv::Format& format = *s.format;
    const Bytes frame = ReadSample(s.file);
    for (int c = 0; c < format.channels; ++c) {
      const std::uint8_t* header = frame.data() + c * format.sequences * dv::kSequenceSize;
      EXPECT_EQ(dv::StartsFirstChannel(header, format), c == 0) << "channel " << c;
    }
    if (format.channels > 1) continue;
    Bytes other = frame;
    other[dv::kSequenceByte] |= 0x0C;  // channel bits of a later channel
    EXPECT_TRUE(dv::StartsFirstChannel(other.data(), format));
  }
}

// Error codes put into one audio block of each half of every channel; 12-bit where a half's
// source pack says so, the other halves still 16-bit.
TEST(CountAudioErrors, EveryHalfOfEveryChannel) {
  for (const dv::Format* format : {&dv::kDvcpro50_625, &dv::kDvcproHd1080i60}) {
    SCOPED_TRACE(format->name);
    Bytes frame =
        ReadSample(format == &dv::kDvcpro50_625 ? "dvcpro50_625.dv" : "dvcprohd_1080i60.dv");
    frame.resize(format->frame_size());
    dv::FrameSequenceCounts expected{};
    for (int h = 0; h < format->audio_halves(); ++h) {
      // The half's last sequence, audio block h % 9, sample h.
      const int seq = (h + 1) * format->sequences_per_half() - 1;
      SetSample16(frame, AudioBlockOffset(seq, h % 9), h, 0x8000);
      ++expected[seq];
    }
    dv::FrameSequenceCounts blocks;
    EXPECT_TRUE(dv::CountAudioErrors(frame, *format, blocks));
    EXPECT_EQ(blocks, expected);

    // Half 1 made 12-bit by its source packs, its samples silence: its 16-bit code is gone,
    // a 12-bit code counts.
    const int first = format->sequences_per_half();
    for (int s = first; s < 2 * first; ++s) {
      for (int q = 0; q < 9; ++q) {
        const std::size_t pack = AudioBlockOffset(s, q) + dv::kAauxPackOffset;
        if (frame[pack] == dv::kAudioSourcePack) frame[pack + 4] = (frame[pack + 4] & 0xF8) | 1;
        std::fill_n(frame.begin() + AudioBlockOffset(s, q) + dv::kAudioDataOffset,
                    dv::kAudioDataSize, 0);
      }
    }
    EXPECT_EQ(dv::AudioQuantization(frame, *format, 1), dv::kQuantization12Bit);
    EXPECT_EQ(dv::AudioQuantization(frame, *format, 0), dv::kQuantization16Bit);
    expected[2 * first - 1] = 0;
    EXPECT_EQ((dv::CountAudioErrors(frame, *format, blocks), blocks), expected);
    SetSample12(frame, AudioBlockOffset(first + 1, 4), 47, 0x800);
    expected[first + 1] = 1;
    EXPECT_EQ((dv::CountAudioErrors(frame, *format, blocks), blocks), expected);
  }
}

// The timecode as most copies give it. Copies are set in pal.dv's first frame, whose 96
// timecode packs all read 10:20:30:04 (FR set in sequences 0-5, clear in 6-11).
// The error code looked for in words against the samples decoded one by one, over blocks whose
// bytes are mostly the code's own bytes and their neighbours: near misses in every lane.
TEST(HasAudioErrorCode, AgreesWithTheSamplesOneByOne) {
  const auto one_by_one = [](const std::uint8_t* b, std::uint8_t quantization) {
    if (quantization == dv::kQuantization16Bit) {
      for (std::size_t i = 0; i < dv::kAudioDataSize; i += 2) {
        if ((b[i] << 8 | b[i + 1]) == dv::kAudioError16Bit) return true;
      }
      return false;
    }
    for (std::size_t i = 0; i < dv::kAudioDataSize; i += 3) {
      if ((b[i] << 4 | b[i + 2] >> 4) == dv::kAudioError12Bit) return true;
      if ((b[i + 1] << 4 | (b[i + 2] & 0x0F)) == dv::kAudioError12Bit) return true;
    }
    return false;
  };
  std::mt19937 random(7);
  const std::uint8_t near[] = {0x80, 0x80, 0x00, 0x08, 0x01, 0x7F, 0x81, 0xF0, 0x0F};
  int found[2] = {0, 0};
  for (int n = 0; n < 20000; ++n) {
    std::array<std::uint8_t, dv::kAudioDataSize> block;
    for (std::uint8_t& byte : block) {
      byte = random() % 4 == 0 ? static_cast<std::uint8_t>(random()) : near[random() % 9];
    }
    for (const std::uint8_t quantization : {dv::kQuantization16Bit, dv::kQuantization12Bit}) {
      const bool expected = one_by_one(block.data(), quantization);
      ASSERT_EQ(dv::HasAudioErrorCode(block.data(), quantization), expected) << n;
      found[quantization == dv::kQuantization12Bit] += expected;
    }
  }
  // Both answers were asked for many times over.
  EXPECT_GT(found[0], 1000);
  EXPECT_LT(found[0], 19000);
  EXPECT_GT(found[1], 1000);
  EXPECT_LT(found[1], 19000);
}

TEST(ReadVotedTimecode, Cases) {
  const auto blank = [](Bytes& f, int from, int to) {
    for (int s = from; s < to; ++s) {
      for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 6; ++j)
          PutPack(f, SubcodePackOffset(s, c, j), {0x13, 0xFF, 0xFF, 0xFF, 0xFF});
      }
    }
  };
  // 00:00:00:05 in every slot of sequences `from` ... `to` - 1.
  const auto put = [](Bytes& f, int from, int to, std::uint8_t frames) {
    for (int s = from; s < to; ++s) {
      for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 6; ++j) PutPack(f, SubcodePackOffset(s, c, j), {0x13, frames, 0, 0, 0});
      }
    }
  };
  struct Case {
    const char* what;
    std::function<void(Bytes&)> change;
    std::optional<dv::Timecode> value;
    unsigned copies;
  };
  const Case cases[] = {
      {"every copy agrees", [](Bytes&) {}, dv::Timecode{10, 20, 30, 4}, 96},
      // Decks drop subcode: sequences 6-11, whose FR flag is clear, still carry it.
      {"sequences 0-5 blank", [&](Bytes& f) { blank(f, 0, 6); }, dv::Timecode{10, 20, 30, 4}, 24},
      {"one copy left",
       [&](Bytes& f) {
         blank(f, 0, 12);
         PutPack(f, SubcodePackOffset(11, 1, 5), {0x13, 0x04, 0xB0, 0xA0, 0xD0});
       },
       dv::Timecode{10, 20, 30, 4}, 1},
      {"most copies win", [&](Bytes& f) { put(f, 0, 2, 0x05); }, dv::Timecode{10, 20, 30, 4}, 72},
      {"most copies win over the first", [&](Bytes& f) { put(f, 5, 12, 0x05); },
       dv::Timecode{0, 0, 0, 5}, 84},
      // 72 against 72: the value met first in frame order.
      {"a tie goes to the first", [&](Bytes& f) { put(f, 6, 12, 0x05); },
       dv::Timecode{10, 20, 30, 4}, 72},
      {"invalid copies do not vote",
       [&](Bytes& f) {
         blank(f, 0, 12);
         put(f, 0, 11, 0x25);  // frame 25 does not exist at 25 frames a second
         PutPack(f, SubcodePackOffset(11, 0, 2), {0x13, 0x24, 0x59, 0x59, 0x23});
       },
       dv::Timecode{23, 59, 59, 24}, 1},
      {"no valid copy", [&](Bytes& f) { blank(f, 0, 12); }, std::nullopt, 0},
      {"no timecode pack",
       [&](Bytes& f) {
         for (int s = 0; s < 12; ++s) {
           for (int c = 0; c < 2; ++c) {
             for (int j = 0; j < 6; ++j) f[SubcodePackOffset(s, c, j)] = 0xFF;
           }
         }
       },
       std::nullopt, 0},
  };
  for (const Case& c : cases) {
    Bytes frame = ReadSample("pal.dv");
    frame.resize(dv::kFrameSize);
    c.change(frame);
    dv::VotedTimecode timecode{{99, 99, 99, 99}, true, 99};
    const dv::VotedTimecode untouched = timecode;
    const bool found = dv::ReadVotedTimecode(frame, dv::kDv25_625, timecode);
    ASSERT_EQ(found, c.value.has_value()) << c.what;
    if (!found) {
      EXPECT_EQ(timecode, untouched) << c.what;
      continue;
    }
    EXPECT_EQ(timecode.value, *c.value) << c.what;
    EXPECT_EQ(timecode.copies, c.copies) << c.what;
    EXPECT_FALSE(timecode.drop_frame) << c.what;
  }
}

// Drop-frame counting in 525/60: ffmpeg's four frames from 00:00:59;28 skip ;00 and ;01 of
// minute 1 (mediainfo: TimeCode_DropFrame Yes); a copy naming a dropped number is not valid,
// and frame 29 is valid at 30 frames where it is not at 25.
TEST(ReadVotedTimecode, DropFrame525) {
  const Bytes data = ReadSample("ntsc_drop_frame.dv");
  const dv::Timecode expected[] = {{0, 0, 59, 28}, {0, 0, 59, 29}, {0, 1, 0, 2}, {0, 1, 0, 3}};
  for (int n = 0; n < 4; ++n) {
    dv::VotedTimecode timecode;
    ASSERT_TRUE(
        dv::ReadVotedTimecode(FrameOf(data, dv::kDvcpro25_525, n), dv::kDvcpro25_525, timecode));
    EXPECT_EQ(timecode.value, expected[n]) << n;
    EXPECT_TRUE(timecode.drop_frame) << n;
    // ffmpeg fills all 12 sync blocks of sequences 0-5 with the pack, 4 of those of 6-9.
    EXPECT_EQ(timecode.copies, 6 * 12 + 4 * 4u) << n;
  }
  struct Case {
    const char* what;
    Pack pack;
    bool valid;
  };
  const Case cases[] = {
      {"01:00;00 is dropped", {0x13, 0x40, 0x00, 0x01, 0x00}, false},
      {"01:00;01 is dropped", {0x13, 0x41, 0x00, 0x01, 0x00}, false},
      {"01:00;02 is not", {0x13, 0x42, 0x00, 0x01, 0x00}, true},
      {"10:00;00 is not: every tenth minute keeps them", {0x13, 0x40, 0x00, 0x10, 0x00}, true},
      {"without the flag 01:00:00 is counted", {0x13, 0x00, 0x00, 0x01, 0x00}, true},
      {"frame 29", {0x13, 0x29, 0x00, 0x00, 0x00}, true},
      {"frame 30", {0x13, 0x30, 0x00, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    Bytes frame(data.begin(), data.begin() + 120000);
    for (int s = 0; s < 10; ++s) {
      for (int b = 0; b < 2; ++b) {
        for (int j = 0; j < 6; ++j) PutPack(frame, SubcodePackOffset(s, b, j), c.pack);
      }
    }
    dv::VotedTimecode timecode;
    EXPECT_EQ(dv::ReadVotedTimecode(frame, dv::kDvcpro25_525, timecode), c.valid) << c.what;
  }
}

// The audio source pack's fields, set in every pack of a DV25 frame.
TEST(ReadAudioMode, SourcePackFields) {
  struct Case {
    const char* what;
    std::uint8_t pc3, pc4;
    std::optional<dv::AudioMode> mode;
  };
  const Case cases[] = {
      {"48 kHz 16-bit stereo", 0xE0, 0x80, dv::AudioMode{2, 48000, 16}},
      {"44.1 kHz", 0xE0, 0x88, dv::AudioMode{2, 44100, 16}},
      {"32 kHz 12-bit: four channels", 0xE0, 0x91, dv::AudioMode{4, 32000, 12}},
      {"32 kHz 16-bit stays two", 0xE0, 0x90, dv::AudioMode{2, 32000, 16}},
      {"audio signal type 2: four", 0xE2, 0x80, dv::AudioMode{4, 48000, 16}},
      {"audio signal type 3: eight", 0xE3, 0x80, dv::AudioMode{8, 48000, 16}},
      {"frequency 3 is none", 0xE0, 0x98, std::nullopt},
      {"quantisation 2 is none", 0xE0, 0x82, std::nullopt},
      {"audio signal type 1 is none", 0xE1, 0x80, std::nullopt},
  };
  for (const Case& c : cases) {
    Bytes frame = ReadSample("pal.dv");
    frame.resize(dv::kFrameSize);
    for (int s = 0; s < 12; ++s) {
      for (int q = 0; q < 9; ++q) {
        const std::size_t pack = AudioBlockOffset(s, q) + dv::kAauxPackOffset;
        if (frame[pack] != dv::kAudioSourcePack) continue;
        frame[pack + 3] = c.pc3;
        frame[pack + 4] = c.pc4;
      }
    }
    EXPECT_EQ(dv::ReadAudioMode(frame, dv::kDv25_625), c.mode) << c.what;
  }
}

// The display select mode of the source control pack: 16:9 for 010, and for 111 only in an
// IEC 61834 frame (APT 0).
TEST(ReadAspect, DisplayModes) {
  struct Case {
    const char* what;
    std::uint8_t display;
    std::uint8_t apt;
    Aspect aspect;
  };
  const Case cases[] = {
      {"000: 4:3", 0b000, 0, Aspect::k4x3},
      {"010: 16:9", 0b010, 0, Aspect::k16x9},
      {"010 in DVCPRO25: 16:9", 0b010, 1, Aspect::k16x9},
      {"111 in DV25: 16:9", 0b111, 0, Aspect::k16x9},
      {"111 in DVCPRO25: 4:3", 0b111, 1, Aspect::k4x3},
      {"001 (14:9 letterbox): 4:3", 0b001, 0, Aspect::k4x3},
  };
  for (const Case& c : cases) {
    Bytes frame = ReadSample("pal.dv");
    frame.resize(dv::kFrameSize);
    frame[4] = static_cast<std::uint8_t>(0xF8 | c.apt);
    for (int s = 0; s < 12; ++s) {
      for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 15; ++k) {
          const std::size_t pack = VauxPackOffset(s, v, k);
          if (frame[pack] == 0x61) frame[pack + 2] = (frame[pack + 2] & 0xF8) | c.display;
        }
      }
    }
    const dv::Format& format = c.apt == 0 ? dv::kDv25_625 : dv::kDvcpro25_625;
    EXPECT_EQ(dv::FrameFormatAt(frame), &format) << c.what;
    EXPECT_EQ(dv::ReadAspect(frame, format), c.aspect) << c.what;
  }
  Bytes frame = ReadSample("pal.dv");
  for (int s = 0; s < 12; ++s) {
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < 15; ++k) frame[VauxPackOffset(s, v, k)] = 0xFF;
    }
  }
  EXPECT_EQ(dv::ReadAspect(frame, dv::kDv25_625), Aspect::kUnknown) << "no control pack";
}

// A tape of NTSC frames, then PAL frames, then DVCPRO50, with junk between: each found with its
// own format, and the 625/50 frame test takes only the PAL frames and DVCPRO50's channels.
TEST(FindFrameFormat, MixedStream) {
  const Bytes ntsc = ReadSample("ntsc.dv");
  const Bytes pal = ReadSample("pal.dv");
  const Bytes fifty = ReadSample("dvcpro50_625.dv");
  const Bytes data = Concat({ntsc, Junk(1000), pal, Junk(77, 2), fifty});
  const dv::Bytes all(data);
  std::vector<std::pair<std::size_t, const dv::Format*>> found;
  for (std::size_t at = 0;;) {
    const dv::Format* format = nullptr;
    const std::size_t o = dv::FindFrameFormat(all.subspan(at), dv::kMaxFrameSize, format);
    if (o == dv::kNoFrame) break;
    found.emplace_back(at + o, format);
    at += o + format->frame_size();
  }
  const std::size_t pal_at = ntsc.size() + 1000;
  const std::size_t fifty_at = pal_at + pal.size() + 77;
  const std::vector<std::pair<std::size_t, const dv::Format*>> expected = {
      {0, &dv::kDvcpro25_525},           {120000, &dv::kDvcpro25_525},
      {240000, &dv::kDvcpro25_525},      {360000, &dv::kDvcpro25_525},
      {pal_at, &dv::kDv25_625},          {pal_at + 144000, &dv::kDv25_625},
      {pal_at + 288000, &dv::kDv25_625}, {pal_at + 432000, &dv::kDv25_625},
      {fifty_at, &dv::kDvcpro50_625},    {fifty_at + 288000, &dv::kDvcpro50_625},
  };
  EXPECT_EQ(found, expected);
  for (const auto& [at, format] : expected) {
    EXPECT_EQ(dv::IsFrameStart(all.subspan(at)), format != &dv::kDvcpro25_525) << at;
  }
  EXPECT_TRUE(dv::IsFrameStart(all.subspan(fifty_at + 144000)));  // a DVCPRO50 channel
}

// Short, foreign and misaligned data: no frame, and no read past the end.
TEST(FrameFormatAt, ShortAndForeignData) {
  const Bytes frame = ReadSample("ntsc.dv");
  for (const std::size_t size :
       {std::size_t{0}, std::size_t{79}, std::size_t{160}, dv::kMinFrameSize - 1}) {
    EXPECT_EQ(dv::FrameFormatAt(dv::Bytes(frame).first(size)), nullptr) << size;
  }
  EXPECT_EQ(dv::FrameFormatAt(Junk(dv::kMaxFrameSize)), nullptr);
  EXPECT_EQ(dv::FrameFormatAt(Bytes(dv::kMaxFrameSize, 0)), nullptr);
  for (std::size_t o = 1; o < 200; ++o) {
    EXPECT_EQ(dv::FrameFormatAt(dv::Bytes(frame).subspan(o)), nullptr) << o;
  }
  const dv::Format* format = &dv::kDv25_625;
  EXPECT_EQ(dv::FindFrameFormat(dv::Bytes(frame).first(dv::kMinFrameSize - 1), 10, format),
            dv::kNoFrame);
  EXPECT_EQ(format, nullptr);
}

}  // namespace

namespace {

// The candidate search passes many offsets at a time and the last few one by one: a frame is
// found wherever it lies against those steps, and never past the last offset asked for.
TEST(FindFrameCandidate, FindsAFrameAtEveryAlignmentUpToTheLastOffset) {
  const Bytes ntsc = ReadSample("ntsc.dv");
  for (std::size_t shift = 0; shift < 40; ++shift) {
    // Zeros pass the block numbers' test everywhere and fail at the subcode block's section.
    const Bytes data = Concat({Bytes(shift, 0), ntsc});
    const dv::Bytes all(data);
    EXPECT_EQ(dv::FindFrameCandidate(all, dv::kMaxFrameSize), shift);
    EXPECT_EQ(dv::FindFrameCandidate(all, shift), shift);  // the last offset asked for
    if (shift > 0) {
      EXPECT_EQ(dv::FindFrameCandidate(all, shift - 1), dv::kNoFrame) << shift;
    }
    // Only the smallest frame's bytes must follow the offset.
    EXPECT_EQ(dv::FindFrameCandidate(all.first(shift + dv::kMinFrameSize), 1000), shift);
    EXPECT_EQ(dv::FindFrameCandidate(all.first(shift + dv::kMinFrameSize - 1), 1000), dv::kNoFrame);
  }
}

}  // namespace
