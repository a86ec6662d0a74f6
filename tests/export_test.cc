// The per-frame exports: their text from a check run's frames, the report log left as it is,
// and the export files written aside and renamed into place.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "check/export/export_csv.h"
#include "check/export/export_json.h"
#include "check/export/export_map.h"
#include "check/export/frame_exports.h"
#include "check/report/report_lines.h"
#include "check/report/report_log.h"
#include "platform/input_file.h"
#include "platform/os/file.h"
#include "platform/os/locale.h"
#include "platform/os/paths.h"
#include "platform/output/export_file.h"
#include "platform/text/utf8.h"
#include "scan/recording.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/fault_disks.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

// The rules the programs give an export: never over a recording, over any other file.
const check::ExportRules kRules{.recording = check::HoldsDvFrames};

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 2;
  }
  return lines;
}

std::vector<std::string> Fields(const std::string& row) {
  std::vector<std::string> fields;
  for (std::size_t at = 0;;) {
    const std::size_t end = row.find(',', at);
    fields.push_back(row.substr(at, end - at));
    if (end == std::string::npos) return fields;
    at = end + 1;
  }
}

std::vector<std::string> Folder(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(Native(path))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CsvFieldTest, QuotedOnlyWhenItMustBe) {
  const struct {
    const char* field;
    const char* written;
  } cases[] = {
      {"/a/b c.dv", "/a/b c.dv"},                  // spaces need no quotes
      {"a,b.dv", "\"a,b.dv\""},                    // a comma
      {"say \"hi\".dv", "\"say \"\"hi\"\".dv\""},  // quotes doubled
      {"a\r\nb", "\"a\r\nb\""},                    // a line break stays inside the field
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(check::CsvField(c.field), c.written) << c.field;
}

class ExportRunTest : public ::testing::Test {
 protected:
  // Runs a drop into `log_dir`, with the exports when given; returns the report's bytes.
  std::string Run(const std::string& log_dir, const std::vector<std::string>& paths,
                  check::FrameExports* exports, check::Disk& disk = check::OsDisk()) {
    std::filesystem::create_directory(Native(log_dir));
    check::CheckRun run(log_dir, options_, display_, clock_, {}, disk);
    run.SetObserver(exports);
    run.Run(paths);
    return Slurp(check::LogFileName(log_dir, clock_.time));
  }

  TempDir dir_;
  MutableOptions options_;
  RecordingDisplay display_;
  FixedClock clock_;
};

// The report is the same to the byte with the exports on; the CSV has a row per frame with
// what the frame's readers and the event rules tell.
TEST_F(ExportRunTest, CsvRowsBesideAnUnchangedReport) {
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  Bytes damaged = MakeFrame();
  for (const int s : {0, 2, 4}) SetSta(damaged, BlockOffset(s, 10), 7);  // even sequences only
  const std::string damaged_path = dir_.path() + kSep + "head, even.dv";
  Put(damaged_path, Concat({Frames(1), damaged}));
  const std::vector<std::string> paths = {SamplePath("recordings.dv"), damaged_path};

  const std::string csv_path = dir_.path() + kSep + "frames.csv";
  check::FrameExports exports;
  exports.Add(std::make_unique<check::CsvWriter>(),
              std::make_unique<check::ExportFile>(csv_path, check::OsDisk(), kRules));
  const std::string plain = Run(dir_.path() + kSep + "plain", paths, nullptr);
  EXPECT_EQ(Run(dir_.path() + kSep + "exported", paths, &exports), plain);

  const std::vector<std::string> rows = Lines(Slurp(csv_path));
  ASSERT_EQ(rows.size(), 1u + 4 + 2);
  const std::vector<std::string> header = Fields(rows[0]);
  // Per-sequence columns for the 48 sequences of a 1080-line HD frame; a path's own columns
  // last.
  ASSERT_EQ(header.size(), 10u + 15 + 48 + 1 + 48 + 1 + 3 + 1 + 3);
  EXPECT_EQ(std::vector<std::string>(header.end() - 3, header.end()),
            (std::vector<std::string>{"status", "bytes_read", "reason"}));
  for (std::size_t r = 1; r < rows.size(); ++r) {
    EXPECT_EQ(rows[r].substr(rows[r].size() - 3), ",,,") << "a frame's row leaves them empty";
  }
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  // The second recording begins at frame 2, with a timecode that does not follow.
  const std::vector<std::string> jump = Fields(rows[3]);
  EXPECT_EQ(jump[column("frame")], "2");
  EXPECT_EQ(jump[column("offset")], "288000");
  EXPECT_EQ(jump[column("position_tc")], "00:00:00:02");
  EXPECT_EQ(jump[column("dv_tc")], "23:59:59:24");
  EXPECT_EQ(jump[column("dv_tc_valid")], "1");
  EXPECT_EQ(jump[column("rec_date")], "2024-12-31");
  EXPECT_EQ(jump[column("rec_time")], "23:59:59");
  EXPECT_EQ(jump[column("audio_damaged")], "54");
  EXPECT_EQ(jump[column("audio_dseq_6")], "9");
  EXPECT_EQ(jump[column("events")], "tc_jump rec_start");
  EXPECT_EQ(jump[column("format")], "DV25 625/50");
  EXPECT_EQ(jump[column("aspect")], "4:3");
  EXPECT_EQ(jump[column("audio")], "2x48000x16");
  EXPECT_EQ(jump[column("dseq_11")], "0");
  EXPECT_EQ(jump[column("dseq_12")], "");  // past the format's sequences
  // The path with a comma is quoted; the frame's damage lies in three even sequences.
  const std::string quoted = "\"" + damaged_path + "\",1,144000,";
  ASSERT_EQ(rows[6].substr(0, quoted.size()), quoted);
  const std::vector<std::string> head = Fields(rows[6].substr(quoted.size() - 1));
  const auto at = [&](const std::string& name) { return head[column(name) - 2]; };
  EXPECT_EQ(at("damaged_blocks"), "3");
  EXPECT_EQ(at("sta_7"), "3");
  EXPECT_EQ(at("dseq_0"), "1");
  EXPECT_EQ(at("dseq_1"), "0");
  EXPECT_EQ(at("dv_tc"), "");  // the built frame has no timecode pack
  EXPECT_EQ(at("events"), "tc_missing head_even");
}

// An export that is the run's report log (a run begun in the same second as an earlier one
// appends to its log) stops the run once the log is named, before any input is read: the log
// stays as it was, or is never made, and the export leaves nothing behind.
TEST_F(ExportRunTest, ExportThatIsTheLogStopsTheRunBeforeAnyInput) {
  const std::string input = Put(dir_.path() + kSep + "x.dv", Frames(1));
  const std::string log = check::LogFileName(dir_.path(), clock_.time);
  const struct {
    const char* what;
    const char* before;  // the log's bytes before the run; null: none
  } cases[] = {
      {"a new log", nullptr},
      {"the log of a run earlier in the same second", "earlier"},
  };
  for (const auto& c : cases) {
    if (c.before) Put(log, c.before);
    try {
      check::FrameExports exports;  // its file goes with it
      exports.Add(std::make_unique<check::CsvWriter>(),
                  std::make_unique<check::ExportFile>(log, check::OsDisk(), kRules));
      check::CheckRun run(dir_.path(), options_, display_, clock_);
      run.SetObserver(&exports);
      run.Run({input});
      ADD_FAILURE() << c.what << ": no refusal";
    } catch (const check::OutputRefused& refused) {
      EXPECT_EQ(refused.why(), check::OutputRefused::Why::kLog) << c.what;
      EXPECT_EQ(refused.path(), log) << c.what;
      EXPECT_EQ(refused.other(), log) << c.what;
    }
    EXPECT_EQ(display_.Of("file"), std::vector<std::string>{}) << c.what;  // nothing read
    std::vector<std::string> left = {"x.dv"};
    if (c.before) left.insert(left.begin(), check::os::FileNameOf(log).data());
    EXPECT_EQ(Folder(dir_.path()), left) << c.what;
    if (c.before) {
      EXPECT_EQ(Slurp(log), c.before) << c.what;
    }
  }
}

// The document's damage ranges merge runs of damaged frames, a lasting event's run is one
// entry, and the totals are those of the report's summary.
TEST_F(ExportRunTest, JsonDocument) {
  Bytes even = MakeFrame();
  for (const int s : {0, 2}) SetSta(even, BlockOffset(s, 10), 2);
  Bytes odd = MakeFrame();
  SetSta(odd, BlockOffset(1, 10), 0xA);
  const std::string damaged_path = dir_.path() + kSep + "damaged.dv";
  Put(damaged_path, Concat({Frames(1), even, even, Frames(1), odd}));
  const std::string json_path = dir_.path() + kSep + "run.json";
  check::FrameExports exports;
  exports.Add(std::make_unique<check::JsonWriter>(),
              std::make_unique<check::ExportFile>(json_path, check::OsDisk(), kRules));
  const std::string empty_folder = dir_.path() + kSep + "empty";
  ASSERT_TRUE(std::filesystem::create_directory(Native(empty_folder)));
  Run(dir_.path(), {SamplePath("recordings.dv"), damaged_path, empty_folder}, &exports);

  const nlohmann::json run = nlohmann::json::parse(Slurp(json_path));
  ASSERT_EQ(run["files"].size(), 3u);  // the empty folder too, in its place
  const nlohmann::json& recordings = run["files"][0];
  EXPECT_EQ(recordings["events"], nlohmann::json::parse(R"([
      {"event": "tc_jump", "frame": 2, "last_frame": 2, "tc_before": "10:20:30:06",
       "tc_after": "23:59:59:24"},
      {"event": "rec_start", "frame": 2, "last_frame": 2, "tc_before": "10:20:30:06",
       "tc_after": "23:59:59:24", "rec_before": "2024-12-14 13:37:05",
       "rec_after": "2024-12-31 23:59:59"}])"));
  EXPECT_EQ(recordings["recordings"][1], nlohmann::json::parse(R"(
      {"first_frame": 2, "last_frame": 3, "first_rec": "2024-12-31 23:59:59",
       "last_rec": "2024-12-31 23:59:59"})"));
  EXPECT_EQ(recordings["totals"]["audio_damaged_blocks"], 108);

  const nlohmann::json& damaged = run["files"][1];
  EXPECT_EQ(damaged["path"], damaged_path);
  EXPECT_EQ(damaged["damage_ranges"], nlohmann::json::parse(R"([
      {"first_frame": 1, "last_frame": 2, "first_dv_tc": null, "last_dv_tc": null,
       "damaged_blocks": 4},
      {"first_frame": 4, "last_frame": 4, "first_dv_tc": null, "last_dv_tc": null,
       "damaged_blocks": 1}])"));
  std::vector<std::string> events;
  for (const auto& event : damaged["events"]) {
    events.push_back(fmt::format("{} {}-{}", event["event"].get<std::string>(),
                                 event["frame"].get<int>(), event["last_frame"].get<int>()));
  }
  EXPECT_EQ(events, (std::vector<std::string>{"tc_missing 0-4", "head_even 1-2"}));
  EXPECT_EQ(damaged["totals"]["sta"]["2"], 4);
  EXPECT_EQ(damaged["totals"]["sta"]["a"], 1);
  EXPECT_EQ(damaged["status"], "checked");
  EXPECT_EQ(damaged["read"], nlohmann::json::parse(R"({"bytes": 720000, "whole": true,
                                                        "error": null})"));
  EXPECT_EQ(run["files"][2], (nlohmann::json{{"path", empty_folder},
                                             {"status", "empty_folder"},
                                             {"reason", "папка без файлов для проверки"}}));
  EXPECT_EQ(run["totals"], nlohmann::json::parse(R"(
      {"files": 3, "files_with_errors": 1, "frames": 9, "frames_with_errors": 3,
       "video_blocks": 14580, "damaged_blocks": 5})"));
}

std::size_t Count(const std::string& text, std::string_view what) {
  std::size_t count = 0;
  for (std::size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) {
    ++count;
  }
  return count;
}

// What a clean 625/50 DV25 frame without packs reads as.
dv::FormatFrameInfo CleanInfo() {
  dv::FormatFrameInfo info;
  info.format = &dv::kDv25_625;
  info.video = dv::CleanVideoCount(dv::kDv25_625);
  return info;
}

// Every path of a run is named by the JSON, in its place, with what became of it, and by a row
// of its own in the CSV where it was not read whole or held no frame; a file read only in part
// shows its unread bytes in the map as not read, not as other data.
TEST_F(ExportRunTest, EveryPathNamedWithWhatBecameOfIt) {
  constexpr auto kFrame = static_cast<std::int64_t>(dv::kFrameSize);
  const std::string d = dir_.path() + kSep;
  const std::string clean = Put(d + "clean.dv", Frames(2));
  const std::string shortened = Put(d + "shortened.dv", Frames(4));
  const std::string text = Put(d + "notes.txt", "not a capture\n");
  const std::string unopened = Put(d + "locked.dv", Frames(1));
  const std::string missing = d + "missing.dv";
  const std::string folder = d + "tape";
  const std::string empty_folder = d + "empty";
  ASSERT_TRUE(std::filesystem::create_directory(Native(folder)));
  ASSERT_TRUE(std::filesystem::create_directory(Native(empty_folder)));
  const std::string in_folder = Put(folder + kSep + "a.dv", Frames(1));
  std::vector<std::string> paths = {clean,   shortened, text,        unopened,
                                    missing, folder,    empty_folder};
  struct Expected {
    std::string path;
    std::string status;
    std::string reason;  // of a path not read, or why a file was not read whole
  };
  // The OS's own words for a path that is not there, as the run looks it up.
  std::error_code lookup;
  check::os::KindOf(missing, lookup);
  const std::string enoent = check::os::ErrorText(lookup);
  const std::string eacces = std::make_error_code(std::errc::permission_denied).message();
  std::vector<Expected> expected = {
      {clean, "checked", ""},       {shortened, "partly_read", "файл стал короче"},
      {text, "no_dv", ""},          {unopened, "not_opened", eacces},
      {missing, "missing", enoent}, {in_folder, "checked", ""},
  };
#ifndef _WIN32
  // A FIFO is never opened; a symbolic link inside a folder never followed.
  const std::string fifo = d + "pipe";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::symlink("a.dv", (folder + "/link.dv").c_str()), 0);
  paths.insert(paths.begin() + 5, fifo);
  expected.insert(expected.begin() + 5, {fifo, "not_a_file", "не обычный файл, а канал (FIFO)"});
  expected.push_back(
      {folder + "/link.dv", "not_a_file", "символическая ссылка (ссылки в папке не открываются)"});
#endif
  expected.push_back({empty_folder, "empty_folder", "папка без файлов для проверки"});

  // The disk refuses one file and finds another shorter than when it was opened.
  struct Disk : ShorteningDisk {
    Disk(const std::string& shortened, std::string locked)
        : ShorteningDisk(shortened, 2 * kFrame + 100), locked(std::move(locked)) {}
    bool OpenForReading(const std::string& path, check::os::FileHandle& file, std::int64_t& size,
                        std::error_code& error) override {
      if (path == locked) {
        error = std::make_error_code(std::errc::permission_denied);
        return false;
      }
      return ShorteningDisk::OpenForReading(path, file, size, error);
    }
    const std::string locked;
  } disk(shortened, unopened);
  const std::string json_path = d + "run.json";
  const std::string csv_path = d + "run.csv";
  const std::string map_path = d + "run.html";
  check::FrameExports exports;
  exports.Add(std::make_unique<check::JsonWriter>(),
              std::make_unique<check::ExportFile>(json_path, check::OsDisk(), kRules));
  exports.Add(std::make_unique<check::CsvWriter>(),
              std::make_unique<check::ExportFile>(csv_path, check::OsDisk(), kRules));
  exports.Add(std::make_unique<check::MapWriter>(),
              std::make_unique<check::ExportFile>(map_path, check::OsDisk(), kRules));
  Run(d + "logs", paths, &exports, disk);

  const nlohmann::json run = nlohmann::json::parse(Slurp(json_path));
  ASSERT_EQ(run["files"].size(), expected.size());
  EXPECT_EQ(run["totals"]["files"], expected.size());
  // Each path's own row in the CSV: its file column, every frame column empty, then what
  // became of it.
  const std::vector<std::string> rows = Lines(Slurp(csv_path));
  const std::size_t columns = Fields(rows[0]).size();
  std::vector<std::string> csv_rows;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    const nlohmann::json& file = run["files"][i];
    EXPECT_EQ(file["path"], e.path) << i;
    EXPECT_EQ(file["status"], e.status) << e.path;
    const bool opened = file.contains("read");
    EXPECT_EQ(opened, file.contains("damage_ranges")) << e.path;
    if (opened) {
      EXPECT_FALSE(file.contains("reason")) << e.path;
      EXPECT_EQ(file["read"]["whole"], e.status != "partly_read") << e.path;
      EXPECT_EQ(file["read"]["error"],
                e.reason.empty() ? nlohmann::json() : nlohmann::json(e.reason))
          << e.path;
    } else {
      EXPECT_EQ(file["reason"], e.reason) << e.path;
      EXPECT_EQ(file.size(), 3u) << e.path;  // path, status and reason alone
    }
    if (e.status != "checked") {
      csv_rows.push_back(check::CsvField(e.path) + std::string(columns - 4, ',') + "," + e.status +
                         "," +
                         (opened ? std::to_string(file["read"]["bytes"].get<std::int64_t>()) : "") +
                         "," + check::CsvField(e.reason));
    }
  }
  EXPECT_EQ(run["files"][1]["read"]["bytes"], 2 * kFrame + 100);
  EXPECT_EQ(run["files"][1]["totals"]["frames"], 2);
  EXPECT_EQ(run["files"][1]["size"], 4 * kFrame);
  EXPECT_EQ(run["files"][2]["read"], nlohmann::json::parse(R"({"bytes": 14, "whole": true,
                                                               "error": null})"));

  std::vector<std::string> path_rows;  // in the file's order: neither the header nor a frame's
  for (std::size_t r = 1; r < rows.size(); ++r) {
    if (!rows[r].ends_with(",,,")) path_rows.push_back(rows[r]);
  }
  EXPECT_EQ(path_rows, csv_rows);
  EXPECT_EQ(rows.size(), 1 + 2 + 2 + 1 + path_rows.size());  // frames of clean, shortened, a.dv

  // The shortened file's bytes past its new end are not read, not other data.
  const std::string map = Slurp(map_path);
  EXPECT_NE(map.find(fmt::format("<title>байты {}–{}: не прочитано (файл стал короче)</title>",
                                 2 * kFrame + 100, 4 * kFrame - 1)),
            std::string::npos);
  EXPECT_EQ(Count(map, "class=\"unread\""), 1u);
  EXPECT_EQ(Count(map, "не кадры DV, другие данные"), 1u);  // the text file's, alone
}

// A 13 GB file's 93 000 frames make a picture of the same few columns as a short one: one
// hover text for the damaged stretch, one marker for the timecode jump, the name escaped.
TEST(MapWriterTest, LongFileStaysSmall) {
  constexpr std::int64_t kFrames = 93000;
  check::MapWriter map;
  map.FileBegin("<tape & 1>.dv", kFrames * std::int64_t{dv::kFrameSize});
  const dv::FormatFrameInfo clean = CleanInfo();
  dv::FormatFrameInfo damaged = CleanInfo();
  damaged.video.damaged_blocks = 3;
  damaged.damaged_video[0] = 3;
  for (std::int64_t n = 0; n < kFrames; ++n) {
    check::FrameEvents events;
    if (n == 50000) events.Add(check::FrameEvent::kTcJump);
    const bool in_stretch = n >= 20000 && n < 30000;
    map.Frame(check::ExportFrameOf(n, n * std::int64_t{dv::kFrameSize},
                                   in_stretch && n % 2 ? damaged : clean, events));
  }
  map.FileEnd({});
  const std::string& text = map.text();
  EXPECT_LT(text.size(), 100u << 10);
  EXPECT_EQ(Count(text, "class=\"stretch\""), 1u);
  EXPECT_NE(text.find("<title>кадры 20001–29999 "), std::string::npos);
  EXPECT_EQ(Count(text, "class=\"jump\""), 1u);
  EXPECT_NE(text.find("&lt;tape &amp; 1&gt;.dv"), std::string::npos);
}

// The CSV of a mixed tape: an NTSC recording, a DVCPRO50 one, then PAL frames; each frame of
// its own format, a DVCPRO50 frame once with its sequences channel by channel, the damage in the
// sequences it was put in, format_change where the format changes.
TEST_F(ExportRunTest, CsvOfEveryFormat) {
  Bytes ntsc = ReadSample("ntsc.dv");
  for (int n = 0; n < 4; ++n) SetSta(ntsc, 120000 + BlockOffset(3, 7 + n), 10);  // frame 1
  Bytes fifty = ReadSample("dvcpro50_625.dv");
  SetSta(fifty, dv::kFrameSize + BlockOffset(0, 7), 7);  // frame 0, channel 1, sequence 0
  const std::string path = dir_.path() + kSep + "mixed.dv";
  Put(path, Concat({ntsc, fifty, Frames(2)}));
  const std::string csv_path = dir_.path() + kSep + "frames.csv";
  check::FrameExports exports;
  exports.Add(std::make_unique<check::CsvWriter>(),
              std::make_unique<check::ExportFile>(csv_path, check::OsDisk(), kRules));
  Run(dir_.path() + kSep + "log", {path}, &exports);

  const std::vector<std::string> rows = Lines(Slurp(csv_path));
  ASSERT_EQ(rows.size(), 1u + 4 + 2 + 2);
  const std::vector<std::string> header = Fields(rows[0]);
  const auto column = [&](const std::string& name) {
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const struct {
    std::size_t row;
    const char* offset;
    const char* format;
    const char* video_blocks;
    const char* damaged_sequence;  // the one column of dseq_* that is not 0 or empty
    const char* damaged;
    const char* last_sequence;  // dseq_* of the format's last sequence and the one after
    const char* position;
    const char* events;
  } cases[] = {
      // NTSC, damaged in frame 1's sequence 3; drop-frame position, ten sequences.
      {2, "120000", "DVCPRO25 525/60", "1350", "dseq_3", "4", "dseq_9", "00:00:00;01", ""},
      // DVCPRO50: its second channel's first sequence is the frame's sequence 12.
      // Another recording: its timecode does not follow.
      {5, "480000", "DVCPRO50 625/50", "3240", "dseq_12", "1", "dseq_23", "00:00:00:04",
       "tc_jump format_change"},
      // The test frames carry no timecode.
      {7, "1056000", "DVCPRO25 625/50", "1620", nullptr, "0", "dseq_11", "00:00:00:06",
       "tc_missing format_change"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> row = Fields(rows[c.row]);
    const std::string what = std::string("row ") + std::to_string(c.row);
    EXPECT_EQ(row[column("offset")], c.offset) << what;
    EXPECT_EQ(row[column("format")], c.format) << what;
    EXPECT_EQ(row[column("video_blocks")], c.video_blocks) << what;
    EXPECT_EQ(row[column("damaged_blocks")], c.damaged) << what;
    EXPECT_EQ(row[column("position_tc")], c.position) << what;
    EXPECT_EQ(row[column("events")], c.events) << what;
    for (std::size_t k = column("dseq_0"); k <= column("dseq_47"); ++k) {
      const bool damaged_here = c.damaged_sequence && header[k] == c.damaged_sequence;
      if (damaged_here) {
        EXPECT_EQ(row[k], c.damaged) << what;
      } else if (!row[k].empty()) {
        EXPECT_EQ(row[k], "0") << what << " " << header[k];
      }
    }
    EXPECT_EQ(row[column(c.last_sequence)].empty(), false) << what;
    EXPECT_EQ(row[column(c.last_sequence) + 1], "") << what;
  }
}

// The JSON tells runs of frames with audio error codes, so that damage in the sound alone
// shows, and runs of frames of one format, aspect and audio mode.
TEST(JsonWriterTest, AudioDamageAndFormatRuns) {
  check::JsonWriter json;
  json.FileBegin("tape.dv", 6 * std::int64_t{dv::kFrameSize});
  for (std::int64_t n = 0; n < 6; ++n) {
    dv::FormatFrameInfo info = CleanInfo();
    if (n == 2 || n == 3) info.damaged_audio[7] = 9;  // sound alone damaged
    if (n >= 4) info.format = &dv::kDv25_525;
    info.aspect = n == 0 ? dv::Aspect::kUnknown : dv::Aspect::k4x3;
    json.Frame(check::ExportFrameOf(n, n * std::int64_t{dv::kFrameSize}, info, {}));
  }
  json.FileEnd({});
  json.RunEnd({}, 1);
  const nlohmann::ordered_json file = nlohmann::ordered_json::parse(json.text())["files"][0];
  EXPECT_TRUE(file["damage_ranges"].empty());
  EXPECT_EQ(file["audio_damage_ranges"].dump(),
            R"([{"first_frame":2,"last_frame":3,"first_dv_tc":null,"last_dv_tc":null,)"
            R"("audio_damaged_blocks":18}])");
  EXPECT_EQ(
      file["formats"].dump(),
      R"([{"first_frame":0,"last_frame":3,"format":"DV25 625/50","aspect":"4:3","audio":null},)"
      R"({"first_frame":4,"last_frame":5,"format":"DV25 525/60","aspect":"4:3","audio":null}])");
}

// A frame of a long file, numbered `n`, recorded at timecode 03:00:00:00 plus n frames.
dv::FormatFrameInfo TimedInfo(std::int64_t n) {
  dv::FormatFrameInfo info = CleanInfo();
  n += 3 * 3600 * 25;
  info.timecode = dv::VotedTimecode{
      {unsigned(n / 90000), unsigned(n / 1500 % 60), unsigned(n / 25 % 60), unsigned(n % 25)}};
  return info;
}

// 93 000 frames, about 78 a column: a marker's hover names its event's own frame, that frame's
// timecode and, for a recording's start, its date and time; not the range of its column.
TEST(MapWriterTest, MarkerNamesTheEventsOwnFrame) {
  const struct {
    std::int64_t frame;
    check::FrameEvent event;
    const char* title;
  } cases[] = {
      // A recording that starts mid-column.
      {700, check::FrameEvent::kRecStart,
       "<title>начало записи 2024-12-31 23:59:59: кадр 700 (позиция 00:00:28:00, TC "
       "03:00:28:00)</title>"},
      // Two jumps in one column: the first named, the other counted.
      {50000, check::FrameEvent::kTcJump,
       "<title>скачок таймкода: кадр 50000 (позиция 00:33:20:00, TC 03:33:20:00); в том же "
       "столбце ещё 1</title>"},
      {50001, check::FrameEvent::kTcJump, nullptr},
  };
  constexpr std::int64_t kFrames = 93000;
  check::MapWriter map;
  map.FileBegin("tape.dv", kFrames * std::int64_t{dv::kFrameSize});
  for (std::int64_t n = 0; n < kFrames; ++n) {
    dv::FormatFrameInfo info = TimedInfo(n);
    info.recorded = {dv::RecDate{2024, 12, 14}, dv::RecTime{13, 37, 5}};
    check::FrameEvents events;
    for (const auto& c : cases) {
      if (c.frame != n) continue;
      events.Add(c.event);
      if (c.event == check::FrameEvent::kRecStart) {
        info.recorded = {dv::RecDate{2024, 12, 31}, dv::RecTime{23, 59, 59}};
      }
    }
    map.Frame(check::ExportFrameOf(n, n * std::int64_t{dv::kFrameSize}, info, events));
  }
  map.FileEnd({});
  EXPECT_EQ(Count(map.text(), "<g class="), 2u);
  for (const auto& c : cases) {
    if (c.title) {
      EXPECT_NE(map.text().find(c.title), std::string::npos) << c.title;
    }
  }
}

// A frame lost whole among a column's 78 clean frames is as dark as a column of lost frames,
// in every DIF sequence's lane; one damaged block stays the lightest shade.
TEST(MapWriterTest, ColumnIsShadedByItsWorstFrame) {
  constexpr std::int64_t kFrames = 93000;
  check::MapWriter map;
  map.FileBegin("tape.dv", kFrames * std::int64_t{dv::kFrameSize});
  const dv::FormatFrameInfo clean = CleanInfo();
  dv::FormatFrameInfo lost = CleanInfo();
  lost.video = {.video_blocks = dv::kVideoBlocksPerFrame,
                .damaged_blocks = dv::kVideoBlocksPerFrame};
  lost.damaged_video.fill(dv::kVideoBlocksPerSequence);
  dv::FormatFrameInfo one_block = CleanInfo();
  one_block.video = {.video_blocks = dv::kVideoBlocksPerFrame, .damaged_blocks = 1};
  one_block.damaged_video[0] = 1;
  for (std::int64_t n = 0; n < kFrames; ++n) {
    const dv::FormatFrameInfo& info = n == 40000 ? lost : n == 60000 ? one_block : clean;
    map.Frame(check::ExportFrameOf(n, n * std::int64_t{dv::kFrameSize}, info, {}));
  }
  map.FileEnd({});
  EXPECT_EQ(Count(map.text(), "fill=\"#d00\" fill-opacity=\"1.00\""), 12u);
  EXPECT_EQ(Count(map.text(), "fill=\"#d00\" fill-opacity=\"0.12\""), 1u);
  EXPECT_NE(map.text().find("худший - кадр 40000 (позиция 00:26:40:00, TC --:--:--:--): "
                            "видеоблоков 1620 из 1620"),
            std::string::npos);
}

// Stretches of a file that hold no DV frame are drawn in a lane of their own, with the bytes
// they span; the few bytes a container puts between its frames are not.
TEST(MapWriterTest, OtherDataBetweenFramesIsShown) {
  constexpr std::int64_t kFrame = dv::kFrameSize;
  const struct {
    const char* what;
    std::int64_t frames;
    std::int64_t between;    // bytes before each frame, as a container's chunk header
    std::int64_t gap_after;  // frame after which other data lie; -1: none
    std::int64_t gap;        // bytes of it
    const char* title;       // the hover of the other data; null: none drawn
  } cases[] = {
      {"raw DV", 5000, 0, -1, 0, nullptr},
      {"a chunk header before each frame", 5000, 8, -1, 0, nullptr},
      {"20 MB of other data in a long file", 5000, 8, 2999, 20000000,
       // The next frame's header joins the stretch; the column's other headers count in its sum.
       "<title>байты 432024000–452024007: не кадры DV, другие данные (всего в этих столбцах "
       "20000024 байт)</title>"},
      {"data the size of a frame in a short file", 10, 0, 4, kFrame,
       "<title>байты 720000–863999: не кадры DV, другие данные (всего в этих столбцах 144000 "
       "байт)</title>"},
      {"trailing data", 10, 0, 9, 3 * kFrame,
       "<title>байты 1440000–1871999: не кадры DV, другие данные (всего в этих столбцах 432000 "
       "байт)</title>"},
  };
  for (const auto& c : cases) {
    const std::int64_t size = c.frames * (kFrame + c.between) + (c.gap_after >= 0 ? c.gap : 0);
    check::MapWriter map;
    map.FileBegin("tape.dv", size);
    std::int64_t offset = 0;
    for (std::int64_t n = 0; n < c.frames; ++n) {
      offset += c.between;
      map.Frame(check::ExportFrameOf(n, offset, CleanInfo(), {}));
      offset += kFrame;
      if (n == c.gap_after) offset += c.gap;
    }
    map.FileEnd({});
    const std::size_t cells = Count(map.text(), "fill=\"#444\"");
    if (c.title) {
      EXPECT_NE(map.text().find(c.title), std::string::npos) << c.what << "\n" << map.text();
      EXPECT_EQ(Count(map.text(), "не кадры DV"), 1u) << c.what;
      EXPECT_GT(cells, 0u) << c.what;
    } else {
      EXPECT_EQ(cells, 0u) << c.what;
      EXPECT_EQ(map.text().find("не кадры DV"), std::string::npos) << c.what;
    }
  }
}

// Whether `text` is UTF-8 throughout, as a strict reader takes it.
bool IsUtf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    if (!check::DecodeUtf8(text, at)) return false;
  }
  return true;
}

// The name as each export writes it for a file named `path`: the CSV's file field, the
// JSON's path, the map's heading. Each export must be UTF-8 throughout.
std::vector<std::string> NamesWritten(const std::string& path) {
  check::CsvWriter csv;
  check::JsonWriter json;
  check::MapWriter map;
  std::vector<std::string> texts;
  for (check::ExportWriter* writer :
       std::initializer_list<check::ExportWriter*>{&csv, &json, &map}) {
    writer->FileBegin(path, dv::kFrameSize);
    writer->Frame(check::ExportFrameOf(0, 0, CleanInfo(), check::FrameEvents{}));
    writer->FileEnd({});
    writer->RunEnd({}, 1);
    EXPECT_TRUE(IsUtf8(writer->text())) << writer->text();
  }
  const std::string row = Lines(csv.text())[1];
  const std::string heading = map.text().substr(map.text().find("<h2>") + 4);
  return {row.substr(0, row.find(",0,0,")),
          nlohmann::json::parse(json.text())["files"][0]["path"].get<std::string>(),
          heading.substr(0, heading.find("</h2>"))};
}

// A file name is any bytes on POSIX systems; every export writes it as UTF-8 (bytes that are
// not UTF-8 and control characters as escapes, a backslash doubled, as the merge report and
// the terminal show names), the same in each, so that two different names never read alike.
TEST(ExportNamesTest, EveryExportWritesANameAsValidUtf8KeepingNamesApart) {
  const bool backslash_separates = check::os::kPathSeparator == '\\';
  const struct {
    std::string name;
    std::string written;
  } cases[] = {
      {"bad\xfe.dv", "bad\\xfe.dv"},  // a byte that is never UTF-8
      {"bad\xff.dv", "bad\\xff.dv"},  // another: not the same as the first
      {"cp1251 \xcf\xf0\xe8.dv", "cp1251 \\xcf\\xf0\\xe8.dv"},  // a legacy encoding's letters
      {"cut \xd0.dv", "cut \\xd0.dv"},                          // a sequence cut short
      {"line\nend.dv", "line\\nend.dv"},                        // a line end adds no row or line
      {"\xd0\x9a\xd0\xb0\xd1\x81\xd1\x81\xd0\xb5\xd1\x82\xd0\xb0 1.dv",
       "\xd0\x9a\xd0\xb0\xd1\x81\xd1\x81\xd0\xb5\xd1\x82\xd0\xb0 1.dv"},  // UTF-8 stays as it is
      // A name that spells an escape differs from the name with that byte.
      {"bad\\xfe.dv", backslash_separates ? "bad\\xfe.dv" : "bad\\\\xfe.dv"},
  };
  for (const auto& c : cases) {
    const std::vector<std::string> written = NamesWritten(c.name);
    EXPECT_EQ(written, std::vector<std::string>(3, c.written)) << c.written;
  }
}

TEST(ExportFileTest, WrittenAsideAndRenamedIntoPlace) {
  TempDir dir;
  const std::string path = dir.path() + kSep + "out.csv";
  Put(path, "old");
  {
    check::ExportFile file(path, check::OsDisk(), kRules);
    file.Write("new");
    EXPECT_EQ(Slurp(path), "old");  // nothing half-written under the name
    file.Commit();
  }
  EXPECT_EQ(Slurp(path), "new");
  EXPECT_EQ(Folder(dir.path()), std::vector<std::string>{"out.csv"});
}

TEST(ExportFileTest, NeverCommittedLeavesTheNameAsItWas) {
  TempDir dir;
  const std::string path = dir.path() + kSep + "out.csv";
  Put(path, "old");
  {
    check::ExportFile file(path, check::OsDisk(), kRules);
    file.Write("half");
  }
  EXPECT_EQ(Slurp(path), "old");
  EXPECT_EQ(Folder(dir.path()), std::vector<std::string>{"out.csv"});
}

// A file whose writeback a thread starts holds, once committed, every byte written and copied
// into it, in order, over several stretches of writeback; dropped uncommitted, or failing at
// its flush, it leaves the name as it was and no temporary file.
TEST(ExportFileTest, WritebackByThreadKeepsEveryByteInOrder) {
  const struct {
    const char* what;
    bool commit;
    bool unflushable;
  } cases[] = {
      {"committed", true, false},
      {"never committed", false, false},
      {"unflushable", true, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + kSep + "out.dv";
    const std::string source = dir.path() + kSep + "source.bin";
    std::string copied(3 << 20, 'c');
    for (std::size_t i = 0; i < copied.size(); i += 4093) copied[i] = static_cast<char>(i >> 12);
    Put(source, copied);
    Put(path, "old");
    UnflushableDisk unflushable;
    check::Disk& disk = c.unflushable ? unflushable : check::OsDisk();
    std::string expected;
    try {
      check::ExportFile file(path, disk, kRules);
      file.StartWritebackByThread();
      std::error_code error;
      const std::unique_ptr<check::InputFile> input = check::InputFile::Open(source, error);
      ASSERT_TRUE(input) << error.message();
      for (int i = 0; i < 40; ++i) {
        const std::string piece(65536, static_cast<char>('a' + i % 26));
        file.Write(piece);
        expected += piece;
        if (i == 20) {
          ASSERT_EQ(file.Copy(input->handle(), 5, copied.size() - 5, error),
                    static_cast<std::int64_t>(copied.size() - 5))
              << error.message();
          expected += copied.substr(5);
        }
      }
      if (c.commit) file.Commit();
      if (c.unflushable) ADD_FAILURE() << c.what;
    } catch (const check::ExportWriteError& error) {
      EXPECT_TRUE(c.unflushable) << c.what << ": " << error.what();
    }
    const bool committed = c.commit && !c.unflushable;
    EXPECT_EQ(Slurp(path), committed ? expected : "old") << c.what;
    EXPECT_EQ(Folder(dir.path()), (std::vector<std::string>{"out.dv", "source.bin"})) << c.what;
  }
}

// A file that cannot be flushed to the disk is a failed write: after a power cut its name
// could hold zeros. The reason and the name are told, and the name keeps what it had.
TEST(ExportFileTest, UnflushableFileIsAFailedWriteThatLeavesTheName) {
  const struct {
    const char* what;
    const char* before;  // the name's file before the export; null: none
  } cases[] = {
      {"an old file", "old"},
      {"no file yet", nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + kSep + "out.csv";
    if (c.before) Put(path, c.before);
    UnflushableDisk disk;
    try {
      check::ExportFile file(path, disk, kRules);
      file.Write("new");
      file.Commit();
      ADD_FAILURE() << c.what;
    } catch (const check::ExportWriteError& error) {
      EXPECT_EQ(error.path(), path) << c.what;
      EXPECT_EQ(error.os_error(), std::errc::io_error) << c.what;
    }
    const std::vector<std::string> left =
        c.before ? std::vector<std::string>{"out.csv"} : std::vector<std::string>{};
    EXPECT_EQ(Folder(dir.path()), left) << c.what;  // no temporary file either
    if (c.before) {
      EXPECT_EQ(Slurp(path), c.before) << c.what;
    }
  }
}

// An existing file is replaced unless it holds DV frames near its start: a capture named by
// mistake, never an earlier export.
TEST(ExportFileTest, RecordingIsNeverReplaced) {
  Bytes hit = Frames(1);
  hit[20 * 80] = 0x7F;  // laid out as a frame, no frame test passes
  const struct {
    const char* what;
    Bytes before;
    bool refused;
  } cases[] = {
      {"raw DV", Frames(2), true},
      {"DV after a container's header", Concat({Junk(100000), Frames(1)}), true},
      {"an earlier export", Bytes{'f', 'i', 'l', 'e', ','}, false},
      {"an empty file", {}, false},
      {"a frame only past the first 4 MiB", Concat({Junk(std::size_t{5} << 20), Frames(1)}), false},
      {"frames after a line of text", Concat({AsBytes("file,frame\r\n"), Frames(1)}), true},
      // Printable bytes first are no sign of text: a capture may begin with them.
      {"frames after 4 kB of text", Concat({AsBytes(std::string(4096, 'x')), Frames(1)}), true},
      {"text with a control character",
       Concat({AsBytes("a\x01" + std::string(5000, 'x')), Frames(1)}), true},
      // Every DV format, not only the one the log checks.
      {"525/60 DV", ReadSample("ntsc.dv"), true},
      {"DVCPRO50 525/60", ReadSample("dvcpro50_525.dv"), true},
      {"DVCPRO HD 1080i60", ReadSample("dvcprohd_1080i60.dv"), true},
      {"DVCPRO HD 720p60", ReadSample("dvcprohd_720p60.dv"), true},
      {"a frame with a block ID misread", hit, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = Put(dir.path() + kSep + "x.dv", c.before);
    try {
      check::ExportFile file(path, check::OsDisk(), kRules);
      file.Write("new");
      file.Commit();
      EXPECT_FALSE(c.refused) << c.what;
      EXPECT_EQ(Slurp(path), "new") << c.what;
    } catch (const check::OutputRefused& refused) {
      EXPECT_TRUE(c.refused) << c.what;
      EXPECT_EQ(refused.why(), check::OutputRefused::Why::kRecording) << c.what;
      EXPECT_EQ(Slurp(path), AsText(c.before)) << c.what;
    }
    EXPECT_EQ(Folder(dir.path()), std::vector<std::string>{"x.dv"}) << c.what;
  }
}

#ifndef _WIN32
// A file the user may not write is never replaced, whatever replacing is allowed, as a shell
// redirect refuses it; the folder is writable, so renaming over it would work.
TEST(ExportFileTest, FileTheUserMayNotWriteIsNeverReplaced) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  TempDir dir;
  const std::string path = Put(dir.path() + kSep + "x.json", AsBytes("{}"));
  ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
  try {
    check::ExportFile file(path, check::OsDisk(), kRules);
    ADD_FAILURE() << "replaced";
  } catch (const check::ExportWriteError& error) {
    EXPECT_EQ(error.os_error(), std::errc::permission_denied);
  }
  EXPECT_EQ(Slurp(path), "{}");
  EXPECT_EQ(Folder(dir.path()), std::vector<std::string>{"x.json"});
}

// A symbolic link at the name is followed: the file it leads to gets the export, made new when
// missing, and the link stays a link.
TEST(ExportFileTest, SymbolicLinkLeadsToItsFile) {
  const struct {
    const char* what;
    const char* before;  // real.csv's bytes before; null: none
  } cases[] = {
      {"a link to an earlier export", "old"},
      {"a link to nothing yet", nullptr},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string link = dir.path() + "/link.csv";
    if (c.before) Put(dir.path() + "/real.csv", c.before);
    ASSERT_EQ(::symlink("real.csv", link.c_str()), 0);
    {
      check::ExportFile file(link, check::OsDisk(), kRules);
      file.Write("new");
      file.Commit();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(link)) << c.what;
    EXPECT_EQ(Slurp(dir.path() + "/real.csv"), "new") << c.what;
    EXPECT_EQ(Folder(dir.path()), (std::vector<std::string>{"link.csv", "real.csv"})) << c.what;
  }
}
#endif

TEST(ExportFileTest, UnwritableTargetFailsAtOnceWithTheReason) {
  TempDir dir;
  const struct {
    const char* what;
    std::string path;
    std::errc reason;
  } cases[] = {
      {"a folder", dir.path(), std::errc::is_a_directory},
      {"in a missing folder", dir.path() + kSep + "nowhere" + kSep + "out.csv",
       std::errc::no_such_file_or_directory},
  };
  for (const auto& c : cases) {
    try {
      check::ExportFile file(c.path, check::OsDisk(), kRules);
      ADD_FAILURE() << c.what;
    } catch (const check::ExportWriteError& error) {
      EXPECT_EQ(error.path(), c.path) << c.what;
#ifndef _WIN32
      EXPECT_EQ(error.os_error(), std::make_error_condition(c.reason)) << c.what;
#endif
      EXPECT_TRUE(error.os_error()) << c.what;
    }
  }
}

}  // namespace
