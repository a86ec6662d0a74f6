// Recording fakes for a check run's surroundings: the display, the options and the clock; and
// the fixture that runs drops with them in a temporary folder.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "check/report/report_log.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace testing_dv {

class RecordingDisplay : public check::CheckDisplay {
 public:
  void SetCurrentFileText(std::string_view text) override { Record("file", text); }
  void SetStatusText(std::string_view text) override { Record("status", text); }
  void ShowProgress(bool visible) override { Record("bar", visible ? "shown" : "hidden"); }
  void SetProgress(std::int64_t percent) override { Record("progress", std::to_string(percent)); }
  void HandlePendingEvents() override {
    ++events_handled;
    if (on_events) on_events(events_handled);
  }
  void FileBegins(std::string_view file_name) override { Record("file", file_name); }
  void FrameReached(std::int64_t frame_number) override {
    Record("frame", std::to_string(frame_number));
  }
  void PathEnds() override { Record("path ends", ""); }
  void ShowError(check::InputFault fault, std::string_view path, std::error_code) override {
    Record("error", fmt::format("{} {}", FaultName(fault), path));
  }
  static std::string_view FaultName(check::InputFault fault) {
    return fault == check::InputFault::kNotOpened ? "not opened" : "read failed";
  }
  void NoteNotAFile(std::string_view path, check::FileKind, std::error_code) override {
    Record("not a file", path);
  }
  void NoteUnchecked(std::string_view path, std::string_view what) override {
    Record("unchecked", fmt::format("{}: {}", path, what));
  }
  void NoteNoFrames(std::string_view path) override { Record("no frames", path); }

  // Calls of one kind, in order.
  std::vector<std::string> Of(std::string_view kind) const {
    std::vector<std::string> out;
    for (const auto& [k, v] : calls) {
      if (k == kind) out.push_back(v);
    }
    return out;
  }

  std::vector<std::pair<std::string, std::string>> calls;
  int events_handled = 0;
  std::function<void(int)> on_events;  // called with the count of windows done
  std::function<void(std::string_view kind, std::string_view value)> on_call;  // after each

 private:
  void Record(std::string_view kind, std::string_view value) {
    calls.emplace_back(std::string(kind), std::string(value));
    if (on_call) on_call(kind, value);
  }
};

class MutableOptions : public check::OptionsSource {
 public:
  check::CheckOptions Options() const override { return options; }
  check::CheckOptions options;
};

class FixedClock : public check::Clock {
 public:
  FixedClock() {
    time.tm_year = 126, time.tm_mon = 11, time.tm_mday = 15, time.tm_hour = 10;
    time.tm_min = 20, time.tm_sec = 30;
  }
  std::tm LocalNow() const override { return time; }
  std::tm time{};
};

// A temporary folder that holds a test's inputs and gets its reports, the fakes around a check
// run, and one drop run there. The C locale gives the report's texts the tests expect.
class CheckRunFixture : public ::testing::Test {
 protected:
  void SetUp() override { std::setlocale(LC_ALL, "C"); }

  // Makes `bytes` the file `name` in the folder; returns its path.
  std::string Put(const std::string& name, std::span<const std::uint8_t> bytes) {
    return testing_dv::Put(dir_.path() + kSep + name, bytes);
  }

  // Runs one drop, its inputs read through `disk`, and returns the report's bytes.
  std::string Run(const std::vector<std::string>& paths, check::Disk& disk = check::OsDisk()) {
    check::CheckRun run(dir_.path(), options_, display_, clock_, {}, disk);
    run.Run(paths);
    totals_ = run.Totals();
    problems_ = run.Problems();
    return Slurp(run.LogFileName());
  }

  std::string log_path() const { return check::LogFileName(dir_.path(), clock_.time); }

  TempDir dir_;
  MutableOptions options_;
  RecordingDisplay display_;
  FixedClock clock_;
  check::BatchTotals totals_;
  check::PathProblems problems_;
};

}  // namespace testing_dv
