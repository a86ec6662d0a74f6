// Recording fakes for a check run's surroundings: the display, the options and the clock.
#pragma once

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "check/check_run.h"

namespace testing_dv {

class RecordingDisplay : public check::ProgressDisplay {
 public:
  void SetCurrentFileText(std::string_view text) override { Record("file", text); }
  void SetStatusText(std::string_view text) override { Record("status", text); }
  void ShowProgress(bool visible) override { Record("bar", visible ? "shown" : "hidden"); }
  void SetProgress(std::int64_t percent) override { Record("progress", std::to_string(percent)); }
  void HandlePendingEvents() override {
    ++events_handled;
    if (on_events) on_events(events_handled);
  }
  void ShowError(std::string_view text, std::string_view path, std::error_code) override {
    Record("error", fmt::format("{} {}", text, path));
  }
  void NoteNotAFile(std::string_view path, check::FileKind, std::error_code) override {
    Record("not a file", path);
  }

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

}  // namespace testing_dv
