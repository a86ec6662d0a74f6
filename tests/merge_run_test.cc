// The merge over files: captures of one tape made from ffmpeg's frames, damaged in code, merged,
// and the output read back block by block against the tape.
#include "merge/merge_run.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>

#include "dv/format.h"
#include "dv/format_info.h"
#include "merge/report.h"
#include "tests/frame_builder.h"
#include "tests/support/fault_disks.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

class NoProgress : public check::ProgressDisplay {
 public:
  void SetCurrentFileText(std::string_view) override {}
  void SetStatusText(std::string_view) override {}
  void ShowProgress(bool) override {}
  void SetProgress(std::int64_t) override {}
  void HandlePendingEvents() override {}
};

// Restamps every timecode pack of the subcode of a 625/50 frame with timecode number `tc`, or
// makes them all unreadable where `tc` is -1.
void StampTimecode(Bytes& frame, int tc) {
  const auto bcd = [](int n) { return static_cast<std::uint8_t>(n / 10 << 4 | n % 10); };
  const Pack pack = {dv::kTimecodePack, bcd(tc % 25), bcd(tc / 25 % 60), bcd(tc / 1500 % 60),
                     bcd(tc / 90000)};
  const Pack unreadable = {dv::kTimecodePack, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int c = 0; c < 2; ++c) {
      for (int j = 0; j < 6; ++j) {
        if (frame[SubcodePackOffset(s, c, j)] == dv::kTimecodePack) {
          PutPack(frame, SubcodePackOffset(s, c, j), tc < 0 ? unreadable : pack);
        }
      }
    }
  }
}

// A tape: the frames of the ffmpeg sample pal.dv in turn from `picture` on, their recorded
// timecode restamped from `first` on, in every timecode pack of the subcode.
std::vector<Bytes> Recording(int first, int count, int picture = 0) {
  const Bytes sample = ReadSample("pal.dv");
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::ptrdiff_t>((picture + i) % 4 * dv::kFrameSize);
    Bytes frame(sample.begin() + at, sample.begin() + at + dv::kFrameSize);
    StampTimecode(frame, first + i);
    frames.push_back(std::move(frame));
  }
  return frames;
}

std::vector<Bytes> Join(std::vector<Bytes> a, const std::vector<Bytes>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Damage of one capture's copy of a tape frame: video blocks (0 ... 1619) and audio blocks
// (sequence, block).
struct Damage {
  std::vector<int> video;
  std::vector<std::pair<int, int>> audio;
};

struct CaptureSpec {
  int first = 0;  // tape frames first ... last
  int last = 0;
  std::set<int> dropped;         // tape frames the capture lost
  std::map<int, Damage> damage;  // by tape frame
  std::size_t junk = 0;          // bytes of junk before each frame
};

Bytes Damaged(Bytes frame, const Damage& damage) {
  for (const int n : damage.video) {
    SetSta(frame, VideoBlockOffset(n), 9);
    frame[VideoBlockOffset(n) + 50] ^= 0xA5;
  }
  for (const auto& [s, q] : damage.audio) SetSample16(frame, AudioBlockOffset(s, q), 0, 0x8000);
  return frame;
}

Bytes CaptureBytes(const std::vector<Bytes>& tape, const CaptureSpec& spec) {
  Bytes bytes;
  for (int t = spec.first; t <= spec.last; ++t) {
    if (spec.dropped.count(t) != 0) continue;
    const Bytes junk = Junk(spec.junk, static_cast<std::uint32_t>(t + 1));
    bytes.insert(bytes.end(), junk.begin(), junk.end());
    const auto it = spec.damage.find(t);
    const Bytes frame = it == spec.damage.end()
                            ? tape[static_cast<std::size_t>(t)]
                            : Damaged(tape[static_cast<std::size_t>(t)], it->second);
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// Whether block (s, b) is damaged in a frame: a video block with STA not 0, an audio block
// with an error-code sample.
bool BlockDamaged(const Bytes& frame, int s, int b) {
  const dv::BlockId id = dv::ExpectedBlock(b);
  if (id.section == dv::Section::kVideo) return dv::StaOf(&frame[BlockOffset(s, b)]) != 0;
  if (id.section != dv::Section::kAudio) return false;
  return dv::HasAudioErrorCode(
      &frame[AudioBlockOffset(s, id.number) + dv::kAudioDataOffset],
      dv::AudioQuantization(frame, dv::kDv25_625, s / dv::kSequencesPerAudioChannel));
}

struct TakesCase;

class MergeRunTest : public ::testing::Test {
 protected:
  // Merges the takes of `c` in their order and reversed, each time checked as MergeAndCompare
  // does, each tape frame once.
  void MergeBothWays(const TakesCase& c);

  std::string Put(const std::string& name, const Bytes& bytes) {
    return testing_dv::Put(dir_.path() + kSep + name, bytes);
  }
  Bytes Get(const std::string& path) {
    const std::string bytes = Slurp(path);
    return {bytes.begin(), bytes.end()};
  }

  // Merges captures made of `bytes`, in this order, and checks the output against `tape` frame by
  // frame and block by block: every block is the tape's, except where every copy of the frame
  // had it damaged, and there it is damaged. `copies(t)` gives each copy of tape frame t, empty
  // where the copy is clean. Returns the summary and the frames left damaged.
  std::pair<merge::MergeSummary, std::int64_t> MergeAndCompare(
      const std::vector<Bytes>& bytes, const std::vector<Bytes>& tape,
      const std::function<std::vector<Bytes>(std::size_t)>& copies, const std::string& what) {
    merge::MergeOptions options;
    for (std::size_t k = 0; k < bytes.size(); ++k) {
      options.captures.push_back(Put("capture" + std::to_string(k) + ".dv", bytes[k]));
    }
    options.output = dir_.path() + kSep + "out.dv";
    // The output of the case before is a recording, which no merge replaces.
    std::filesystem::remove(Native(options.output));
    const merge::MergeSummary summary = merge::RunMerge(options, progress_);
    const Bytes out = Get(options.output);
    EXPECT_EQ(out.size(), tape.size() * dv::kFrameSize) << what;
    std::int64_t damaged_frames = 0;
    for (std::size_t t = 0; t < tape.size() && (t + 1) * dv::kFrameSize <= out.size(); ++t) {
      const Bytes frame(out.begin() + static_cast<std::ptrdiff_t>(t * dv::kFrameSize),
                        out.begin() + static_cast<std::ptrdiff_t>((t + 1) * dv::kFrameSize));
      const std::vector<Bytes> damaged = copies(t);
      bool frame_damaged = false;
      bool same = true;
      for (int s = 0; s < dv::kSequencesPerFrame && same; ++s) {
        for (int b = 0; b < dv::kBlocksPerSequence && same; ++b) {
          const std::size_t at = BlockOffset(s, b);
          const bool everywhere =  // damaged in every copy of the frame
              std::all_of(damaged.begin(), damaged.end(), [&](const Bytes& copy) {
                return !copy.empty() && BlockDamaged(copy, s, b);
              });
          if (everywhere && BlockDamaged(frame, s, b)) {
            frame_damaged = true;
            continue;
          }
          same = std::equal(frame.begin() + at, frame.begin() + at + 80, tape[t].begin() + at);
          EXPECT_TRUE(same) << what << ": frame " << t << " sequence " << s << " block " << b;
        }
      }
      damaged_frames += frame_damaged;
    }
    return {summary, damaged_frames};
  }

  TempDir dir_;
  NoProgress progress_;
};

// The invariant: the output holds the tape's frames in order; every block of it is the tape's
// block, clean as in each capture where it was clean, except where every capture holding the
// frame had that block damaged; and then it is a damaged block. Also counts what is left.
TEST_F(MergeRunTest, OutputIsTheTapeBlockByBlock) {
  const std::vector<Bytes> one = Recording(100, 12);
  // A second recording whose timecode starts again at 100, with other pictures.
  const std::vector<Bytes> restarted = Join(Recording(100, 8), Recording(100, 8, 1));
  struct Case {
    const char* what;
    const std::vector<Bytes>& tape;
    std::vector<CaptureSpec> captures;
    std::int64_t frames_left_damaged;
  };
  const Case cases[] = {
      {"disjoint damage: a clean output",
       one,
       {{0, 11, {}, {{2, {{5, 700}, {{0, 1}}}}, {7, {{3}, {}}}}},
        {0, 11, {}, {{2, {{6}, {{1, 1}}}}, {9, {{1619}, {}}}}}},
       0},
      {"overlapping damage: exactly the common blocks remain",
       one,
       {{0, 11, {}, {{4, {{10, 11, 12}, {{3, 4}}}}}}, {0, 11, {}, {{4, {{11, 12, 13}, {{3, 4}}}}}}},
       1},
      {"captures starting and ending at different frames",
       one,
       {{0, 8, {}, {{5, {{100}, {}}}}}, {3, 11, {}, {{6, {{200}, {}}}}}},
       0},
      // Frame 4 is held by the first capture alone: taken as it is, damaged.
      {"three frames dropped in the middle",
       one,
       {{0, 11, {}, {{4, {{1}, {}}}, {8, {{2}, {}}}}}, {0, 11, {4, 5, 6}, {{8, {{3}, {}}}}}},
       1},
      {"three captures, each block whole in one of them",
       one,
       {{0, 11, {}, {{1, {{1, 2}, {}}}}},
        {0, 11, {}, {{1, {{2, 3}, {}}}}},
        {0, 11, {}, {{1, {{1, 3}, {}}}}}},
       0},
      {"junk between the frames of one capture",
       one,
       {{0, 11, {}, {{3, {{9}, {}}}}, 5000}, {0, 11, {}, {{3, {{10}, {}}}}}},
       0},
      {"timecode restarting within the tape; one capture starts in the first recording",
       restarted,
       {{0, 15, {}, {{10, {{4}, {}}}, {2, {{9}, {}}}}}, {5, 15, {}, {{10, {{5}, {}}}}}},
       1},
  };
  for (const Case& c : cases) {
    std::vector<Bytes> bytes;
    for (const CaptureSpec& spec : c.captures) bytes.push_back(CaptureBytes(c.tape, spec));
    const auto copies = [&](std::size_t t) {
      std::vector<Bytes> held;
      const int tape_frame = static_cast<int>(t);
      for (const CaptureSpec& spec : c.captures) {
        if (tape_frame < spec.first || tape_frame > spec.last ||
            spec.dropped.count(tape_frame) != 0) {
          continue;
        }
        const auto it = spec.damage.find(tape_frame);
        held.push_back(it == spec.damage.end() ? Bytes{} : Damaged(c.tape[t], it->second));
      }
      return held;
    };
    const auto [summary, damaged_frames] = MergeAndCompare(bytes, c.tape, copies, c.what);
    EXPECT_EQ(summary.still_damaged, c.frames_left_damaged) << c.what;
    EXPECT_EQ(damaged_frames, c.frames_left_damaged) << c.what;
  }
}

// Where each output frame came from, as the JSON tells it: the base copy (capture, its frame
// number there, its offset) and the blocks taken from other copies, or left damaged in all.
TEST_F(MergeRunTest, SourcesOfEachOutputFrame) {
  const std::vector<Bytes> tape = Recording(100, 6);
  using Taken = std::vector<std::array<int, 4>>;  // capture, its frame, video and audio blocks
  const struct {
    const char* what;
    std::vector<CaptureSpec> captures;
    int frame;  // of the output
    int capture;
    int capture_frame;
    std::int64_t offset;
    Taken taken;
    int missing_video;
    int missing_audio;
  } cases[] = {
      // The first capture damaged, the second clean: the second's copy, whole.
      {"taken whole from capture 2",
       {{0, 5, {}, {{3, {{7}, {}}}}}, {0, 5, {}, {}}},
       3,
       1,
       3,
       3 * 144000,
       {},
       0,
       0},
      // Damaged alike in two copies (one block each), the tie goes to the first: block 2 from
      // the second capture, block 1 from the third.
      {"rebuilt from two captures",
       {{0, 5, {}, {{2, {{1, 2}, {}}}}},
        {0, 5, {}, {{2, {{1, 3}, {}}}}},
        {0, 5, {}, {{2, {{2, 3}, {}}}}}},
       2,
       0,
       2,
       2 * 144000,
       {{1, 2, 1, 0}, {2, 2, 1, 0}},
       0,
       0},
      // Video block 11 and one audio block damaged in both copies: missing; block 10 from the
      // second.
      {"blocks missing in every copy",
       {{0, 5, {}, {{4, {{10, 11}, {{3, 4}}}}}}, {0, 5, {}, {{4, {{11, 12}, {{3, 4}}}}}}},
       4,
       0,
       4,
       4 * 144000,
       {{1, 4, 1, 0}},
       1,
       1},
      // The second capture lost the first two frames and carries junk before each frame: its
      // frame number and offset are its own.
      {"a capture that lost frames, with junk between them",
       {{0, 5, {}, {{3, {{7}, {}}}}}, {0, 5, {0, 1}, {}, 5000}},
       3,
       1,
       1,
       2 * 5000 + 144000,
       {},
       0,
       0},
      // Damaged in the only copy: the base as it is, its damage missing.
      {"a frame one capture holds",
       {{0, 5, {}, {{5, {{9}, {{0, 1}}}}}}, {0, 4, {}, {}}},
       5,
       0,
       5,
       5 * 144000,
       {},
       1,
       1},
  };
  for (const auto& c : cases) {
    merge::MergeOptions options;
    for (std::size_t k = 0; k < c.captures.size(); ++k) {
      options.captures.push_back(
          Put("capture" + std::to_string(k) + ".dv", CaptureBytes(tape, c.captures[k])));
    }
    options.output = dir_.path() + kSep + "out.dv";
    std::filesystem::remove(Native(options.output));
    const merge::MergeSummary summary = merge::RunMerge(options, progress_);
    const auto json = nlohmann::json::parse(merge::ReportJson(summary, options.output));
    ASSERT_EQ(json["frames"].size(), tape.size()) << c.what;
    const nlohmann::json& frame = json["frames"][static_cast<std::size_t>(c.frame)];
    EXPECT_EQ(frame["frame"], c.frame) << c.what;
    EXPECT_EQ(frame["capture"], c.capture) << c.what;
    EXPECT_EQ(frame["capture_frame"], c.capture_frame) << c.what;
    EXPECT_EQ(frame["offset"], c.offset) << c.what;
    Taken taken;
    for (const nlohmann::json& t : frame["taken"]) {
      taken.push_back({t["capture"], t["capture_frame"], t["video_blocks"], t["audio_blocks"]});
    }
    EXPECT_EQ(taken, c.taken) << c.what;
    EXPECT_EQ(frame["missing_video_blocks"], c.missing_video) << c.what;
    EXPECT_EQ(frame["missing_audio_blocks"], c.missing_audio) << c.what;
  }
}

// A tape of two recordings (the timecode starts again at the second): the report sums per
// recording the frames taken whole from each capture, those rebuilt and the blocks missing.
TEST_F(MergeRunTest, SumsPerRecording) {
  const std::vector<Bytes> tape = Join(Recording(100, 8), Recording(100, 8, 1));
  // Frame 2 in the first capture alone, damaged; frame 10 damaged in both, block 5 alike;
  // frame 12 damaged in the first alone.
  const Bytes first =
      CaptureBytes(tape, {0, 15, {}, {{2, {{9}, {}}}, {10, {{4, 5}, {}}}, {12, {{7}, {}}}}});
  const Bytes second = CaptureBytes(tape, {5, 15, {}, {{10, {{5, 6}, {}}}}});
  merge::MergeOptions options;
  options.captures = {Put("a.dv", first), Put("b.dv", second)};
  options.output = dir_.path() + kSep + "out.dv";
  const merge::MergeSummary summary = merge::RunMerge(options, progress_);
  const auto json = nlohmann::ordered_json::parse(merge::ReportJson(summary, options.output));
  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(R"([
    {"first_frame": 0, "last_frame": 7, "first_timecode": "00:00:04:00",
     "last_timecode": "00:00:04:07", "first_recorded": "1970-01-01 00:00:00",
     "last_recorded": "1970-01-01 00:00:00", "whole": [8, 0], "rebuilt": 0,
     "missing_video_blocks": 1, "missing_audio_blocks": 0},
    {"first_frame": 8, "last_frame": 15, "first_timecode": "00:00:04:00",
     "last_timecode": "00:00:04:07", "first_recorded": "1970-01-01 00:00:00",
     "last_recorded": "1970-01-01 00:00:00", "whole": [6, 1], "rebuilt": 1,
     "missing_video_blocks": 1, "missing_audio_blocks": 0}])");
  EXPECT_EQ(json["recordings"], expected) << json["recordings"].dump(2);
  const std::string text = merge::ReportText(summary, "out.dv");
  EXPECT_NE(text.find("Сюжеты результата (кадры с 0):\n"
                      "  сюжет 1: кадры 0-7, 00:00:04:00 (запись 1970-01-01 00:00:00) - "
                      "00:00:04:07 (запись 1970-01-01 00:00:00)\n"
                      "    целиком из записи 1: 8, из записи 2: 0; собрано из блоков: 0; не "
                      "хватает блоков видео: 1, звука: 0\n"
                      "  сюжет 2: кадры 8-15, 00:00:04:00 (запись 1970-01-01 00:00:00) - "
                      "00:00:04:07 (запись 1970-01-01 00:00:00)\n"
                      "    целиком из записи 1: 6, из записи 2: 1; собрано из блоков: 1; не "
                      "хватает блоков видео: 1, звука: 0\n"),
            std::string::npos)
      << text;
}

// The merge's own check: an alignment that disagrees with the captures (a fault no real one
// should have) stops the merge, names what disagreed and leaves nothing at the output's name.
TEST_F(MergeRunTest, OutputThatDisagreesWithTheCapturesIsRefused) {
  using Fault = std::function<void(merge::Alignment&)>;
  // Tape frame `t`'s copy in capture `k`.
  const auto set = [](merge::Alignment& a, std::size_t t, std::size_t k, std::int32_t copy) {
    a.copies[t * 2 + k] = copy;
    a.repeats[t * 2 + k] = copy == merge::kAbsent ? 0 : 1;
  };
  const struct {
    const char* what;
    Fault fault;
    std::string told;
  } cases[] = {
      {"a capture's frame twice", [&](merge::Alignment& a) { set(a, 2, 0, 1); },
       "кадр 1 записи 1 стоит в результате дважды"},
      {"copies that are different frames",
       [&](merge::Alignment& a) {
         set(a, 2, 1, 3);
         set(a, 3, 1, merge::kAbsent);
       },
       "копии кадра 2 результата в записях 1 и 2 - разные кадры"},
      {"a frame past a capture's end", [&](merge::Alignment& a) { set(a, 3, 0, 9); },
       "кадр 3 результата взят из кадров 9-9"},
      {"more tape frames than the captures hold",
       [&](merge::Alignment& a) {
         for (int n = 0; n < 6; ++n) {
           a.copies.insert(a.copies.end(), {merge::kAbsent, merge::kAbsent});
           a.repeats.insert(a.repeats.end(), {0, 0});
         }
       },
       "кадров кассеты 10, больше, чем во всех записях вместе (8)"},
      // Each capture's frames in their order, but the second's laid out after the first's:
      // the timecode goes back where neither capture's does.
      {"the timecode going back alone",
       [&](merge::Alignment& a) {
         a.copies = {2, merge::kAbsent, 3, merge::kAbsent, merge::kAbsent, 0, merge::kAbsent, 1};
         a.repeats = {1, 0, 1, 0, 0, 1, 0, 1};
       },
       "тайм-код результата идёт назад в кадре 2"},
      // The same tape frame from each capture, one after the other.
      {"a frame repeated",
       [&](merge::Alignment& a) {
         a.copies = {0, merge::kAbsent, merge::kAbsent, 0, 1, 1, 2, 2};
         a.repeats = {1, 0, 0, 1, 1, 1, 1, 1};
       },
       "кадр 1 результата повторяет кадр 0"},
  };
  for (const auto& c : cases) {
    merge::MergeOptions options;
    options.captures = {Put("a.dv", ReadSample("pal.dv")), Put("b.dv", ReadSample("pal.dv"))};
    options.output = dir_.path() + kSep + "out.dv";
    options.align = [&c](std::span<const std::vector<merge::FrameRecord>> records) {
      merge::AlignResult aligned = merge::Align(records);
      c.fault(aligned.alignment);
      return aligned;
    };
    try {
      merge::RunMerge(options, progress_);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const merge::MergeError& error) {
      EXPECT_EQ(error.path(), options.output) << c.what;
      const std::string told = error.what();
      EXPECT_NE(told.find("сборка не сходится с записями: " + c.told), std::string::npos)
          << c.what << ": " << told;
    }
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Native(dir_.path()))) {
      files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"a.dv", "b.dv"})) << c.what;
  }
}

// A capture in AVI and one raw: the frames of ffmpeg's AVI sample with the raw sample damaged.
TEST_F(MergeRunTest, AviAndRaw) {
  Bytes raw = ReadSample("pal.dv");
  SetSta(raw, VideoBlockOffset(77), 5);
  SetSta(raw, dv::kFrameSize * 2 + VideoBlockOffset(1000), 5);
  merge::MergeOptions options;
  options.captures = {Put("raw.dv", raw), SamplePath("pal.avi")};
  options.output = dir_.path() + kSep + "out.dv";
  const merge::MergeSummary summary = merge::RunMerge(options, progress_);
  EXPECT_EQ(Get(options.output), ReadSample("pal.dv"));
  EXPECT_EQ(summary.frames, 4);
  EXPECT_EQ(summary.still_damaged, 0);
  EXPECT_EQ(summary.partial, 0);
  EXPECT_EQ(summary.captures[0].blocks_used + summary.captures[1].blocks_used, 4u * 1800);
}

// A capture cut short while the merge reads it, in the first pass's scan or in the second
// pass's read of a frame, leaves neither the output nor its temporary file; an existing output
// stays as it was. The message tells that the capture got shorter (in the second pass by how
// much and where), not a bare input/output error.
TEST_F(MergeRunTest, CaptureCutShortLeavesNoOutput) {
  class Cutter : public NoProgress {
   public:
    Cutter(std::string path, std::string when) : path_(std::move(path)), when_(std::move(when)) {}
    void SetCurrentFileText(std::string_view text) override { file_ = text; }
    void SetStatusText(std::string_view text) override {
      const bool its_turn = when_ != "проход 1" || path_.ends_with(file_);
      if (its_turn && text.starts_with(when_)) {
        std::filesystem::resize_file(Native(path_), dv::kFrameSize);
      }
    }

   private:
    std::string path_;
    std::string when_;
    std::string file_;
  };
  Bytes damaged = ReadSample("pal.dv");
  for (std::size_t f = 0; f < 4; ++f) SetSta(damaged, f * dv::kFrameSize + VideoBlockOffset(1), 1);
  const struct {
    std::string when;  // the status that starts with this is the moment to cut
    std::string told;  // in the message
  } cases[] = {
      {"проход 2",
       "запись стала короче на 432000 байт во время сборки (было 576000, стало 144000): "
       "кадр со смещения 144000 уже не прочитать"},
      {"проход 1", "запись стала короче на 432000 байт во время сборки"},
  };
  for (const auto& c : cases) {
    merge::MergeOptions options;
    options.captures = {Put("a.dv", damaged), Put("b.dv", ReadSample("pal.dv"))};
    options.output = Put("out.dv", Bytes(3, 7));
    options.force = true;
    Cutter cutter(options.captures[1], c.when);
    try {
      merge::RunMerge(options, cutter);
      ADD_FAILURE() << c.when << ": no error";
    } catch (const merge::MergeError& error) {
      EXPECT_EQ(error.path(), options.captures[1]) << c.when;
      const std::string told = error.what();
      EXPECT_NE(told.find(c.told), std::string::npos) << c.when << ": " << told;
    }
    EXPECT_EQ(Get(options.output), Bytes(3, 7)) << c.when;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator(Native(dir_.path()))) {
      ++files;
    }
    EXPECT_EQ(files, 3u) << c.when;  // a.dv, b.dv, out.dv
  }
}

// A capture whose read fails, in the first pass's scan or in the second pass's read of a frame,
// ends the merge with the OS's error and the capture's path, and leaves neither the output nor
// its temporary file; an output it was to replace stays as it was.
TEST_F(MergeRunTest, CaptureReadFaultLeavesNoOutput) {
  class SecondPass : public NoProgress {
   public:
    explicit SecondPass(std::function<void()> begins) : begins_(std::move(begins)) {}
    void SetStatusText(std::string_view text) override {
      if (text.find("проход 2") != std::string_view::npos) begins_();
    }

   private:
    std::function<void()> begins_;
  };
  const struct {
    const char* what;
    bool first_pass;  // the reads fail from the start, else only once the second pass begins
  } cases[] = {
      {"the first pass's scan", true},
      {"the second pass's frame", false},
  };
  merge::MergeOptions options;
  options.captures = {Put("a.dv", ReadSample("pal.dv")), Put("b.dv", ReadSample("pal.dv"))};
  options.output = Put("out.dv", Bytes(3, 7));
  options.force = true;
  for (const auto& c : cases) {
    FailingDisk disk(options.captures[0], 0);  // the capture the frames are taken from
    disk.failing = c.first_pass;
    SecondPass progress([&] { disk.failing = true; });
    try {
      merge::RunMerge(options, progress, disk);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const merge::MergeError& error) {
      EXPECT_EQ(error.path(), options.captures[0]) << c.what;
      EXPECT_EQ(error.os_error(), std::errc::io_error) << c.what;
      EXPECT_EQ(error.words(), "не удалось прочитать запись") << c.what;
    }
    EXPECT_EQ(Get(options.output), Bytes(3, 7)) << c.what;
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Native(dir_.path()))) {
      files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, (std::set<std::string>{"a.dv", "b.dv", "out.dv"})) << c.what;
  }
}

// An output that cannot be flushed to the disk is a failed write, as a full disk would be:
// after a power cut its name could hold zeros. Nothing is left under its name, nor a temporary
// file; an output it was to replace stays as it was.
TEST_F(MergeRunTest, UnflushableOutputIsAFailedWrite) {
  const struct {
    const char* what;
    bool existing;  // an output is there before, replaced with force
  } cases[] = {
      {"a new output", false},
      {"replacing an output", true},
  };
  merge::MergeOptions options;
  options.captures = {Put("a.dv", ReadSample("pal.dv")), Put("b.dv", ReadSample("pal.dv"))};
  options.output = dir_.path() + kSep + "out.dv";
  options.force = true;
  for (const auto& c : cases) {
    if (c.existing) Put("out.dv", Bytes(3, 7));
    UnflushableDisk disk;
    try {
      merge::RunMerge(options, progress_, disk);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const merge::MergeError& error) {
      EXPECT_EQ(error.path(), options.output) << c.what;
      EXPECT_EQ(error.os_error(), std::errc::io_error) << c.what;
    }
    std::set<std::string> left = {"a.dv", "b.dv"};
    if (c.existing) left.insert("out.dv");
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(Native(dir_.path()))) {
      files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, left) << c.what;
    if (c.existing) {
      EXPECT_EQ(Get(options.output), Bytes(3, 7)) << c.what;
    }
  }
}

}  // namespace

namespace {

// A tape of three recordings built from pal.dv's frames, each frame a picture of its own (a
// byte of every video block changed): recording 1 from timecode 00:00:04:00, recording 2
// continuing its timecode, recording 3 restarting at 00:00:00:00. Their recording dates and
// times: none; a clock, each recording on a day of its own; or a clock never set, as ffmpeg
// writes it: every recording starts on the same day at 00:00:00. The time counts on a second
// per 5 frames, so that it goes back where a recording after an unset clock starts.
constexpr int kPerRecording = 16;
enum class Clock { kNone, kSet, kUnset };

void StampRecorded(Bytes& frame, int recording, int index, Clock clock) {
  const auto bcd = [](int n) { return static_cast<std::uint8_t>(n / 10 << 4 | n % 10); };
  const int day = clock == Clock::kSet ? 10 + recording : 1;
  const int second = (clock == Clock::kSet ? 36000 : 0) + index / 5;
  const Pack date = {dv::kRecDatePack, 0xFF, bcd(day), 0xE3, 0x24};  // 2024-03-DD
  const Pack time = {dv::kRecTimePack, 0xFF, bcd(second % 60), bcd(second / 60 % 60),
                     bcd(second / 3600)};
  const auto restamp = [&](std::size_t at) {
    if (frame[at] != dv::kRecDatePack && frame[at] != dv::kRecTimePack) return;
    const Pack none = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    PutPack(frame, at, clock == Clock::kNone ? none : frame[at] == dv::kRecDatePack ? date : time);
  };
  for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
    for (int v = 0; v < 3; ++v) {
      for (int k = 0; k < 15; ++k) restamp(VauxPackOffset(s, v, k));
    }
    for (int c = 0; c < 2; ++c) {
      for (int j = 0; j < 6; ++j) restamp(SubcodePackOffset(s, c, j));
    }
  }
}

std::vector<Bytes> ThreeRecordings(Clock clock, int picture_seed = 1) {
  std::vector<Bytes> tape =
      Join(Join(Recording(100, kPerRecording), Recording(100 + kPerRecording, kPerRecording, 1)),
           Recording(0, kPerRecording, 2));
  for (std::size_t t = 0; t < tape.size(); ++t) {
    const int recording = static_cast<int>(t) / kPerRecording;
    StampRecorded(tape[t], recording, static_cast<int>(t) % kPerRecording, clock);
    for (int n = 0; n < 1620; ++n) {
      tape[t][VideoBlockOffset(n) + 40] ^= static_cast<std::uint8_t>(t * picture_seed + 1);
    }
  }
  return tape;
}

// A capture as a deck gives it: tape frames in its order (a frame twice where the deck
// stuttered, none where it dropped), and damage by place in that order.
struct Take {
  std::vector<int> frames;
  std::map<std::size_t, Damage> damage = {};
  std::map<std::size_t, int> timecodes = {};  // misread by place: a timecode number, -1 none
};

std::vector<int> Span(int first, int last, std::set<int> dropped = {},
                      std::multiset<int> repeated = {}) {
  std::vector<int> frames;
  for (int t = first; t <= last; ++t) {
    if (dropped.count(t) != 0) continue;
    for (std::size_t n = 0; n <= repeated.count(t); ++n) frames.push_back(t);
  }
  return frames;
}

Bytes TakeBytes(const std::vector<Bytes>& tape, const Take& take) {
  Bytes bytes;
  for (std::size_t i = 0; i < take.frames.size(); ++i) {
    const Bytes& clean = tape[static_cast<std::size_t>(take.frames[i])];
    const auto it = take.damage.find(i);
    Bytes frame = it == take.damage.end() ? clean : Damaged(clean, it->second);
    if (const auto tc = take.timecodes.find(i); tc != take.timecodes.end()) {
      StampTimecode(frame, tc->second);
    }
    bytes.insert(bytes.end(), frame.begin(), frame.end());
  }
  return bytes;
}

// Every copy of tape frame t in `takes`: empty where the copy is clean, else the damaged copy.
std::vector<Bytes> CopiesOf(const std::vector<Bytes>& tape, const std::vector<Take>& takes,
                            std::size_t t) {
  std::vector<Bytes> held;
  for (const Take& take : takes) {
    for (std::size_t i = 0; i < take.frames.size(); ++i) {
      if (take.frames[i] != static_cast<int>(t)) continue;
      const auto it = take.damage.find(i);
      held.push_back(it == take.damage.end() ? Bytes{} : Damaged(tape[t], it->second));
    }
  }
  return held;
}

// Captures of `tape` as decks gave them.
struct TakesCase {
  const char* what;
  const std::vector<Bytes>& tape;
  std::vector<Take> takes;
};

void MergeRunTest::MergeBothWays(const TakesCase& c) {
  for (const bool reversed : {false, true}) {
    const std::string what = std::string(c.what) + (reversed ? ", reversed" : "");
    std::vector<Bytes> bytes;
    for (const Take& take : c.takes) bytes.push_back(TakeBytes(c.tape, take));
    if (reversed) std::reverse(bytes.begin(), bytes.end());
    const auto copies = [&](std::size_t t) { return CopiesOf(c.tape, c.takes, t); };
    const auto [summary, damaged_frames] = MergeAndCompare(bytes, c.tape, copies, what);
    EXPECT_EQ(summary.frames, static_cast<std::int64_t>(c.tape.size())) << what;
    EXPECT_EQ(summary.still_damaged, damaged_frames) << what;
  }
}

}  // namespace

// The output is the tape, each tape frame once and in the tape's order, whatever the captures
// repeat or drop and whatever the order they are given in: every block is the tape's, except
// where every copy of the frame in every capture had it damaged, and there it is damaged.
TEST_F(MergeRunTest, EachTapeFrameOnceInTheTapesOrder) {
  const std::vector<Bytes> dated = ThreeRecordings(Clock::kSet);
  const std::vector<Bytes> undated = ThreeRecordings(Clock::kNone);
  const std::vector<Bytes> unset = ThreeRecordings(Clock::kUnset);
  const int last = 3 * kPerRecording - 1;
  const int restart = 2 * kPerRecording;  // the first frame of recording 3, timecode 0
  const TakesCase cases[] = {
      {"a stutter in one capture", dated, {{Span(0, last, {}, {20})}, {Span(0, last)}}},
      {"a stutter in one capture, no recording dates",
       undated,
       {{Span(0, last, {}, {20})}, {Span(0, last)}}},
      {"stutters in several captures, one of them three times over",
       undated,
       {{Span(0, last, {}, {5, 40})}, {Span(0, last, {}, {5, 5, 33})}, {Span(3, last)}}},
      // Frame 20 is at places 20 and 21 of the first capture: every block is clean in one of
      // its three copies.
      {"a stutter of a damaged frame",
       undated,
       {{Span(0, last, {}, {20}), {{20, {{5, 6}, {{0, 1}}}}, {21, {{6, 7}, {}}}}},
        {Span(0, last), {{20, {{5, 7}, {{0, 1}}}}}}}},
      {"a stutter of a damaged frame held by no other capture",
       undated,
       {{Span(0, last, {}, {10}), {{10, {{5}, {}}}, {11, {{6}, {}}}}}, {Span(0, last, {10})}}},
      {"drops on both sides of the restart, no recording dates",
       undated,
       {{Span(0, last, {restart - 1})}, {Span(0, last, {restart})}}},
      {"the same, the captures the other way round",
       undated,
       {{Span(0, last, {restart})}, {Span(0, last, {restart - 1})}}},
      {"drops on both sides of the restart, with recording dates",
       dated,
       {{Span(0, last, {restart})}, {Span(0, last, {restart - 1})}}},
      // Recording 2's last frame is recorded at 00:00:03, recording 3's first at 00:00:00.
      {"drops on both sides of the restart, a clock never set",
       unset,
       {{Span(0, last, {restart})}, {Span(0, last, {restart - 1})}}},
      {"drops on both sides of the restart and of the break before it, a clock never set",
       unset,
       {{Span(0, last, {kPerRecording, restart})},
        {Span(0, last, {kPerRecording - 1, restart - 1})}}},
      {"two frames before and two after the restart dropped",
       undated,
       {{Span(0, last, {restart - 2, restart - 1})}, {Span(0, last, {restart, restart + 1})}}},
      {"a capture starting in recording 2 and a stutter at the restart",
       undated,
       {{Span(0, last)}, {Span(kPerRecording + 3, last, {}, {restart})}}},
      {"a capture starting in recording 2, with recording dates",
       dated,
       {{Span(kPerRecording + 3, last), {{4, {{1}, {}}}}}, {Span(0, last - 2), {{4, {{2}, {}}}}}}},
      {"a recording break dropped in one capture, stuttered in another",
       dated,
       {{Span(0, last, {kPerRecording - 1, kPerRecording})},
        {Span(0, last, {}, {kPerRecording - 1, kPerRecording})},
        {Span(2, last - 3)}}},
  };
  for (const TakesCase& c : cases) {
    std::vector<std::size_t> order(c.takes.size());
    std::iota(order.begin(), order.end(), 0);
    do {  // every order of the captures on the command line
      const std::string what = std::string(c.what) + ", order " + ::testing::PrintToString(order);
      std::vector<Bytes> bytes;
      for (const std::size_t k : order) bytes.push_back(TakeBytes(c.tape, c.takes[k]));
      const auto copies = [&](std::size_t t) { return CopiesOf(c.tape, c.takes, t); };
      const auto [summary, damaged_frames] = MergeAndCompare(bytes, c.tape, copies, what);
      EXPECT_EQ(summary.still_damaged, damaged_frames) << what;
      EXPECT_EQ(summary.frames, static_cast<std::int64_t>(c.tape.size())) << what;
    } while (std::next_permutation(order.begin(), order.end()));
  }
}

// Captures that cannot be merged are refused before anything is written, naming the capture.
TEST_F(MergeRunTest, CapturesThatAreRefused) {
  const std::vector<Bytes> tape = ThreeRecordings(Clock::kNone);
  // Another tape with the same timecodes and other pictures; its first four frames the same
  // as the first tape's (a black leader both tapes begin with).
  std::vector<Bytes> other = ThreeRecordings(Clock::kNone, 7);
  std::copy(tape.begin(), tape.begin() + 4, other.begin());
  const int last = 3 * kPerRecording - 1;
  const std::string whole = Put("whole.dv", TakeBytes(tape, {Span(0, last)}));
  const std::string part = Put("part.dv", TakeBytes(tape, {Span(4, 40)}));
  std::filesystem::create_hard_link(Native(whole), Native(dir_.path() + kSep + "link.dv"));
  const struct {
    const char* what;
    std::vector<std::string> captures;
    std::string named;   // the capture the error names
    std::string saying;  // part of the message
  } cases[] = {
      {"another tape with the same timecodes",
       {whole, Put("other.dv", TakeBytes(other, {Span(0, last)}))},
       dir_.path() + kSep + "other.dv",
       "совпали с ними только 4"},
      {"another tape, given first",
       {dir_.path() + kSep + "other.dv", part},
       part,  // the smaller share: of part's 37 frames only the leader's none
       "совпали с ними только 0"},
      // Frames 44 ... 47, of recording 3, after the part's last.
      {"a capture sharing no timecode with the other",
       {part, Put("elsewhere.dv", TakeBytes(tape, {Span(44, 47)}))},
       dir_.path() + kSep + "elsewhere.dv",
       "ни одного тайм-кода"},
      {"a capture holding no DV frame",
       {whole, Put("junk.dv", Junk(500000))},
       dir_.path() + kSep + "junk.dv",
       "нет ни одного DV-кадра"},
      {"an empty file", {Put("empty.dv", {}), whole}, dir_.path() + kSep + "empty.dv", "нет ни"},
      // ntsc.dv's timecodes 00:00:00:00 ... 03 are the third recording's too.
      {"a capture of another format: a PAL and an NTSC copy of the same timecodes",
       {whole, Put("ntsc.dv", ReadSample("ntsc.dv"))},
       dir_.path() + kSep + "ntsc.dv",
       "кадры этой записи в формате DVCPRO25 525/60, а остальных записей - в формате DV25 "
       "625/50: кадры разных форматов не собираются в один"},
      {"the same capture twice", {whole, part, whole}, whole, "та же запись"},
      {"a capture and a hard link to it",
       {whole, dir_.path() + kSep + "link.dv"},
       dir_.path() + kSep + "link.dv",
       "та же запись"},
  };
  for (const auto& c : cases) {
    merge::MergeOptions options;
    options.captures = c.captures;
    options.output = dir_.path() + kSep + "out.dv";
    try {
      merge::RunMerge(options, progress_);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const merge::MergeError& error) {
      EXPECT_EQ(error.path(), c.named) << c.what;
      EXPECT_NE(std::string(error.what()).find(c.saying), std::string::npos)
          << c.what << ": " << error.what();
    }
    EXPECT_FALSE(std::filesystem::exists(Native(options.output))) << c.what;
  }
}

namespace {

// Damage put in code at a block of a frame of any format: (frame, sequence of all the frame's
// sequences, block of the sequence). A video block gets STA 9 and other bytes, an audio block
// an error-code sample.
struct BlockDamage {
  int frame;
  int sequence;
  int block;
};

Bytes DamagedAt(Bytes capture, const dv::Format& format, const std::vector<BlockDamage>& damage) {
  for (const BlockDamage& d : damage) {
    const std::size_t at =
        static_cast<std::size_t>(d.frame) * format.frame_size() + BlockOffset(d.sequence, d.block);
    if (dv::ExpectedBlock(d.block).section == dv::Section::kVideo) {
      SetSta(capture, at, 9);
      capture[at + 50] ^= 0xA5;
    } else {
      SetSample16(capture, at, 0, 0x8000);
    }
  }
  return capture;
}

}  // namespace

// Two copies of ffmpeg's sample of each format, damaged in other blocks of the same frames (in
// every channel, in the same block of another channel, video and audio), merge into the
// undamaged sample byte for byte: each frame whole with all its channels, rebuilt over all its
// sequences.
TEST_F(MergeRunTest, EveryFormat) {
  // Block 6 of a sequence is its first audio block, 7 and 40 video blocks, 22 and 134 audio.
  const struct {
    const char* sample;
    const dv::Format& format;
    int frames;
    std::vector<BlockDamage> a, b;
  } cases[] = {
      {"ntsc.dv",
       dv::kDvcpro25_525,
       4,
       {{0, 1, 7}, {0, 9, 149}, {2, 5, 22}, {3, 0, 6}},
       {{0, 1, 40}, {0, 9, 7}, {2, 5, 7}, {3, 0, 7}}},
      // The same block of channel 1 in one copy and of channel 0 in the other.
      {"dvcpro50_525.dv",
       dv::kDvcpro50_525,
       2,
       {{0, 3, 7}, {0, 13, 40}, {1, 19, 134}},
       {{0, 3, 8}, {0, 3, 40}, {1, 0, 6}, {1, 10, 6}}},
      {"dvcpro50_625.dv",
       dv::kDvcpro50_625,
       2,
       {{0, 23, 7}, {0, 12, 40}, {1, 12, 22}},
       {{0, 0, 7}, {0, 0, 40}, {1, 12, 23}, {1, 6, 22}}},
      {"dvcprohd_1080i50.dv",
       dv::kDvcproHd1080i50,
       1,
       {{0, 47, 149}, {0, 30, 6}, {0, 12, 7}},
       {{0, 0, 7}, {0, 47, 148}, {0, 36, 7}}},
      // 720p: two frames under one timecode, told apart by their pictures.
      {"dvcprohd_720p60.dv", dv::kDvcproHd720p60, 2, {{0, 19, 7}, {1, 10, 22}}, {{1, 19, 7}}},
  };
  for (const auto& c : cases) {
    const Bytes clean = ReadSample(c.sample);
    ASSERT_EQ(clean.size(), c.format.frame_size() * static_cast<std::size_t>(c.frames)) << c.sample;
    merge::MergeOptions options;
    options.captures = {Put("a.dv", DamagedAt(clean, c.format, c.a)),
                        Put("b.dv", DamagedAt(clean, c.format, c.b))};
    options.output = dir_.path() + kSep + "out.dv";
    // The output of the case before is a recording, which no merge replaces.
    std::filesystem::remove(Native(options.output));
    const merge::MergeSummary summary = merge::RunMerge(options, progress_);
    EXPECT_TRUE(Get(options.output) == clean) << c.sample;
    EXPECT_EQ(summary.frames, c.frames) << c.sample;
    EXPECT_EQ(summary.still_damaged, 0) << c.sample;
    EXPECT_EQ(summary.formats_disagree, 0) << c.sample;
    EXPECT_EQ(summary.captures[0].frames, c.frames) << c.sample;
    EXPECT_EQ(summary.captures[0].formats, std::vector<const dv::Format*>{&c.format}) << c.sample;
    EXPECT_EQ(summary.captures[0].blocks_used + summary.captures[1].blocks_used,
              static_cast<std::uint64_t>(c.frames * c.format.blocks()))
        << c.sample;
  }
}

// Copies of one tape frame whose headers name different formats (APT 0, DV25, in one; APT 1,
// DVCPRO25, in the other; the same blocks otherwise) are never mixed: the frame is its least
// damaged copy, whole, in its own format, and the summary tells where. The other frames are
// rebuilt as ever.
TEST_F(MergeRunTest, CopiesOfDifferentFormatsAreNeverMixed) {
  const Bytes pal = ReadSample("pal.dv");
  const auto dvcpro = [](Bytes capture, int frame) {
    for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
      std::uint8_t& apt = capture[frame * dv::kFrameSize + BlockOffset(s, 0) + 4];
      apt = static_cast<std::uint8_t>((apt & 0xF8) | 1);
    }
    return capture;
  };
  const struct {
    const char* what;
    std::vector<BlockDamage> a, b;  // capture b's frame 1 is DVCPRO25
    int taken;                      // the capture frame 1 is taken from
  } cases[] = {
      {"the DVCPRO25 copy is less damaged",
       {{1, 0, 7}, {1, 3, 40}, {3, 2, 7}},
       {{1, 5, 7}, {3, 2, 8}},
       1},
      {"the DV25 copy is less damaged", {{1, 0, 7}}, {{1, 5, 7}, {1, 6, 7}}, 0},
  };
  for (const auto& c : cases) {
    const std::vector<Bytes> captures = {DamagedAt(pal, dv::kDv25_625, c.a),
                                         dvcpro(DamagedAt(pal, dv::kDv25_625, c.b), 1)};
    merge::MergeOptions options;
    options.captures = {Put("a.dv", captures[0]), Put("b.dv", captures[1])};
    options.output = dir_.path() + kSep + "out.dv";
    // The output of the case before is a recording, which no merge replaces.
    std::filesystem::remove(Native(options.output));
    const merge::MergeSummary summary = merge::RunMerge(options, progress_);
    const Bytes out = Get(options.output);
    ASSERT_EQ(out.size(), pal.size()) << c.what;
    const auto frame = [](const Bytes& bytes, int f) {
      const auto at = bytes.begin() + f * static_cast<std::ptrdiff_t>(dv::kFrameSize);
      return Bytes(at, at + static_cast<std::ptrdiff_t>(dv::kFrameSize));
    };
    EXPECT_TRUE(frame(out, 1) == frame(captures[static_cast<std::size_t>(c.taken)], 1)) << c.what;
    for (const int f : {0, 2, 3}) EXPECT_TRUE(frame(out, f) == frame(pal, f)) << c.what << f;
    EXPECT_EQ(summary.formats_disagree, 1) << c.what;
    ASSERT_EQ(summary.format_disagreements.size(), 1u) << c.what;
    EXPECT_EQ(summary.format_disagreements[0].first_frame, 1) << c.what;
    EXPECT_EQ(summary.format_disagreements[0].last_frame, 1) << c.what;
    EXPECT_EQ(&summary.format_disagreements[0].first.format(),
              c.taken == 0 ? &dv::kDv25_625 : &dv::kDvcpro25_625)
        << c.what;
    EXPECT_EQ(summary.still_damaged, 1) << c.what;
    EXPECT_EQ(summary.captures[1].formats,
              (std::vector<const dv::Format*>{&dv::kDv25_625, &dv::kDvcpro25_625}))
        << c.what;
  }
}

namespace {

// A tape of `recordings`, each given as (first timecode number, frames), made of frames that
// are each a picture of their own: two bytes of every video block changed by the frame's place.
std::vector<Bytes> DistinctTape(std::initializer_list<std::pair<int, int>> recordings) {
  std::vector<Bytes> tape;
  for (const auto& [first, count] : recordings) {
    tape = Join(std::move(tape), Recording(first, count, static_cast<int>(tape.size())));
  }
  for (std::size_t t = 0; t < tape.size(); ++t) {
    for (int n = 0; n < 1620; ++n) {
      tape[t][VideoBlockOffset(n) + 40] ^= static_cast<std::uint8_t>(t + 1);
      tape[t][VideoBlockOffset(n) + 41] ^= static_cast<std::uint8_t>((t + 1) >> 8);
    }
  }
  return tape;
}

std::vector<int> Then(std::vector<int> a, const std::vector<int>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

}  // namespace

// Decks that break the timecode: a tape frame is known by its picture, so each comes out once,
// in the tape's order, byte for byte, in either order of the captures. The tape is four
// recordings of 24 frames, the fourth restarting its timecode at the first's (a camcorder
// reset), or a recording running over midnight.
TEST_F(MergeRunTest, TimecodesThatDecksBreak) {
  const std::vector<Bytes> reset = DistinctTape({{100, 24}, {124, 24}, {148, 24}, {100, 24}});
  const std::vector<Bytes> midnight = DistinctTape({{2159990, 10}, {0, 30}});
  const std::vector<Bytes> restart = DistinctTape({{100, 30}, {0, 30}});
  const int last = 95;
  const TakesCase cases[] = {
      // Refused as another tape before: recordings 1 and 4 share their timecodes and
      // outnumber the 12 frames that overlap.
      {"overlapping parts, the overlap smaller than the timecodes a reset repeats",
       reset,
       {{Span(0, 65)}, {Span(54, last)}}},
      // Gave frames 40 ... 45 twice and the timecode running backwards.
      {"a stretch read again", reset, {{Then(Span(0, 45), Span(40, last))}, {Span(0, last)}}},
      {"a stretch read again, both captures in part",
       reset,
       {{Then(Span(0, 45), Span(40, 80))}, {Span(30, last)}}},
      {"a stretch read again whose first frame has no timecode",
       reset,
       {{Then(Span(0, 45), Span(40, last)), {}, {{46, -1}}}, {Span(0, last)}}},
      {"a stutter inside a stretch read again",
       reset,
       {{Then(Span(0, 45), Span(40, last, {}, {42}))}, {Span(0, last)}}},
      // Block 5 of frame 42 is damaged in the first pass and in the other capture, whole in the
      // pass that read it again.
      {"a stretch read again gives its blocks",
       reset,
       {{Then(Span(0, 45), Span(40, last)), {{42, {{5}, {}}}}},
        {Span(0, last), {{42, {{5}, {}}}}}}},
      // Counted on without wrapping, the frame after 23:59:59:24 had another key.
      {"no timecode on the frame after midnight",
       midnight,
       {{Span(0, 39), {}, {{10, -1}}}, {Span(0, 39)}}},
      {"no timecode on the two frames after a restart",
       restart,
       {{Span(0, 59), {}, {{30, -1}, {31, -1}}}, {Span(0, 59)}}},
      {"a frame that reads its neighbour's timecode",
       restart,
       {{Span(0, 59), {}, {{20, 119}}}, {Span(0, 59)}}},
      {"a wrong timecode inside a run", restart, {{Span(0, 59), {}, {{45, 3}}}, {Span(0, 59)}}},
      {"a gap in one capture filled by the other",
       reset,
       {{Span(0, last, {30, 31, 32, 33, 34, 35, 36, 37, 38, 39})}, {Span(20, 70)}}},
  };
  for (const TakesCase& c : cases) MergeBothWays(c);
}

// The ranges to capture again carry the tape's timecode: a frame whose copy taken has none gets
// the other copies' vote, or, where no copy has one, counts on from the frame before.
TEST_F(MergeRunTest, RangesCarryTheTapesTimecode) {
  const std::vector<Bytes> tape = DistinctTape({{100, 30}, {0, 30}});
  // Frames 30 and 31 damaged in block 5 in both; the first capture's copies, the less damaged,
  // read no timecode, and the second's of 31 none either.
  const std::vector<Take> takes = {
      {Span(0, 59), {{30, {{5}, {}}}, {31, {{5}, {}}}}, {{30, -1}, {31, -1}}},
      {Span(0, 59), {{30, {{5, 6}, {}}}, {31, {{5, 6}, {}}}}, {{31, -1}}}};
  merge::MergeOptions options;
  options.captures = {Put("a.dv", TakeBytes(tape, takes[0])),
                      Put("b.dv", TakeBytes(tape, takes[1]))};
  options.output = dir_.path() + kSep + "out.dv";
  const merge::MergeSummary summary = merge::RunMerge(options, progress_);
  EXPECT_EQ(summary.frames, 60);
  EXPECT_EQ(summary.still_damaged, 2);
  ASSERT_EQ(summary.recapture.size(), 1u);
  EXPECT_EQ(summary.recapture[0].first_frame, 30);
  EXPECT_EQ(summary.recapture[0].first.timecode, 0);
  EXPECT_EQ(summary.recapture[0].last.timecode, 1);
}

// Captures without any timecode (a converter box's): known by their pictures alone, each tape
// frame comes out once, in the tape's order, byte for byte, in either order of the captures,
// with another such capture or beside one that read the timecode (then whole and clean, the
// base of every frame, so that the output carries the tape's timecode).
TEST_F(MergeRunTest, CapturesWithoutTimecode) {
  const std::vector<Bytes> timed = DistinctTape({{100, 40}});
  std::vector<Bytes> untimed = timed;
  for (Bytes& frame : untimed) StampTimecode(frame, -1);
  const int last = 39;
  const auto without = [](std::vector<int> frames, std::map<std::size_t, Damage> damage = {}) {
    Take take{std::move(frames), std::move(damage)};
    for (std::size_t i = 0; i < take.frames.size(); ++i) take.timecodes[i] = -1;
    return take;
  };
  const TakesCase cases[] = {
      // Gave frames 20 ... 25 twice.
      {"a stretch read again", untimed, {{Then(Span(0, 25), Span(20, last))}, {Span(0, last)}}},
      {"frames lost, a later start", untimed, {{Span(0, last, {10, 11, 12})}, {Span(5, last)}}},
      {"each lost frames of its own", untimed, {{Span(0, last, {5, 6})}, {Span(0, 33, {30})}}},
      {"a stutter", untimed, {{Span(0, last, {}, {15, 15})}, {Span(0, last)}}},
      // Frame 12 damaged in other blocks of each copy.
      {"each copy gives its blocks",
       untimed,
       {{Span(0, last), {{12, {{5}, {}}}}}, {Span(0, last), {{12, {{6}, {}}}}}}},
      {"beside a capture with timecodes",
       timed,
       {{Span(0, last)}, without(Then(Span(4, 25), Span(20, 35, {30}, {33})), {{3, {{5}, {}}}})}},
  };
  for (const TakesCase& c : cases) MergeBothWays(c);
}
