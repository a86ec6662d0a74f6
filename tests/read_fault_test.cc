// Reads that fail part way through an input file, or find it shorter than it was when opened,
// injected through the check run's disk: the run tells the user, the report says how far the
// file was read and why, and the next file is checked. Runs on every platform the program is built
// for.
#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "check/check_run.h"
#include "check/report/report_lines.h"
#include "platform/input_file.h"
#include "platform/text/text_encoding.h"
#include "scan/frame_scan.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/fault_disks.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

std::string Cp(std::string_view utf8) { return check::Utf8ToCp1251(utf8); }

using ReadFaultTest = CheckRunFixture;

// The disk fails under an input file, in a file read front to back and in one large enough to
// be read by several threads: the user is told once, the frames read before the failure are
// reported and none after it, and the next file of the drop is checked.
TEST_F(ReadFaultTest, InputThatFailsToRead) {
  const struct {
    const char* what;
    int frames;
    std::int64_t fail_from;
  } cases[] = {
      {"small file, failing after its first read", 10, 1 << 20},
      {"small file, failing at once", 10, 0},
      // Several threads read a file in the page cache, where the OS tells that it is.
      {"large file, failing in its second segment", 240, 20 << 20},
  };
  options_.options.duration = true;
  options_.options.include_clean = true;
  const std::string reason = check::ReasonForReport(std::make_error_code(std::errc::io_error));
  for (const auto& c : cases) {
    Bytes frames = Frames(c.frames);
    for (int f = 0; f < c.frames; f += 3) SetSta(frames, f * kFrameSize + VideoBlockOffset(0), 1);
    const std::string path = Put("failing.dv", frames);
    const std::string next = Put("next.dv", Frames(1));
    FailingDisk disk(path, c.fail_from);
    display_ = RecordingDisplay();
    const std::string report = Run({path, next}, disk);
    const check::BatchTotals totals = totals_;

    EXPECT_EQ(display_.Of("error"), std::vector<std::string>{"read failed " + path}) << c.what;
    constexpr auto kFrame = static_cast<std::int64_t>(kFrameSize);
    const std::int64_t whole_before = c.fail_from / kFrame;
    const std::int64_t found = totals.FramesTotal - 1;  // the next file's frame aside
    EXPECT_LE(found, whole_before) << c.what;
    // Reads are at most a megabyte and a window two frames: only that much may go unchecked.
    EXPECT_GE(found, std::max<std::int64_t>(0, (c.fail_from - (1 << 20)) / kFrame - 2)) << c.what;
    // The report says how far the file was read and why not further, in place of calling it
    // clean.
    EXPECT_NE(report.find(
                  Cp("Файл " + path + " - прочитан не до конца (" + std::to_string(found * kFrame) +
                     " из " + std::to_string(frames.size()) + " байт): ") +
                  reason +
                  Cp("\r\nФайл " + path + ". Длительность - " + std::to_string(found) + " кадров")),
              std::string::npos)
        << c.what << "\n"
        << report;
    EXPECT_EQ(report.find(Cp("Файл " + path + " - нет ошибок")), std::string::npos) << c.what;
    EXPECT_NE(report.find(Cp("Файл " + next + ". Длительность - 1 кадров")), std::string::npos)
        << c.what;
    std::filesystem::remove(Native(log_path()));
  }
}

// The disk fails under a file read ahead of the check, as one that is not in the page cache
// is, alone and beside threads that scan segments: the scan ends with the OS's error, and
// the frames it found all end before the failure; only the last read's may go unchecked.
TEST_F(ReadFaultTest, InputReadAheadThatFailsToRead) {
  class LastFrameEnd : public check::ScanSink {
   public:
    void Frame(const check::ScannedFrame& frame) override {
      ++frames;
      end = frame.start + static_cast<std::int64_t>(kFrameSize);
    }
    void Stepped(std::int64_t) override {}
    void Waiting() override {}
    std::int64_t frames = 0;
    std::int64_t end = 0;
  };
  const struct {
    const char* what;
    int frames;
    std::int64_t segment_size;  // of the threads' segments
    std::int64_t fail_from;
  } cases[] = {
      {"read alone, failing in its first read", 30, 1 << 30, 500000},
      {"read alone, failing a few reads on", 30, 1 << 30, 3 << 20},
      {"beside threads, failing in their third segment", 60, 1 << 20, (2 << 20) + 100},
  };
  for (const auto& c : cases) {
    const std::string path = Put("failing.dv", Frames(c.frames));
    FailingDisk disk(path, c.fail_from);
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    ASSERT_TRUE(file) << error.message();
    check::ScanOptions options;
    options.segment_size = c.segment_size;
    options.threads = 2;
    options.in_memory = [](std::int64_t, std::int64_t) { return false; };
    LastFrameEnd sink;
    const std::error_code read_error = check::ScanFrames(*file, sink, options);

    EXPECT_EQ(read_error, std::make_error_code(std::errc::io_error)) << c.what;
    EXPECT_LE(sink.end, c.fail_from) << c.what;
    constexpr auto kFrame = static_cast<std::int64_t>(kFrameSize);
    EXPECT_GE(sink.frames, std::max<std::int64_t>(0, (c.fail_from - (1 << 20)) / kFrame - 2))
        << c.what;
  }
}

// A file that got shorter after it was opened is no file that ends there: the scan hands on
// every frame wholly before the new end (and the one it cuts, as a damaged frame, where at least
// half of its blocks came before it), read alone, read ahead or beside threads, and then
// ends with InputError::kShortened, also where only the last window was cut.
TEST_F(ReadFaultTest, InputThatEndsBeforeItsSizeWhenOpened) {
  class Frames : public check::ScanSink {
   public:
    void Frame(const check::ScannedFrame& frame) override { starts.push_back(frame.start); }
    void Stepped(std::int64_t) override {}
    void Waiting() override {}
    std::vector<std::int64_t> starts;
  };
  constexpr auto kFrame = static_cast<std::int64_t>(kFrameSize);
  const struct {
    const char* what;
    int frames;
    std::int64_t end;  // where every read finds the file's end
    bool threads;      // segments scanned by threads, the file in memory
    bool read_ahead;   // read ahead, the file not in memory
  } cases[] = {
      {"alone, cut at a frame's end", 20, 12 * kFrame, false, false},
      {"alone, cut inside a frame", 20, 12 * kFrame + 70000, false, false},
      {"alone, cut in the last frame: the steps end at the size", 20, 20 * kFrame - 100, false,
       false},
      {"alone, cut to nothing", 20, 0, false, false},
      {"read ahead, cut a few reads on", 60, 40 * kFrame + 5, false, true},
      {"read ahead, cut in the last frame", 60, 60 * kFrame - 1, false, true},
      {"beside threads, cut in the third segment", 60, 45 * kFrame, true, false},
      {"beside threads, cut in the last frame", 60, 60 * kFrame - 1, true, false},
  };
  for (const auto& c : cases) {
    const std::string path = Put("shortened.dv", testing_dv::Frames(c.frames));
    ShorteningDisk disk(path, c.end);
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    ASSERT_TRUE(file) << error.message();
    check::ScanOptions options;
    options.threads = c.threads || c.read_ahead ? 2 : 1;
    options.segment_size = c.threads || c.read_ahead ? 1 << 20 : 1 << 30;
    options.in_memory = [&c](std::int64_t, std::int64_t) { return !c.read_ahead; };
    Frames sink;
    const std::error_code read_error = check::ScanFrames(*file, sink, options);

    EXPECT_EQ(read_error, check::InputError::kShortened) << c.what;
    EXPECT_EQ(read_error.message(), "файл стал короче") << c.what;
    EXPECT_EQ(file->ShortEnd(), c.end) << c.what;
    std::vector<std::int64_t> frames;
    for (std::int64_t f = 0; (f + 1) * kFrame <= c.end; ++f) frames.push_back(f * kFrame);
    const std::int64_t blocks_read = c.end % kFrame / 80;
    if (2 * blocks_read >= 1800) frames.push_back(c.end - c.end % kFrame);
    EXPECT_EQ(sink.starts, frames) << c.what;
  }
}

// The check run tells a file that got shorter as one not read to its end, with how far it was
// read and why, never as a shorter clean file; the next file is checked.
TEST_F(ReadFaultTest, ShortenedFileIsReadOnlyInPart) {
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  constexpr auto kFrame = static_cast<std::int64_t>(kFrameSize);
  const struct {
    const char* what;
    std::int64_t end;
    std::int64_t frames;  // whole before the end
  } cases[] = {
      {"cut at a frame's end", 3 * kFrame, 3},
      {"cut inside the last frame, before half its blocks", 4 * kFrame + 70000, 4},
      {"cut to nothing: no frame, yet not a file without DV", 0, 0},
  };
  for (const auto& c : cases) {
    const std::string path = Put("shortened.dv", Frames(5));
    const std::string next = Put("next.dv", Frames(1));
    ShorteningDisk disk(path, c.end);
    display_ = RecordingDisplay();
    const std::string report = Run({path, next}, disk);

    EXPECT_EQ(report.substr(0, report.find(Cp("Файл " + next))),
              Cp("Файл " + path + " - прочитан не до конца (" + std::to_string(c.end) + " из " +
                 std::to_string(5 * kFrame) + " байт): файл стал короче\r\nФайл " + path +
                 ". Длительность - " + std::to_string(c.frames) + " кадров (00:00:00:0" +
                 std::to_string(c.frames) + ")\r\n"))
        << c.what;
    EXPECT_EQ(display_.Of("error"), std::vector<std::string>{"read failed " + path}) << c.what;
    EXPECT_EQ(problems_.unreadable, 1) << c.what;
    EXPECT_EQ(problems_.no_frames, 0) << c.what;
    EXPECT_NE(report.find(Cp("Файл " + next + " - нет ошибок")), std::string::npos) << c.what;
    std::filesystem::remove(Native(log_path()));
  }
}

}  // namespace
