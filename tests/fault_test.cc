// Faults from outside the program, injected while a check runs, that every platform can make:
// input files that shrink, grow, vanish or change kind before or during their turn, and memory
// that runs out. Each case asserts what the user is told and what is left on disk. The faults
// only POSIX systems can inject are in fault_posix_test.cc.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <clocale>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>

#include "check/check_run.h"
#include "platform/input_file.h"
#include "platform/text/text_encoding.h"
#include "scan/frame_scan.h"
#include "tests/failing_allocation.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;
namespace fs = std::filesystem;

std::string Cp(std::string_view utf8) { return check::Utf8ToCp1251(utf8); }

// One type for the suite's cases in this file and in fault_posix_test.cc.
using FaultTest = CheckRunFixture;

// An input file cut short while it is read, far past anything read ahead: exactly the whole
// frames left are reported, none made of bytes from before the cut, and the file is told as
// read only up to the cut, never as a shorter clean file.
TEST_F(FaultTest, InputThatShrinksWhileRead) {
  constexpr int kFrames = 100;
  constexpr std::int64_t kLeft = 60;  // whole frames left by the cut
  Bytes frames = Frames(kFrames);
  SetSta(frames, (kLeft - 1) * kFrameSize + VideoBlockOffset(0), 3);  // the last one left
  SetSta(frames, kLeft * kFrameSize + VideoBlockOffset(0), 4);        // the first one cut
  const struct {
    const char* what;
    std::uintmax_t cut;
  } cases[] = {
      {"cut at a frame's end", kLeft * kFrameSize},
      {"cut inside a frame: its first 70000 bytes stay", kLeft * kFrameSize + 70000},
  };
  options_.options.duration = true;
  for (const auto& c : cases) {
    const std::string path = Put("shrinking.dv", frames);
    display_ = RecordingDisplay();
    display_.on_events = [&](int windows) {
      if (windows == 1) {
        fs::resize_file(Native(path), c.cut);
      }
    };
    const std::string report = Run({path});
    EXPECT_EQ(totals_.FramesTotal, kLeft) << c.what;
    EXPECT_NE(report.find(Cp(" Обнаружена ошибка в кадре 59 ")), std::string::npos) << c.what;
    EXPECT_EQ(report.find(Cp("кадре 60")), std::string::npos) << c.what;
    EXPECT_NE(report.find(Cp(". Длительность - 60 кадров")), std::string::npos) << c.what;
    EXPECT_NE(
        report.find(Cp("Файл " + path + " - прочитан не до конца (" + std::to_string(c.cut) +
                       " из " + std::to_string(frames.size()) + " байт): файл стал короче\r\n")),
        std::string::npos)
        << c.what << "\n"
        << report;
    EXPECT_EQ(report.find(Cp(" - нет ошибок")), std::string::npos) << c.what;
    EXPECT_EQ(display_.Of("error"), std::vector<std::string>{"read failed " + path}) << c.what;
    EXPECT_LE(display_.events_handled, kFrames) << c.what;
    fs::remove(Native(log_path()));
  }
}

// A file still being written while it is checked, faster than the check reads: the frames
// it held when its turn came are reported, and the run does not chase its end.
TEST_F(FaultTest, InputThatGrowsWhileRead) {
  Bytes frames = Frames(3);
  SetSta(frames, 2 * kFrameSize + VideoBlockOffset(7), 5);
  const std::string path = Put("growing.dv", frames);
  const Bytes more = Frames(2);
  display_.on_events = [&](int windows) {
    if (windows < 200) Append(path, more);  // a bound for the test, should the run not end
  };
  options_.options.duration = true;
  const std::string report = Run({path});
  EXPECT_EQ(totals_.FramesTotal, 3);
  EXPECT_LE(display_.events_handled, 3);
  EXPECT_NE(report.find(Cp(" Обнаружена ошибка в кадре 2 ")), std::string::npos);
  EXPECT_NE(report.find(Cp(". Длительность - 3 кадров")), std::string::npos);
  EXPECT_GT(fs::file_size(Native(path)), 3 * kFrameSize);  // it did grow meanwhile
}

// The second path of a drop changes while the first file is checked, or while it is checked
// itself: what it has become on its turn is what is reported, and the run goes on.
TEST_F(FaultTest, PathThatChangesBeforeOrDuringItsTurn) {
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  const auto remove = [](const std::string& p) { ASSERT_TRUE(fs::remove(Native(p))); };
  const struct {
    const char* what;
    int at_window;  // the first file has windows 1 and 2; the second's first window is 3
    std::function<void(const std::string&)> change;
    bool not_a_file;
    std::int64_t frames;  // of the second file
  } cases[] = {
      {"deleted", 1, remove, true, 0},
      {"made a folder", 2,
       [&](const std::string& p) { remove(p), fs::create_directory(Native(p)); }, true, 0},
      {"emptied", 2, [](const std::string& p) { fs::resize_file(Native(p), 0); }, false, 0},
#ifndef _WIN32
      // Opening a FIFO would wait for a writer for ever.
      {"made a FIFO", 1, [&](const std::string& p) { remove(p), ::mkfifo(p.c_str(), 0600); }, true,
       0},
      {"made a socket", 1, [&](const std::string& p) { remove(p), MakeSocket(p); }, true, 0},
      // Windows lets only a privileged user make a symbolic link.
      {"made a dangling symlink", 1,
       [&](const std::string& p) { remove(p), ::symlink("gone", p.c_str()); }, true, 0},
      // An open file stays readable after its name is gone. Windows refuses to delete a file
      // the check holds open.
      {"deleted during its own check", 3, remove, false, 3},
#endif
  };
  for (const auto& c : cases) {
    const std::string first = Put("first.dv", Frames(2));
    const std::string second = Put("second.dv", Frames(3));
    display_ = RecordingDisplay();
    display_.on_events = [&](int windows) {
      if (windows == c.at_window) c.change(second);
    };
    const std::string report = Run({first, second});
    EXPECT_EQ(display_.Of("not a file"),
              c.not_a_file ? std::vector<std::string>{second} : std::vector<std::string>{})
        << c.what;
    EXPECT_TRUE(display_.Of("error").empty()) << c.what;
    EXPECT_EQ(totals_.FramesTotal, 2 + c.frames) << c.what;
    // A path no longer read is never called clean, nor given a duration.
    const std::string line = c.what == std::string_view("made a folder")
                                 ? "Папка " + second + " - нет файлов для проверки\r\n\r\n"
                             : c.not_a_file ? "Файл " + second + " - не удалось открыть: "
                             // Emptied before its turn: no frame in it, so never clean.
                             : c.frames == 0
                                 ? "Файл " + second + " - кадров DV не найдено\r\n"
                                 : "Файл " + second + " - нет ошибок\r\nФайл " + second +
                                       ". Длительность - " + std::to_string(c.frames) + " кадров";
    EXPECT_NE(report.find(Cp(line)), std::string::npos) << c.what << "\n" << report;
    if (c.not_a_file) {
      EXPECT_EQ(report.find(Cp("Файл " + second + " - нет ошибок")), std::string::npos) << c.what;
      EXPECT_EQ(report.find(Cp("Файл " + second + ". Длительность")), std::string::npos) << c.what;
    }
    EXPECT_NE(report.find(Cp("2 файлов. Из них 0 ")), std::string::npos) << c.what;
    fs::remove_all(Native(second));
    fs::remove(Native(log_path()));
  }
}

// Out of memory where nothing may throw: readers giving their buffers back, from their
// destructors, while no allocation succeeds. More readers than buffers are kept, so that the
// last ones find the keeping full.
TEST(OutOfMemory, ReadersEndWithoutAllocating) {
  if (!FailingAllocations::Works()) GTEST_SKIP() << "a sanitizer's operator new is in place";
  TempDir dir;
  const std::string path = dir.path() + kSep + "clip.dv";
  Append(path, Frames(2));
  std::error_code error;
  const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
  ASSERT_TRUE(file) << error.message();
  std::optional<check::BufferedReader> readers[12];
  for (auto& reader : readers) reader.emplace(*file, 0);
  FailingAllocations failing(FailingAllocations::Where::kThisThread);
  for (auto& reader : readers) reader.reset();
}

// A scan thread that fails, in its own step or for want of memory as it hands its segment on:
// the failure reaches the caller of the scan once the frames of the segments before it were
// handed on, and the program goes on.
TEST(OutOfMemory, ScanThreadFailureReachesTheCaller) {
  constexpr int kFramesPerSegment = 10;
  const struct {
    const char* what;
    bool allocations_fail;    // in every thread but the caller's; else the cache query throws
    std::int64_t failing_at;  // the segment that fails
    const char* message;
  } cases[] = {
      {"the third segment's cache query throws", false, 2, "cache query failed"},
      {"no allocation of the threads succeeds", true, 0, "std::bad_alloc"},
  };
  TempDir dir;
  const std::string path = dir.path() + kSep + "tape.dv";
  Append(path, Frames(4 * kFramesPerSegment));
  std::error_code error;
  const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
  ASSERT_TRUE(file) << error.message();
  for (const auto& c : cases) {
    if (c.allocations_fail && !FailingAllocations::Works()) continue;
    check::ScanOptions options;
    options.segment_size = kFramesPerSegment * static_cast<std::int64_t>(kFrameSize);
    options.threads = 2;
    options.in_memory = [&](std::int64_t start, std::int64_t) {
      if (!c.allocations_fail && start == c.failing_at * options.segment_size) {
        throw std::runtime_error("cache query failed");
      }
      return true;
    };
    struct : check::ScanSink {
      void Frame(const check::ScannedFrame&) override { ++frames; }
      void Stepped(std::int64_t) override {}
      void Waiting() override {}
      int frames = 0;
    } sink;
    std::optional<FailingAllocations> failing;
    if (c.allocations_fail) failing.emplace(FailingAllocations::Where::kOtherThreads);
    try {
      check::ScanFrames(*file, sink, options);
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const std::exception& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.what;
    }
    failing.reset();
    EXPECT_EQ(sink.frames, c.failing_at * kFramesPerSegment) << c.what;
  }
}

}  // namespace
