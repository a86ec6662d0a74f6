// The merge's pure parts: the alignment of captures' frame records to one tape, and the
// block-by-block rebuilding of a frame from its copies.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <optional>
#include <set>
#include <vector>

#include "dv/format_info.h"
#include "merge/alignment.h"
#include "merge/rebuild.h"
#include "tests/frame_builder.h"

namespace {

using namespace testing_dv;
using merge::FrameRecord;
using merge::kAbsent;

// A frame record as alignment sees it: a timecode (-1: none), a recording date and time code
// (0: none) and a picture (0: unknown; otherwise fingerprint block 0 read without error).
struct F {
  std::int32_t timecode;
  std::uint64_t recorded = 0;
  std::uint32_t picture = 0;
};

std::vector<FrameRecord> Capture(std::initializer_list<F> frames) {
  std::vector<FrameRecord> records;
  for (const F& f : frames) {
    FrameRecord& r = records.emplace_back();
    r.timecode = f.timecode;
    r.rec_date_time = f.recorded;
    r.fingerprint[0] = f.picture;
    r.fingerprint_clean = f.picture != 0 ? 1 : 0;
  }
  return records;
}

std::vector<FrameRecord> Timecodes(std::int32_t first, int count) {
  std::vector<FrameRecord> records = Capture({});
  for (int i = 0; i < count; ++i) records.push_back(Capture({{first + i}})[0]);
  return records;
}

std::vector<FrameRecord> Join(std::vector<FrameRecord> a, const std::vector<FrameRecord>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

using Rows = std::vector<std::vector<std::int32_t>>;

Rows RowsOf(const merge::Alignment& alignment) {
  Rows rows;
  for (std::size_t t = 0; t < alignment.frames(); ++t) {
    const auto copies = alignment.Copies(t);
    rows.emplace_back(copies.begin(), copies.end());
  }
  return rows;
}

constexpr std::int32_t _ = kAbsent;
// Recording date and time codes of two recordings (date in the high bits, as the index packs).
constexpr std::uint64_t kMorning = std::uint64_t{20241214} << 20 | 1001;
constexpr std::uint64_t kEvening = std::uint64_t{20241231} << 20 | 2001;

TEST(Align, Cases) {
  struct Case {
    const char* what;
    std::vector<std::vector<FrameRecord>> captures;
    Rows rows;
  };
  const Case cases[] = {
      {"two whole captures", {Timecodes(100, 3), Timecodes(100, 3)}, {{0, 0}, {1, 1}, {2, 2}}},
      {"the second starts and ends at other frames",
       {Timecodes(100, 4), Timecodes(98, 4)},
       {{_, 0}, {_, 1}, {0, 2}, {1, 3}, {2, _}, {3, _}}},
      {"three frames dropped in the middle of the second",
       {Timecodes(0, 7), Join(Timecodes(0, 2), Timecodes(5, 2))},
       {{0, 0}, {1, 1}, {2, _}, {3, _}, {4, _}, {5, 2}, {6, 3}}},
      {"each drops another frame: the tape in timecode order",
       {Join(Timecodes(0, 1), Timecodes(2, 2)), Join(Timecodes(0, 2), Timecodes(3, 1))},
       {{0, 0}, {_, 1}, {1, _}, {2, 2}}},
      {"a frame without timecode follows the one before",
       {Timecodes(0, 4), Capture({{0}, {1}, {-1}, {3}})},
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"frames without timecode before the first with one",
       {Timecodes(10, 3), Capture({{-1}, {-1}, {12}})},
       {{0, 0}, {1, 1}, {2, 2}}},
      {"timecode restarts: the recording date and time tell which",
       {Capture({{0, kMorning}, {1, kMorning}, {0, kEvening}, {1, kEvening}}),
        Capture({{0, kEvening}, {1, kEvening}})},
       {{0, _}, {1, _}, {2, 0}, {3, 1}}},
      {"timecode restarts without a date: the picture tells which",
       {Capture({{0, 0, 1}, {1, 0, 2}, {0, 0, 3}, {1, 0, 4}}), Capture({{0, 0, 3}, {1, 0, 4}})},
       {{0, _}, {1, _}, {2, 0}, {3, 1}}},
      {"timecode restarts without date or picture: the order tells",
       {Join(Timecodes(0, 3), Timecodes(0, 3)), Join(Timecodes(1, 2), Timecodes(0, 2))},
       {{0, _}, {1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, _}}},
      {"a capture without timecode by frame order",
       {Timecodes(7, 3), Capture({{-1}, {-1}, {-1}})},
       {{0, 0}, {1, 1}, {2, 2}}},
      {"no capture has timecode: frame order",
       {Capture({{-1}, {-1}}), Capture({{-1}, {-1}})},
       {{0, 0}, {1, 1}}},
      {"a capture without frames holds none", {Timecodes(0, 2), {}}, {{0, _}, {1, _}}},
  };
  for (const Case& c : cases) {
    const merge::AlignResult result = merge::Align(c.captures);
    EXPECT_EQ(result.unaligned, -1) << c.what;
    EXPECT_EQ(RowsOf(result.alignment), c.rows) << c.what;
  }
}

TEST(Align, CaptureWithoutTimecodeThatOrderCannotPlace) {
  const struct {
    const char* what;
    std::vector<std::vector<FrameRecord>> captures;
    int unaligned;
  } cases[] = {
      {"fewer frames than the tape", {Timecodes(0, 3), Capture({{-1}, {-1}})}, 1},
      {"another picture", {Capture({{0, 0, 1}}), Capture({{-1, 0, 2}})}, 1},
      {"two without timecode of different lengths",
       {Capture({{-1}}), Timecodes(0, 1), Capture({{-1}, {-1}})},
       2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(merge::Align(c.captures).unaligned, c.unaligned) << c.what;
  }
}

Rows RepeatsOf(const merge::Alignment& alignment) {
  Rows rows;
  for (std::size_t t = 0; t < alignment.frames(); ++t) {
    const auto repeats = alignment.Repeats(t);
    rows.emplace_back(repeats.begin(), repeats.end());
  }
  return rows;
}

// Frames a capture gives back to back more than once: one tape frame, every copy a source.
TEST(Align, RepeatedFrames) {
  struct Case {
    const char* what;
    std::vector<std::vector<FrameRecord>> captures;
    Rows rows;     // first copy per tape frame and capture
    Rows repeats;  // copies from it
  };
  const Case cases[] = {
      {"a stutter in one capture",
       {Capture({{1, 0, 1}, {2, 0, 2}, {2, 0, 2}, {3, 0, 3}}),
        Capture({{1, 0, 1}, {2, 0, 2}, {3, 0, 3}})},
       {{0, 0}, {1, 1}, {3, 2}},
       {{1, 1}, {2, 1}, {1, 1}}},
      {"a stutter held by no other capture is one frame",
       {Capture({{1, 0, 1}, {2, 0, 2}, {2, 0, 2}, {2, 0, 2}}), Capture({{1, 0, 1}})},
       {{0, 0}, {1, _}},
       {{1, 1}, {3, 0}}},
      {"a frozen timecode over changing pictures: every frame",
       {Capture({{5, 0, 1}, {5, 0, 2}, {5, 0, 3}}), Capture({{5, 0, 1}, {5, 0, 2}, {5, 0, 3}})},
       {{0, 0}, {1, 1}, {2, 2}},
       {{1, 1}, {1, 1}, {1, 1}}},
      {"a frozen timecode over one picture: as many frames as the fewest copies",
       {Capture({{5, 0, 1}, {5, 0, 1}, {5, 0, 1}}),
        Capture({{5, 0, 1}, {5, 0, 1}, {5, 0, 1}, {5, 0, 1}})},
       {{0, 0}, {1, 1}, {2, 2}},
       {{1, 2}, {1, 2}, {1, 2}}},
      {"the same timecode and picture recorded at another time",
       {Capture({{5, kMorning, 1}, {5, kEvening, 1}}),
        Capture({{5, kMorning, 1}, {5, kEvening, 1}})},
       {{0, 0}, {1, 1}},
       {{1, 1}, {1, 1}}},
      {"frames without timecode are never repeats",
       {Capture({{-1, 0, 1}, {-1, 0, 1}}), Capture({{-1, 0, 1}, {-1, 0, 1}})},
       {{0, 0}, {1, 1}},
       {{1, 1}, {1, 1}}},
  };
  for (const Case& c : cases) {
    const merge::AlignResult result = merge::Align(c.captures);
    EXPECT_EQ(result.foreign, -1) << c.what;
    EXPECT_EQ(RowsOf(result.alignment), c.rows) << c.what;
    EXPECT_EQ(RepeatsOf(result.alignment), c.repeats) << c.what;
  }
}

// The tape does not depend on the order the captures are given in: each tape frame is the same
// copies of the same captures in every order.
TEST(Align, CommandLineOrderDoesNotCount) {
  const std::vector<std::vector<std::vector<FrameRecord>>> cases = {
      // Each drops the frame on its side of a timecode restart, no dates, other pictures.
      {Capture({{8, 0, 1}, {9, 0, 2}, {1, 0, 4}, {2, 0, 5}}),
       Capture({{8, 0, 1}, {0, 0, 3}, {1, 0, 4}, {2, 0, 5}}),
       Capture({{8, 0, 1}, {9, 0, 2}, {0, 0, 3}, {2, 0, 5}})},
      // Unmatched frames between the same two matched ones, with recording dates.
      {Capture({{3, kMorning, 1}, {4, kMorning, 2}, {9, kEvening, 5}}),
       Capture({{3, kMorning, 1}, {0, kEvening, 3}, {9, kEvening, 5}}),
       Capture({{3, kMorning, 1}, {1, kEvening, 4}, {9, kEvening, 5}})},
      // One capture starts later and stutters.
      {Timecodes(0, 6), Join(Timecodes(3, 1), Timecodes(3, 3)), Timecodes(1, 4)},
  };
  for (std::size_t n = 0; n < cases.size(); ++n) {
    using Tape = std::vector<std::set<std::pair<std::size_t, std::int32_t>>>;
    std::optional<Tape> first;
    std::vector<std::size_t> order = {0, 1, 2};
    do {
      std::vector<std::vector<FrameRecord>> captures;
      for (const std::size_t k : order) captures.push_back(cases[n][k]);
      const merge::Alignment alignment = merge::Align(captures).alignment;
      Tape tape;  // per tape frame: (capture as first given, copy)
      for (std::size_t t = 0; t < alignment.frames(); ++t) {
        auto& copies = tape.emplace_back();
        for (std::size_t k = 0; k < order.size(); ++k) {
          if (alignment.Copies(t)[k] != kAbsent) copies.insert({order[k], alignment.Copies(t)[k]});
        }
      }
      if (!first) first = tape;
      EXPECT_EQ(tape, *first) << "case " << n << ", order " << ::testing::PrintToString(order);
    } while (std::next_permutation(order.begin(), order.end()));
    // The first two: the tape's pictures are 1 ... 5 in order; the third: timecodes 0 ... 5.
    std::vector<std::uint32_t> along;
    for (const auto& copies : *first) {
      const auto [k, copy] = *copies.begin();
      const FrameRecord& r = cases[n][k][static_cast<std::size_t>(copy)];
      along.push_back(n == 2 ? static_cast<std::uint32_t>(r.timecode) + 1 : r.fingerprint[0]);
    }
    std::vector<std::uint32_t> expected(n == 2 ? 6 : 5);
    std::iota(expected.begin(), expected.end(), 1u);
    EXPECT_EQ(along, expected) << "case " << n;
  }
}

// One timecode on every frame over pictures that recur: each frame has hundreds of frames of the
// other capture it could be, and still finds its own, the second capture starting later.
TEST(Align, FrozenTimecodeOverRecurringPictures) {
  std::vector<FrameRecord> a;
  for (int i = 0; i < 3000; ++i)
    a.push_back(Capture({{7, 0, static_cast<std::uint32_t>(1 + i % 3)}})[0]);
  const std::vector<FrameRecord> b(a.begin() + 2, a.end());
  const merge::Alignment alignment = merge::Align(std::vector{a, b}).alignment;
  ASSERT_EQ(alignment.frames(), a.size());
  std::size_t matched = 0;
  for (std::size_t t = 0; t < alignment.frames(); ++t) {
    const auto copies = alignment.Copies(t);
    EXPECT_EQ(copies[0], static_cast<std::int32_t>(t));
    if (copies[1] == kAbsent) continue;
    ++matched;
    // The same picture; which of its frames is which cannot be told and need not be.
    EXPECT_EQ(a[t].fingerprint, b[static_cast<std::size_t>(copies[1])].fingerprint) << t;
  }
  EXPECT_EQ(matched, b.size());
}

// Frames told apart by their pictures alone: picture n read whole (every fingerprint block
// without error), under timecode 100 + its place when `timed`, none otherwise.
std::vector<FrameRecord> Shown(std::initializer_list<std::vector<int>> stretches, bool timed) {
  std::vector<FrameRecord> records;
  for (const std::vector<int>& stretch : stretches) {
    for (const int n : stretch) {
      FrameRecord& r = records.emplace_back();
      r.timecode = timed ? 100 + static_cast<std::int32_t>(records.size()) : merge::kNoTimecode;
      r.fingerprint_clean = 0xFF;
      for (int k = 0; k < merge::kFingerprintBlocks; ++k)
        r.fingerprint[static_cast<std::size_t>(k)] = static_cast<std::uint32_t>(n * 16 + k + 1);
    }
  }
  return records;
}

std::vector<int> Pictures(int first, int last) {
  std::vector<int> pictures(static_cast<std::size_t>(last - first + 1));
  std::iota(pictures.begin(), pictures.end(), first);
  return pictures;
}

// The picture of each tape frame, -1 where its copies disagree on it or it has none, and how
// many copies of each capture the tape frame has.
std::vector<int> TapeOf(const merge::Alignment& alignment,
                        const std::vector<std::vector<FrameRecord>>& captures) {
  std::vector<int> tape;
  for (std::size_t t = 0; t < alignment.frames(); ++t) {
    std::set<std::uint32_t> pictures;
    const auto copies = alignment.Copies(t);
    for (std::size_t c = 0; c < copies.size(); ++c) {
      if (copies[c] == kAbsent) continue;
      pictures.insert(captures[c][static_cast<std::size_t>(copies[c])].fingerprint[0]);
    }
    for (const merge::Copy& more : alignment.More(t)) {
      const auto c = static_cast<std::size_t>(more.capture);
      pictures.insert(captures[c][static_cast<std::size_t>(more.first)].fingerprint[0]);
    }
    tape.push_back(pictures.size() == 1 ? static_cast<int>((*pictures.begin() - 1) / 16) : -1);
  }
  return tape;
}

// `records` with the last four fingerprint blocks of each frame read with errors, and other.
std::vector<FrameRecord> Blurred(std::vector<FrameRecord> records) {
  for (FrameRecord& r : records) {
    r.fingerprint_clean = 0x0F;
    for (int k = 4; k < merge::kFingerprintBlocks; ++k)
      r.fingerprint[static_cast<std::size_t>(k)] = 0;
  }
  return records;
}

// A source that repeats its pictures from the first (frames 10 to 15, twice) between others.
const std::vector<int> kLooping = [] {
  std::vector<int> pictures = {1, 2, 3};
  for (int loop = 0; loop < 2; ++loop) {
    const std::vector<int> loop_pictures = Pictures(10, 15);
    pictures.insert(pictures.end(), loop_pictures.begin(), loop_pictures.end());
  }
  for (const int n : {20, 21, 22, 23}) pictures.push_back(n);
  return pictures;
}();

// Captures without any timecode, with another such or with one that has timecodes: the tape's
// frames once each, in order, as with timecodes; the copies of each capture all sources.
TEST(Align, CapturesWithoutTimecodeByTheirPictures) {
  const std::vector<int> tape = Pictures(1, 12);
  struct Case {
    const char* what;
    std::vector<std::vector<FrameRecord>> captures;
    std::vector<int> tape;
  };
  const std::vector<int> still = {1, 2, 3, 50, 50, 50, 50, 4, 5, 6};
  const Case cases[] = {
      // A deck that went back to frame 5 after frame 8.
      {"a stretch read again, with timecodes beside",
       {Shown({tape}, true), Shown({Pictures(1, 8), Pictures(5, 12)}, false)},
       tape},
      {"a stretch read again, with one without timecode",
       {Shown({tape}, false), Shown({Pictures(1, 8), Pictures(5, 12)}, false)},
       tape},
      {"frames 5 to 7 lost",
       {Shown({tape}, true), Shown({Pictures(1, 4), Pictures(8, 12)}, false)},
       tape},
      // Neither holds the whole tape.
      {"each lost frames of its own",
       {Shown({Pictures(1, 3), Pictures(6, 12)}, false),
        Shown({Pictures(1, 9), Pictures(11, 12)}, false)},
       tape},
      {"starts later, ends earlier", {Shown({tape}, true), Shown({Pictures(4, 9)}, false)}, tape},
      {"two that overlap", {Shown({Pictures(1, 8)}, false), Shown({Pictures(5, 12)}, false)}, tape},
      // Frame 5 given three times, frame 9 twice.
      {"a stutter",
       {Shown({tape}, true),
        Shown({Pictures(1, 5), {5, 5}, Pictures(6, 9), {9}, {10, 11, 12}}, false)},
       tape},
      // The one with more frames lays out the tape; its stutter shows from the other.
      {"a stutter in each",
       {Shown({Pictures(1, 3), {3, 3}, Pictures(4, 12)}, false),
        Shown({Pictures(1, 7), {7}, Pictures(8, 12)}, false)},
       tape},
      // Four frames of one picture (a black between two recordings): kept, in order.
      {"a still, with timecodes beside", {Shown({still}, true), Shown({still}, false)}, still},
      {"a still in both without timecode", {Shown({still}, false), Shown({still}, false)}, still},
      {"one alone", {Shown({still}, false)}, still},
      // Both show the repeat where the tape has it: the source's, not the deck's.
      {"a looping source, whole in both",
       {Shown({kLooping}, false), Blurred(Shown({kLooping}, false))},
       kLooping},
      {"a looping source, one read again after it",
       {Shown({kLooping}, false),
        Shown({std::vector<int>(kLooping.begin(), kLooping.end() - 2), {20, 21, 22, 23}}, false)},
       kLooping},
  };
  for (const Case& c : cases) {
    const merge::AlignResult result = merge::Align(c.captures);
    EXPECT_EQ(result.unaligned, -1) << c.what;
    EXPECT_EQ(TapeOf(result.alignment, c.captures), c.tape) << c.what;
    // Every frame of every capture is a copy of a tape frame.
    std::vector<std::size_t> used(c.captures.size(), 0);
    for (std::size_t t = 0; t < result.alignment.frames(); ++t) {
      const auto copies = result.alignment.Copies(t);
      const auto repeats = result.alignment.Repeats(t);
      for (std::size_t k = 0; k < copies.size(); ++k) {
        used[k] += copies[k] == kAbsent ? 0 : static_cast<std::size_t>(repeats[k]);
      }
      for (const merge::Copy& more : result.alignment.More(t)) {
        used[static_cast<std::size_t>(more.capture)] += static_cast<std::size_t>(more.repeats);
      }
    }
    for (std::size_t k = 0; k < c.captures.size(); ++k)
      EXPECT_EQ(used[k], c.captures[k].size()) << c.what << ", capture " << k;
  }
}

// Where nothing tells where the frames of a capture without timecode go, it is refused.
TEST(Align, CapturesWithoutTimecodeThatPicturesCannotPlace) {
  const std::vector<int> still = {1, 2, 50, 50, 50, 3, 4};
  const struct {
    const char* what;
    std::vector<std::vector<FrameRecord>> captures;
  } cases[] = {
      // Which of the four frames of one picture it lost cannot be told.
      {"a frame of a still lost", {Shown({still}, true), Shown({{1, 2, 50, 50, 3, 4}}, false)}},
      // Between frames 3 and 6 one has 4, the other 5: which came first?
      {"each lost another frame at one place",
       {Shown({{1, 2, 3, 5, 6}}, false), Shown({{1, 2, 3, 4, 6}}, false)}},
      {"another tape", {Shown({Pictures(1, 6)}, true), Shown({Pictures(21, 26)}, false)}},
      // Frames 10 to 15 twice in one: read again, or the source's loop? The other ends there.
      {"a loop only one holds the repeat of",
       {Shown({{1, 2, 3}, Pictures(10, 15)}, false),
        Shown({Pictures(10, 15), Pictures(10, 15), {20, 21, 22, 23}}, false)}},
  };
  for (const auto& c : cases) {
    // Which of two captures without timecode lays out the tape is their content's choice.
    EXPECT_GE(merge::Align(c.captures).unaligned, 0) << c.what;
  }
}

// Copies of one frame damaged in code: video blocks given a non-zero STA and other bytes, audio
// blocks given an error-code sample.
struct Damage {
  std::vector<int> video;                  // video block numbers 0 ... 1619
  std::vector<std::pair<int, int>> audio;  // (sequence, audio block)
};

Bytes Damaged(const Bytes& clean, const Damage& damage) {
  Bytes frame = clean;
  for (const int n : damage.video) {
    SetSta(frame, VideoBlockOffset(n), 7);
    frame[VideoBlockOffset(n) + 40] ^= 0x5A;  // what the deck concealed it with
  }
  for (const auto& [s, q] : damage.audio) SetSample16(frame, AudioBlockOffset(s, q), 3, 0x8000);
  return frame;
}

// A clean frame whose blocks each differ, so that a block taken from the wrong place shows.
Bytes Numbered() {
  Bytes frame = MakeFrame();
  for (std::size_t at = 0; at < frame.size(); at += dv::kBlockSize) {
    frame[at + 20] = static_cast<std::uint8_t>(at / dv::kBlockSize);
    frame[at + 21] = static_cast<std::uint8_t>(at / dv::kBlockSize >> 8);
  }
  return frame;
}

TEST(RebuildFrame, Cases) {
  const Bytes clean = Numbered();
  struct Case {
    const char* what;
    std::vector<Damage> copies;
    int base;
    std::uint32_t video_left, audio_left, replaced;
    std::vector<std::uint64_t> used;
  };
  const Case cases[] = {
      {"disjoint damage: clean", {{{1, 2}, {}}, {{3}, {}}}, 1, 0, 0, 1, {1, 1799}},
      {"overlapping damage: the common blocks remain",
       {{{1, 2, 5}, {}}, {{2, 5, 9}, {}}},
       0,
       2,
       0,
       1,
       {1799, 1}},
      {"a tie: the earlier copy is the base", {{{4}, {}}, {{5}, {}}}, 0, 0, 0, 1, {1799, 1}},
      {"audio blocks from a copy whose block has no error code",
       {{{}, {{0, 0}, {7, 8}}}, {{}, {{7, 8}, {1, 1}}}, {{}, {{0, 0}, {3, 3}}}},
       0,
       0,
       0,
       2,
       {1798, 1, 1}},
      {"audio: the common block remains, the other replaced",
       {{{}, {{0, 0}, {7, 8}}}, {{}, {{7, 8}, {2, 2}}}},
       0,
       0,
       1,
       1,
       {1799, 1}},
      {"a block damaged in the first donor comes from the next",
       {{{10, 11}, {}}, {{10, 12, 13}, {}}, {{11, 20, 21, 22}, {}}},
       0,
       0,
       0,
       2,
       {1798, 1, 1}},
      {"one copy: taken as it is", {{{6}, {{1, 1}}}}, 0, 1, 1, 0, {1800}},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> frames;
    for (const Damage& d : c.copies) frames.push_back(Damaged(clean, d));
    const std::vector<dv::Bytes> copies(frames.begin(), frames.end());
    Bytes out(dv::kFrameSize);
    std::vector<std::uint64_t> used(copies.size());
    const merge::RebuildResult result = merge::RebuildFrame(dv::kDv25_625, copies, out, used);
    EXPECT_EQ(result.base, c.base) << c.what;
    EXPECT_EQ(result.damaged_video, c.video_left) << c.what;
    EXPECT_EQ(result.damaged_audio, c.audio_left) << c.what;
    EXPECT_EQ(result.replaced_blocks, c.replaced) << c.what;
    EXPECT_EQ(used, c.used) << c.what;
    // Every block is the clean one, or damaged in every copy and the base's own.
    for (std::size_t at = 0; at < out.size(); at += dv::kBlockSize) {
      const auto block = [at](const Bytes& f) {
        return Bytes(f.begin() + at, f.begin() + at + 80);
      };
      if (block(out) == block(clean)) continue;
      EXPECT_EQ(block(out), block(frames[static_cast<std::size_t>(c.base)])) << c.what << at;
      for (const Bytes& f : frames) EXPECT_NE(block(f), block(clean)) << c.what << " " << at;
    }
  }
}

// Header, subcode and VAUX blocks come from the base copy even where another copy differs.
TEST(RebuildFrame, NonAudioVideoBlocksFromTheBase) {
  Bytes base = Damaged(Numbered(), {{1}, {}});
  Bytes other = Damaged(Numbered(), {{2, 3}, {}});
  for (const int b : {0, 1, 2, 3, 4, 5}) other[BlockOffset(4, b) + 30] ^= 0xFF;
  const std::vector<dv::Bytes> copies = {other, base};
  Bytes out(dv::kFrameSize);
  std::vector<std::uint64_t> used(2);
  EXPECT_EQ(merge::RebuildFrame(dv::kDv25_625, copies, out, used).base, 1);
  Bytes expected = base;
  std::copy_n(other.begin() + VideoBlockOffset(1), 80, expected.begin() + VideoBlockOffset(1));
  EXPECT_EQ(out, expected);
}

// A frame's record from the scan's analysis of it and its fingerprint blocks read apart is the
// record its bytes give: a frame with a timecode and recording date, one damaged in video,
// audio and a fingerprint block, one without timecode or date.
TEST(IndexFrame, FromTheAnalysisAsFromTheBytes) {
  const dv::Format& format = dv::kDv25_625;
  const Bytes sample = ReadSample("pal.dv");
  Bytes damaged =
      Damaged(Bytes(sample.begin(), sample.begin() + dv::kFrameSize), {{3, 700}, {{1, 4}, {9, 8}}});
  SetSta(damaged, merge::FingerprintOffset(format, 2), 7);
  const struct {
    const char* what;
    Bytes frame;
    bool timecode;
    std::uint16_t video, audio;
    std::uint8_t clean;  // fingerprint blocks read without error
  } cases[] = {
      {"a frame of a tape", Bytes(sample.begin(), sample.begin() + dv::kFrameSize), true, 0, 0,
       0xFF},
      {"damaged", damaged, true, 3, 2, 0xFB},
      {"no timecode or date", Numbered(), false, 0, 0, 0xFF},
  };
  for (const auto& c : cases) {
    FrameRecord from_bytes;
    merge::IndexFrame(c.frame, format, 144000, from_bytes);
    dv::FormatFrameInfo info;
    dv::ReadFrameInfo(c.frame, format, info);
    FrameRecord from_info;
    merge::IndexFrame(
        info, 144000, [&](int k) { return c.frame.data() + merge::FingerprintOffset(format, k); },
        from_info);
    EXPECT_EQ(from_info, from_bytes) << c.what;
    EXPECT_EQ(from_bytes.timecode != merge::kNoTimecode, c.timecode) << c.what;
    EXPECT_EQ(from_bytes.damaged_video, c.video) << c.what;
    EXPECT_EQ(from_bytes.damaged_audio, c.audio) << c.what;
    EXPECT_EQ(from_bytes.fingerprint_clean, c.clean) << c.what;
  }
}

}  // namespace

namespace {

// Timecodes as numbers: a timecode running on is one more, also across the numbers drop-frame
// counting leaves out, and every number of a day stands for the timecode it came from.
TEST(TimecodeNumber, RunsOnAcrossDroppedNumbers) {
  const struct {
    const char* what;
    dv::Timecode before, after;
    unsigned base;
    bool drop_frame;
  } cases[] = {
      {"625/50 second", {0, 0, 0, 24}, {0, 0, 1, 0}, 25, false},
      {"525/60 non-drop minute", {0, 0, 59, 29}, {0, 1, 0, 0}, 30, false},
      {"drop-frame minute: 00 and 01 left out", {0, 0, 59, 29}, {0, 1, 0, 2}, 30, true},
      {"drop-frame tenth minute keeps 00", {0, 9, 59, 29}, {0, 10, 0, 0}, 30, true},
      {"drop-frame hour", {0, 59, 59, 29}, {1, 0, 0, 0}, 30, true},
      {"59.94 frames a second: 00 to 03 left out", {0, 0, 59, 59}, {0, 1, 0, 4}, 60, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dv::TimecodeNumber(c.after, c.base, c.drop_frame),
              dv::TimecodeNumber(c.before, c.base, c.drop_frame) + 1)
        << c.what;
  }
  for (const bool drop_frame : {false, true}) {
    const dv::Timecode midnight{24, 0, 0, 0};
    for (std::int32_t n = 0; n < dv::TimecodeNumber(midnight, 30, drop_frame); ++n) {
      const dv::Timecode t = dv::TimecodeOfNumber(n, 30, drop_frame);
      ASSERT_EQ(dv::TimecodeNumber(t, 30, drop_frame), n) << drop_frame;
      ASSERT_FALSE(drop_frame && t.seconds == 0 && t.frames < 2 && t.minutes % 10 != 0) << n;
    }
  }
}

}  // namespace
