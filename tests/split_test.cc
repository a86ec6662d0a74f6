// The split: the format and marks read from a frame, the cut rules over a capture's frames, and
// whole runs over captures made in code from ffmpeg's frames, restamped as recordings.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/os/sha256.h"
#include "split/cut_plan.h"
#include "split/split_run.h"
#include "split/table.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/fault_disks.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using split::CutRule;
using split::CutRules;

std::uint8_t Bcd(unsigned n) { return static_cast<std::uint8_t>(n / 10 << 4 | n % 10); }

struct Shot {
  int timecode = 0;  // of its first frame, in frames since midnight
  unsigned day = 1;  // recorded 2024-05-<day> at <hour>:00:<second of the frame>
  unsigned hour = 10;
  bool wide = false;        // 16:9
  bool audio_32k = false;   // 32 kHz 12-bit: four channels
  bool mark_start = false;  // the recorder's REC ST on its first frame
};

// `count` frames of ffmpeg's sample pal.dv in turn, restamped as one recording.
Bytes Recording(int count, const Shot& shot) {
  const Bytes sample = ReadSample("pal.dv");
  Bytes frames;
  for (int i = 0; i < count; ++i) {
    const auto at = static_cast<std::ptrdiff_t>(i % 4 * dv::kFrameSize);
    Bytes frame(sample.begin() + at, sample.begin() + at + dv::kFrameSize);
    const int tc = shot.timecode + i;
    Restamp(frame, {dv::kTimecodePack, Bcd(tc % 25), Bcd(tc / 25 % 60), Bcd(tc / 1500 % 60),
                    Bcd(tc / 90000)});
    Restamp(frame, {dv::kRecDatePack, 0xFF, Bcd(shot.day), Bcd(5), Bcd(24)});
    Restamp(frame,
            {dv::kRecTimePack, 0xFF, Bcd(static_cast<unsigned>(i / 25)), Bcd(0), Bcd(shot.hour)});
    Restamp(frame, {0x61, 0x3F, static_cast<std::uint8_t>(shot.wide ? 0xCA : 0xC8), 0xFC, 0xFF});
    Restamp(frame, {dv::kAudioSourcePack, 0xD8, 0x00, 0xE0,
                    static_cast<std::uint8_t>(shot.audio_32k ? 0x80 | 2 << 3 | 1 : 0x80)});
    const bool marked = shot.mark_start && i == 0;
    Restamp(frame, {0x51, 0x1C, static_cast<std::uint8_t>(marked ? 0x4F : 0xCF), 0xA0, 0xFF});
    frames.insert(frames.end(), frame.begin(), frame.end());
  }
  return frames;
}

TEST(SplitFormatTest, MarksAndFormatText) {
  EXPECT_TRUE(dv::ReadRecordingMarks(Recording(1, {.mark_start = true}), dv::kDv25_625).start);
  EXPECT_EQ(dv::ReadRecordingMarks(Recording(1, {}), dv::kDv25_625), dv::RecordingMarks{});
  const struct {
    split::FrameFormat format;
    std::string text;
  } cases[] = {
      {{&dv::kDv25_625, dv::Aspect::k16x9, dv::AudioMode{4, 32000, 12}},
       "DV25 625/50 16:9 PCM 4x32000 12bit"},
      {{&dv::kDvcproHd720p60, dv::Aspect::k16x9, std::nullopt}, "DVCPRO HD 720p60 16:9"},
      {{&dv::kDvcpro50_525, dv::Aspect::kUnknown, std::nullopt}, "DVCPRO50 525/60"},
  };
  for (const auto& c : cases) EXPECT_EQ(split::FormatText(c.format), c.text);
}

TEST(SplitPlanTest, CutRulesParse) {
  CutRules all;
  for (const CutRule rule : split::kAllCutRules) all.Add(rule);
  EXPECT_EQ(CutRules::Parse("rec_start,rec_end,tc_jump,format_change"), all);
  EXPECT_EQ(CutRules::Parse("format_change,rec_start"), CutRules::Default());
  EXPECT_EQ(CutRules::Default().Words(","), "rec_start,format_change");
  for (const char* bad : {"", "rec_start,", "rec_start,,tc_jump", "REC_START", "jump"}) {
    EXPECT_FALSE(CutRules::Parse(bad)) << bad;
  }
}

split::SplitFrame Frame(std::initializer_list<check::FrameEvent> events = {},
                        const dv::Format& format = dv::kDv25_625, dv::RecordingMarks marks = {}) {
  split::SplitFrame frame;
  for (const check::FrameEvent event : events) frame.events.Add(event);
  frame.format.format = &format;
  frame.marks = marks;
  return frame;
}

// The pieces as "first-last:words" joined by spaces.
std::string Plan(const std::vector<split::SplitFrame>& frames, CutRules rules) {
  std::string text;
  for (const split::Piece& piece : split::PlanPieces(frames, rules)) {
    if (!text.empty()) text += ' ';
    text += std::to_string(piece.first) + "-" + std::to_string(piece.last) + ":" +
            piece.cut_by.Words(",");
  }
  return text;
}

TEST(SplitPlanTest, EachRuleCutsWhereItsFrameIs) {
  using E = check::FrameEvent;
  const dv::Format& pal = dv::kDv25_625;
  const dv::RecordingMarks start{true, false};
  const dv::RecordingMarks end{false, true};
  CutRules all;
  for (const CutRule rule : split::kAllCutRules) all.Add(rule);
  const struct {
    std::vector<split::SplitFrame> frames;
    CutRules rules;
    std::string pieces;
  } cases[] = {
      // No frames, no pieces; one frame, one piece.
      {{}, all, ""},
      {{Frame()}, all, "0-0:"},
      // A date jump cuts under rec_start, and only under it.
      {{Frame(), Frame({E::kRecStart}), Frame()}, CutRules::Default(), "0-0: 1-2:rec_start"},
      {{Frame(), Frame({E::kRecStart}), Frame()}, *CutRules::Parse("tc_jump"), "0-2:"},
      // The recorder's start mark cuts at its first frame, not at each marked one.
      {{Frame(), Frame({}, pal, start), Frame({}, pal, start), Frame()},
       CutRules::Default(),
       "0-0: 1-3:rec_start"},
      // The end mark cuts after the last marked frame.
      {{Frame({}, pal, end), Frame({}, pal, end), Frame()},
       *CutRules::Parse("rec_end"),
       "0-1: 2-2:rec_end"},
      // A timecode jump cuts only when asked for.
      {{Frame(), Frame({E::kTcJump})}, CutRules::Default(), "0-1:"},
      {{Frame(), Frame({E::kTcJump})}, *CutRules::Parse("tc_jump"), "0-0: 1-1:tc_jump"},
      // The check's format_change (aspect, audio mode) cuts only when asked for.
      {{Frame(), Frame(), Frame({E::kFormatChange}), Frame()},
       CutRules::Default(),
       "0-1: 2-3:format_change"},
      {{Frame(), Frame({E::kFormatChange})}, *CutRules::Parse("tc_jump"), "0-1:"},
      // Another DV format always cuts: a piece never mixes formats.
      {{Frame(), Frame({E::kFormatChange}, dv::kDv25_525), Frame({}, dv::kDv25_525)},
       *CutRules::Parse("tc_jump"),
       "0-0: 1-2:format_change"},
      // Two rules at one frame: one cut with both words.
      {{Frame(), Frame({E::kRecStart, E::kFormatChange})}, all, "0-0: 1-1:rec_start,format_change"},
  };
  for (const auto& c : cases) EXPECT_EQ(Plan(c.frames, c.rules), c.pieces) << c.pieces;
}

TEST(SplitNameTest, NamesByRecordingDateElseTimecode) {
  using split::Container;
  EXPECT_EQ(split::PieceName("tape", 1, "2024-05-01 10:00:07", "10:00:00:00", Container::kDv),
            "tape_001_2024-05-01_10-00-07.dv");
  EXPECT_EQ(split::PieceName("tape", 12, "", "10:00:00:05", Container::kMov),
            "tape_012_10-00-00-05.mov");
  EXPECT_EQ(split::PieceName("tape", 1000, "", "", Container::kMkv), "tape_1000.mkv");
  // A drop-frame timecode's ';' is no shell's business in a name.
  EXPECT_EQ(split::PieceName("tape", 2, "", "00:00:59;28", Container::kDv),
            "tape_002_00-00-59-28.dv");
}

// The table writes a name as every export does (TerminalText): bytes that are not UTF-8 and
// control characters escaped, so that each row is one line of valid UTF-8 and two names never
// read the same; CSV then quotes it as RFC 4180 asks.
TEST(SplitTableTest, NamesAreEscapedAsEveryExportWritesThem) {
  const struct {
    std::string name;
    std::string csv;   // the output's field in the CSV
    std::string json;  // the output's value in the JSON
  } cases[] = {
      {"plain.dv", "plain.dv", "plain.dv"},
      {"a\xff.dv", "a\\xff.dv", "a\\xff.dv"},  // a byte that is not UTF-8
      {"a\xfe.dv", "a\\xfe.dv", "a\\xfe.dv"},  // another: it reads apart from the one above
      {"two\nlines.dv", "two\\nlines.dv", "two\\nlines.dv"},                 // a line end, as \n
      {"say \"hi\", 1.dv", "\"say \"\"hi\"\", 1.dv\"", "say \"hi\", 1.dv"},  // CSV quoting
      {"ё.dv", "ё.dv", "ё.dv"},                                              // UTF-8 as it is
  };
  for (const auto& c : cases) {
    split::PieceRow row;
    row.capture = c.name;
    row.output = c.name;
    const std::string csv = split::TableCsv({row});
    const std::string line = csv.substr(csv.find("\r\n") + 2);
    EXPECT_EQ(line.substr(0, c.csv.size() + 1), c.csv + ",") << c.name;
    // The output, then whether the first and the last timecode and date were inferred.
    const std::string end = c.csv + ",false,false,false,false\r\n";
    EXPECT_EQ(line.substr(line.size() - end.size()), end) << c.name;
    const nlohmann::json json = nlohmann::json::parse(split::TableJson({row}));
    EXPECT_EQ(json[0]["output"], c.json) << c.name;
    EXPECT_EQ(json[0]["capture"], c.json) << c.name;
  }
}

TEST(SplitSha256Test, KnownDigests) {
  const struct {
    std::string text;
    std::string digest;
  } cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
  };
  for (const auto& c : cases) {
    check::os::Sha256 hash;
    hash.Update(c.text.data(), c.text.size());
    EXPECT_EQ(hash.HexDigest(), c.digest) << c.text;
  }
}

class SplitRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    shots_ = {Recording(30, {.timecode = 10 * 90000, .day = 1, .hour = 10}),
              Recording(20, {.timecode = 11 * 90000, .day = 1, .hour = 12, .wide = true}),
              Recording(10, {.timecode = 15 * 90000, .day = 2, .hour = 8, .audio_32k = true})};
    // Junk before the frames and between two of them, as a container holds them.
    capture_ = Put("tape.avi", Concat({Junk(5000), shots_[0], shots_[1], Junk(333), shots_[2]}));
    out_ = dir_.path() + "/out";
    std::filesystem::create_directory(Native(out_));
    options_.captures = {capture_};
    options_.folder = out_;
  }

  std::string Put(const std::string& name, const Bytes& bytes) {
    return testing_dv::Put(dir_.path() + "/" + name, AsText(bytes));
  }
  std::set<std::string> Files(const std::string& folder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(Native(folder))) {
      names.insert(Utf8(entry.path().filename()));
    }
    return names;
  }
  split::SplitSummary Run(check::Disk& disk = check::OsDisk()) {
    RecordingDisplay progress;
    return split::RunSplit(options_, progress, disk);
  }

  TempDir dir_;
  std::vector<Bytes> shots_;
  std::string capture_;
  std::string out_;
  split::SplitOptions options_;
};

TEST_F(SplitRunTest, PiecesAreTheRecordingsByteForByte) {
  options_.checksums = true;
  options_.table = out_ + "/table.csv";
  const split::SplitSummary summary = Run();
  const std::vector<std::string> names = {"tape_001_2024-05-01_10-00-00.dv",
                                          "tape_002_2024-05-01_12-00-00.dv",
                                          "tape_003_2024-05-02_08-00-00.dv"};
  ASSERT_EQ(summary.pieces.size(), 3u);
  std::string sums;
  for (std::size_t k = 0; k < 3; ++k) {
    const split::PieceRow& row = summary.pieces[k];
    EXPECT_EQ(row.output, names[k]);
    EXPECT_EQ(Slurp(out_ + "/" + names[k]), AsText(shots_[k])) << names[k];
    check::os::Sha256 hash;
    hash.Update(shots_[k].data(), shots_[k].size());
    sums += hash.HexDigest() + "  " + names[k] + "\n";
  }
  EXPECT_EQ(Slurp(out_ + "/SHA256SUMS"), sums);
  // Byte ranges in the capture, the junk between frames left out.
  EXPECT_EQ(summary.pieces[0].first_byte, 5000);
  EXPECT_EQ(summary.pieces[1].end_byte, 5000 + 50 * 144000);
  EXPECT_EQ(summary.pieces[2].first_byte, 5000 + 50 * 144000 + 333);
  EXPECT_EQ(summary.pieces[1].first_frame, 30);
  EXPECT_EQ(summary.pieces[1].cut_by, "rec_start format_change");
  EXPECT_EQ(summary.pieces[1].first_timecode, "11:00:00:00");
  EXPECT_EQ(summary.pieces[1].last_recorded, "2024-05-01 12:00:00");
  EXPECT_EQ(summary.pieces[2].format, "DV25 625/50 4:3 PCM 4x32000 12bit");
  EXPECT_TRUE(summary.skipped.empty());  // 333 bytes between frames: a container's, not frames
  const std::string table = Slurp(out_ + "/table.csv");
  EXPECT_NE(table.find("tape_003_2024-05-02_08-00-00.dv,false,false,false,false\r\n"),
            std::string::npos)
      << table;
  // Nothing else: no temporary left behind.
  EXPECT_EQ(Files(out_),
            (std::set<std::string>{names[0], names[1], names[2], "SHA256SUMS", "table.csv"}));
}

#ifndef _WIN32
TEST_F(SplitRunTest, HostileNamesKeepTheirCharactersAndAreEscapedInTheChecksums) {
  // A backslash is a name's character here, not a folder's end; a line break in a name is
  // written as sha256sum escapes it, on a line that starts with a backslash.
  options_.captures = {Put("a\\b\nc.dv", shots_[0])};
  options_.checksums = true;
  const split::SplitSummary summary = Run();
  ASSERT_EQ(summary.pieces.size(), 1u);
  EXPECT_EQ(summary.pieces[0].output, "a\\b\nc_001_2024-05-01_10-00-00.dv");
  EXPECT_EQ(Slurp(out_ + "/" + summary.pieces[0].output), AsText(shots_[0]));
  const std::string sums = Slurp(out_ + "/SHA256SUMS");
  EXPECT_EQ(sums.substr(0, 1), "\\");
  EXPECT_NE(sums.find("  a\\\\b\\nc_001_2024-05-01_10-00-00.dv\n"), std::string::npos) << sums;
}
#endif

TEST_F(SplitRunTest, BytesWithoutFramesBetweenFramesAreTold) {
  // A stretch of a frame's size and more that holds no recognised frame (here junk; on a tape
  // frames of another format) is told, with the frame before it.
  options_.captures = {Put("gap.dv", Concat({shots_[0], Junk(144001), shots_[1]}))};
  options_.dry_run = true;
  const split::SplitSummary summary = Run();
  ASSERT_EQ(summary.skipped.size(), 1u);
  EXPECT_EQ(summary.skipped[0].after_frame, 29);
  EXPECT_EQ(summary.skipped[0].bytes, 144001);
}

TEST_F(SplitRunTest, TimecodeJumpsCutOnlyWhenAsked) {
  // One recording whose timecode jumps halfway, its date running on.
  Bytes frames = Recording(10, {.timecode = 100});
  const Bytes later = Recording(10, {.timecode = 5000});
  for (int i = 5; i < 10; ++i) {
    std::copy_n(later.begin() + i * 144000, 144000, frames.begin() + i * 144000);
  }
  options_.captures = {Put("jump.dv", frames)};
  options_.dry_run = true;
  EXPECT_EQ(Run().pieces.size(), 1u);
  options_.rules = *CutRules::Parse("tc_jump");
  const split::SplitSummary summary = Run();
  ASSERT_EQ(summary.pieces.size(), 2u);
  EXPECT_EQ(summary.pieces[1].cut_by, "tc_jump");
  EXPECT_EQ(summary.pieces[1].output, "jump_002_2024-05-01_10-00-00.dv");
}

TEST_F(SplitRunTest, RefusalsLeaveEveryFileAsItWas) {
  // The last piece's name is taken: the pieces before it, written as the capture was read,
  // take no name either, and their temporaries are gone.
  const std::string last = out_ + "/tape_003_2024-05-02_08-00-00.dv";
  testing_dv::Put(last, "kept");
  EXPECT_THROW(Run(), split::SplitError);
  EXPECT_EQ(Slurp(last), "kept");
  EXPECT_EQ(Files(out_).size(), 1u);
  std::filesystem::remove(Native(last));

  const std::string first = out_ + "/tape_001_2024-05-01_10-00-00.dv";
  testing_dv::Put(first, "kept");
  EXPECT_THROW(Run(), split::SplitError);
  EXPECT_EQ(Slurp(first), "kept");
  EXPECT_EQ(Files(out_).size(), 1u);

  // With --force the piece is replaced, but a capture never is, whatever its name.
  options_.force = true;
  std::filesystem::remove(Native(first));
  std::filesystem::create_hard_link(Native(capture_), Native(first));
  const std::string capture_bytes = Slurp(capture_);
  EXPECT_THROW(Run(), split::SplitError);
  EXPECT_EQ(Slurp(capture_), capture_bytes);
  std::filesystem::remove(Native(first));
  testing_dv::Put(first, "kept");
  Run();
  EXPECT_EQ(Slurp(first), AsText(shots_[0]));
}

TEST_F(SplitRunTest, TableAndChecksumsNeverLandOnARecordingOrEachOther) {
  const std::string recording = Put("other.dv", shots_[1]);
  const std::string link = dir_.path() + "/link.csv";
  std::filesystem::create_hard_link(Native(capture_), Native(link));
  options_.checksums = true;
  const struct {
    std::string table;
    std::string message;
  } cases[] = {
      {link, "это запись"},  // the capture, by another name (a hard link)
      {recording + ".csv", "не пишется поверх записей"},  // a DV recording, though no input
      {out_ + "/SHA256SUMS", "тот же файл"},              // the other list of the run
  };
  std::filesystem::rename(Native(recording), Native(recording + ".csv"));
  const std::string capture_bytes = Slurp(capture_);
  for (const auto& c : cases) {
    options_.table = c.table;
    try {
      Run();
      ADD_FAILURE() << c.table;
    } catch (const split::SplitError& error) {
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos)
          << c.table << ": " << error.what();
    }
    EXPECT_TRUE(Files(out_).empty()) << c.table;
  }
  EXPECT_EQ(Slurp(capture_), capture_bytes);
  EXPECT_EQ(Slurp(recording + ".csv"), AsText(shots_[1]));
}

TEST_F(SplitRunTest, TheFolderIsCheckedBeforeAnyCapture) {
  options_.captures = {dir_.path() + "/missing.dv"};
  for (const std::string& folder : {dir_.path() + "/nowhere", capture_}) {
    options_.folder = folder;
    try {
      Run();
      ADD_FAILURE() << folder;
    } catch (const split::SplitError& error) {
      EXPECT_EQ(error.path(), folder);  // not the missing capture
    }
  }
}

TEST_F(SplitRunTest, DryRunAndFailedWritesLeaveNoFile) {
  options_.checksums = true;
  options_.dry_run = true;
  EXPECT_EQ(Run().pieces.size(), 3u);
  EXPECT_TRUE(Files(out_).empty());
  options_.dry_run = false;
  UnflushableDisk disk;
  EXPECT_THROW(Run(disk), split::SplitError);
  EXPECT_TRUE(Files(out_).empty());
}

// The OS's disk, but a copy into a piece fails as on a full disk.
class FullDisk : public check::Disk {
 public:
  std::int64_t CopyRange(check::os::FileHandle, std::int64_t, check::os::FileHandle, std::size_t,
                         std::error_code& error) override {
    error = std::make_error_code(std::errc::no_space_on_device);
    return -1;
  }
};

TEST_F(SplitRunTest, FaultsWhileCopyingLeaveNoFile) {
  const std::int64_t in_second = 5000 + 40 * 144000;
  for (const bool hashed : {false, true}) {
    SCOPED_TRACE(hashed ? "hashed" : "copied by the OS");
    options_.checksums = hashed;
    // The capture cannot be read from the second recording on.
    FailingDisk unreadable(capture_, in_second);
    try {
      Run(unreadable);
      ADD_FAILURE() << "no error";
    } catch (const split::SplitError& error) {
      EXPECT_EQ(error.path(), capture_);
      EXPECT_EQ(error.os_error(), std::errc::io_error);
    }
    EXPECT_TRUE(Files(out_).empty());
  }
  // The piece's file system is full (the copy fails in the thread that writes the pieces).
  options_.checksums = false;
  FullDisk full;
  try {
    Run(full);
    ADD_FAILURE() << "no error";
  } catch (const split::SplitError& error) {
    EXPECT_EQ(error.os_error(), std::errc::no_space_on_device);
    // The piece named by what the user knows of it, never by its temporary.
    EXPECT_EQ(error.path(), out_);
    EXPECT_STREQ(error.what(), ("не удалось записать кусок 1 записи " + capture_).c_str());
  }
  EXPECT_TRUE(Files(out_).empty());
}

// A capture cut short while the split reads it (another program rewrote it) is told as a
// capture that got shorter, naming it, whichever reader meets its new end: the scan, the
// thread that copies raw pieces, or libavformat's demuxer reading a piece to rewrap. No file is
// left in the folder.
TEST_F(SplitRunTest, CaptureCutShortWhileReadIsToldAsShorter) {
  const struct {
    const char* what;
    split::Container container;
    const char* cut_at;  // the status that starts with this is the moment to cut
    bool hashed;
  } cases[] = {
      {"raw, copied by the OS", split::Container::kDv, "кусок 2", false},
      {"raw, hashed on the way", split::Container::kDv, "кусок 2", true},
      {"rewrapped by the muxer", split::Container::kMov, "проход 2", false},
  };
  for (const auto& c : cases) {
    if (c.container != split::Container::kDv && !split::CanRewrap()) continue;
    options_.container = c.container;
    options_.checksums = c.hashed;
    RecordingDisplay progress;
    bool cut = false;
    progress.on_call = [&](std::string_view kind, std::string_view value) {
      if (cut || kind != "status" || !value.starts_with(c.cut_at)) return;
      cut = true;
      std::filesystem::resize_file(Native(capture_), 5000 + 35 * 144000);
    };
    try {
      split::RunSplit(options_, progress);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const split::SplitError& error) {
      EXPECT_EQ(error.path(), capture_) << c.what;
      const std::string told = error.what() + std::string(" ") + error.os_error().message();
      EXPECT_NE(told.find("короче"), std::string::npos) << c.what << ": " << told;
    }
    EXPECT_TRUE(cut) << c.what;
    EXPECT_TRUE(Files(out_).empty()) << c.what;
    SetUp();
  }
}

TEST_F(SplitRunTest, RewrappedPiecesCarryTimecodeAndDate) {
  if (!split::CanRewrap()) GTEST_SKIP() << "built without libavformat";
  options_.container = split::Container::kMkv;
  options_.checksums = true;
  const split::SplitSummary summary = Run();
  ASSERT_EQ(summary.pieces.size(), 3u);
  const std::string mkv = Slurp(out_ + "/" + summary.pieces[1].output);
  EXPECT_EQ(mkv.substr(0, 4), "\x1A\x45\xDF\xA3");  // EBML
  EXPECT_NE(mkv.find("TIMECODE"), std::string::npos);
  EXPECT_NE(mkv.find("11:00:00:00"), std::string::npos);
  check::os::Sha256 hash;
  hash.Update(mkv.data(), mkv.size());
  EXPECT_NE(Slurp(out_ + "/SHA256SUMS").find(hash.HexDigest()), std::string::npos);

  options_.container = split::Container::kMov;
  options_.checksums = false;
  const std::string mov = Slurp(out_ + "/" + Run().pieces[0].output);
  EXPECT_EQ(mov.substr(4, 4), "ftyp");
  EXPECT_NE(mov.find("tmcd"), std::string::npos);
}

}  // namespace

namespace {

// Captures of recordings in several DV formats, each a part of the capture with junk before
// it (as a container's data between frames): every part one piece, byte for byte, whatever
// the rules, its row's byte range and format its own.
TEST_F(SplitRunTest, RecordingsOfOtherFormatsArePiecesOfTheirOwn) {
  const Bytes pal = Recording(5, {.timecode = 10 * 90000});
  const Bytes ntsc = ReadSample("ntsc.dv");  // 00:00:00:00, recorded 1970-01-01 00:00:00
  const Bytes dvcpro50 = ReadSample("dvcpro50_625.dv");  // 01:02:03:04, the same date
  const Bytes hd720 = ReadSample("dvcprohd_720p60.dv");  // 01:02:03:02 on both frames
  const Bytes drop = ReadSample("dvcpro50_525.dv");      // 00:00:59;28
  const struct {
    std::vector<Bytes> parts;
    std::string rules;
    std::vector<std::string> cut_by;  // of each part's piece
    std::vector<std::string> format;
    std::vector<std::string> first_timecode;
  } cases[] = {
      // NTSC after PAL: a recording date that jumps back, and another format.
      {{pal, ntsc},
       "rec_start",
       {"file_start", "rec_start format_change"},
       {"DV25 625/50 4:3 PCM 2x48000 16bit", "DVCPRO25 525/60 4:3 PCM 2x48000 16bit"},
       {"10:00:00:00", "00:00:00:00"}},
      // Another format cuts even where no rule asked for it; the date does not change.
      {{ntsc, dvcpro50, hd720},
       "rec_end",
       {"file_start", "format_change", "format_change"},
       {"DVCPRO25 525/60 4:3 PCM 2x48000 16bit", "DVCPRO50 625/50 4:3 PCM 4x48000 16bit",
        "DVCPRO HD 720p60 16:9"},
       {"00:00:00:00", "01:02:03:04", "01:02:03:02"}},
      // A drop-frame timecode as the frames count it.
      {{pal, drop, pal},
       "tc_jump",
       {"file_start", "tc_jump format_change", "tc_jump format_change"},
       {"DV25 625/50 4:3 PCM 2x48000 16bit", "DVCPRO50 525/60 4:3 PCM 4x48000 16bit",
        "DV25 625/50 4:3 PCM 2x48000 16bit"},
       {"10:00:00:00", "00:00:59;28", "10:00:00:00"}},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string name = "mixed" + std::to_string(++n);
    Bytes capture;
    std::vector<std::int64_t> starts;
    for (const Bytes& part : c.parts) {
      const Bytes junk = Junk(1000 + 111 * starts.size());
      capture.insert(capture.end(), junk.begin(), junk.end());
      starts.push_back(static_cast<std::int64_t>(capture.size()));
      capture.insert(capture.end(), part.begin(), part.end());
    }
    options_.captures = {Put(name + ".avi", capture)};
    options_.rules = *CutRules::Parse(c.rules);
    options_.force = true;
    const split::SplitSummary summary = Run();
    ASSERT_EQ(summary.pieces.size(), c.parts.size()) << name;
    for (std::size_t k = 0; k < c.parts.size(); ++k) {
      const split::PieceRow& row = summary.pieces[k];
      EXPECT_EQ(Slurp(out_ + "/" + row.output), AsText(c.parts[k])) << name << " " << k;
      EXPECT_EQ(row.first_byte, starts[k]) << name << " " << k;
      EXPECT_EQ(row.end_byte, starts[k] + static_cast<std::int64_t>(c.parts[k].size()));
      EXPECT_EQ(row.cut_by, c.cut_by[k]) << name << " " << k;
      EXPECT_EQ(row.format, c.format[k]) << name << " " << k;
      EXPECT_EQ(row.first_timecode, c.first_timecode[k]) << name << " " << k;
    }
    EXPECT_TRUE(summary.skipped.empty()) << name;
  }
}

}  // namespace
