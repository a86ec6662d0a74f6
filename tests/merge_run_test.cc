// The merge over files: captures of one tape made from ffmpeg's frames, damaged in code, merged,
// and the output read back block by block against the tape.
#include "merge/merge_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>

#include "dv/frame_info.h"
#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unflushable_disk.h"

namespace {

using namespace testing_dv;

class NoProgress : public check::ProgressDisplay {
 public:
  void SetCurrentFileText(std::string_view) override {}
  void SetStatusText(std::string_view) override {}
  void ShowProgress(bool) override {}
  void SetProgress(std::int64_t) override {}
  void HandlePendingEvents() override {}
  void ShowError(std::string_view, std::string_view, std::error_code) override {}
};

// A tape: the frames of the ffmpeg sample pal.dv in turn from `picture` on, their recorded
// timecode restamped from `first` on, in every timecode pack of the subcode.
std::vector<Bytes> Recording(int first, int count, int picture = 0) {
  const Bytes sample = ReadSample("pal.dv");
  std::vector<Bytes> frames;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::ptrdiff_t>((picture + i) % 4 * dv::kFrameSize);
    Bytes frame(sample.begin() + at, sample.begin() + at + dv::kFrameSize);
    const int tc = first + i;
    const auto bcd = [](int n) { return static_cast<std::uint8_t>(n / 10 << 4 | n % 10); };
    const Pack pack = {dv::kTimecodePack, bcd(tc % 25), bcd(tc / 25 % 60), bcd(tc / 1500 % 60),
                       bcd(tc / 90000)};
    for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
      for (int c = 0; c < 2; ++c) {
        for (int j = 0; j < 6; ++j) {
          if (frame[SubcodePackOffset(s, c, j)] == dv::kTimecodePack) {
            PutPack(frame, SubcodePackOffset(s, c, j), pack);
          }
        }
      }
    }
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
  return dv::AudioBlockHasError(frame, s, id.number,
                                dv::AudioQuantization(frame, s / dv::kSequencesPerAudioChannel));
}

class MergeRunTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    return testing_dv::Put(dir_.path() + kSep + name, bytes);
  }
  Bytes Get(const std::string& path) {
    const std::string bytes = Slurp(path);
    return {bytes.begin(), bytes.end()};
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
    merge::MergeOptions options;
    for (std::size_t k = 0; k < c.captures.size(); ++k) {
      options.captures.push_back(
          Put("capture" + std::to_string(k) + ".dv", CaptureBytes(c.tape, c.captures[k])));
    }
    options.output = dir_.path() + kSep + "out.dv";
    options.force = true;
    const merge::MergeSummary summary = merge::RunMerge(options, progress_);
    const Bytes out = Get(options.output);
    ASSERT_EQ(out.size(), c.tape.size() * dv::kFrameSize) << c.what;
    EXPECT_EQ(summary.still_damaged, c.frames_left_damaged) << c.what;
    std::int64_t damaged_frames = 0;
    for (std::size_t t = 0; t < c.tape.size(); ++t) {
      const Bytes frame(out.begin() + static_cast<std::ptrdiff_t>(t * dv::kFrameSize),
                        out.begin() + static_cast<std::ptrdiff_t>((t + 1) * dv::kFrameSize));
      bool frame_damaged = false;
      for (int s = 0; s < dv::kSequencesPerFrame; ++s) {
        for (int b = 0; b < dv::kBlocksPerSequence; ++b) {
          const std::size_t at = BlockOffset(s, b);
          const bool same =
              std::equal(frame.begin() + at, frame.begin() + at + 80, c.tape[t].begin() + at);
          bool everywhere = true;  // damaged in every capture holding the frame
          for (const CaptureSpec& spec : c.captures) {
            const int tape_frame = static_cast<int>(t);
            if (tape_frame < spec.first || tape_frame > spec.last ||
                spec.dropped.count(tape_frame) != 0) {
              continue;
            }
            const auto it = spec.damage.find(tape_frame);
            everywhere &=
                it != spec.damage.end() && BlockDamaged(Damaged(c.tape[t], it->second), s, b);
          }
          if (everywhere && BlockDamaged(frame, s, b)) {
            frame_damaged = true;
          } else {
            EXPECT_TRUE(same) << c.what << ": frame " << t << " sequence " << s << " block " << b;
          }
        }
      }
      damaged_frames += frame_damaged;
    }
    EXPECT_EQ(damaged_frames, c.frames_left_damaged) << c.what;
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

// A capture that cannot be read in the second pass (cut short meanwhile) leaves neither the
// output nor its temporary file; an existing output stays as it was. The message tells that the
// capture got shorter, by how much and where, not a bare input/output error.
TEST_F(MergeRunTest, FailedReadLeavesNoOutput) {
  class Cutter : public NoProgress {
   public:
    explicit Cutter(std::string path) : path_(std::move(path)) {}
    void SetStatusText(std::string_view text) override {
      if (text.find("проход 2") != std::string_view::npos) {
        std::filesystem::resize_file(Native(path_), dv::kFrameSize);
      }
    }

   private:
    std::string path_;
  };
  Bytes damaged = ReadSample("pal.dv");
  for (std::size_t f = 0; f < 4; ++f) SetSta(damaged, f * dv::kFrameSize + VideoBlockOffset(1), 1);
  merge::MergeOptions options;
  options.captures = {Put("a.dv", damaged), Put("b.dv", ReadSample("pal.dv"))};
  options.output = Put("out.dv", Bytes(3, 7));
  options.force = true;
  Cutter cutter(options.captures[1]);
  try {
    merge::RunMerge(options, cutter);
    ADD_FAILURE() << "no error";
  } catch (const merge::MergeError& error) {
    EXPECT_EQ(error.path(), options.captures[1]);
    EXPECT_STREQ(error.what(),
                 "запись стала короче на 432000 байт во время сборки (было 576000, стало 144000): "
                 "кадр со смещения 144000 уже не прочитать");
  }
  EXPECT_EQ(Get(options.output), Bytes(3, 7));
  std::size_t files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(Native(dir_.path()))) {
    ++files;
  }
  EXPECT_EQ(files, 3u);  // a.dv, b.dv, out.dv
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
