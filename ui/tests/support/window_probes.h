// What the window tests of every toolkit use to look into a window during a run: a window that
// calls back at each point where a run lets events through, a clock that gives each run a log
// of its own, and the report the sample files give.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "platform/text/text_encoding.h"

namespace testing_ui {

// Each run one second later, so that every run has a log of its own.
class StepClock : public check::Clock {
 public:
  std::tm LocalNow() const override {
    std::tm t{};
    t.tm_year = 124;
    t.tm_mon = 11;
    t.tm_mday = 14;
    t.tm_hour = 13;
    t.tm_sec = seconds_++;
    return t;
  }

 private:
  mutable int seconds_ = 0;
};

// A window `Form` with a look into each point where a run lets events through.
template <class Form>
class Probe : public Form {
 public:
  using Form::Form;
  // Called with the number of the call (from 1) before the window handles pending events.
  std::function<void(int)> on_window;
  bool nested = false;  // a run was entered inside another

  void HandlePendingEvents() override {
    nested |= depth_ > 0;
    ++depth_;
    if (on_window) on_window(++calls_);
    Form::HandlePendingEvents();
    --depth_;
  }

 private:
  int calls_ = 0;
  int depth_ = 0;
};

inline constexpr std::size_t kFrameSize = 144000;

// The 4 frames of pal.dv with STA 0Ah in video block 7 of frames 1 and 3.
inline std::string Damaged(std::string pal) {
  for (const std::size_t frame : {1, 3}) {
    char& sta = pal[frame * kFrameSize + 7 * 80 + 3];
    sta = static_cast<char>((sta & 0x0F) | 0xA0);
  }
  return pal;
}

// Report bytes of a UTF-8 text.
inline std::string Report(const std::string& utf8) { return check::Utf8ToCp1251(utf8); }

// The report of one damaged frame of Damaged(pal.dv), with the kinds of errors or without.
inline std::string DamagedLine(int frame, bool detailed = true) {
  const std::string tc = "00:00:00:0" + std::to_string(frame);
  const std::string dv_tc = "10:20:30:0" + std::to_string(frame + 4);
  return " Обнаружена ошибка в кадре " + std::to_string(frame) + " / " + tc + " (DV TC=" + dv_tc +
         ") Ошибочных 1 из 1620 блоков" +
         (detailed ? ". Виды ошибок:\r\n  STA = 0Ah; ошибок - 1\r\n" : "\r\n");
}

// What a log of one clean 4-frame file ends with.
inline constexpr char kCleanFileSummary[] =
    "\r\nИТОГО ОБРАБОТАНО:\r\n"
    "1 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
    "4 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
    "6480 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n";

// What a log of a drop of pal.dv, Damaged(pal.dv) and a folder ends with.
inline constexpr char kCleanDamagedAndFolderSummary[] =
    "\r\nИТОГО ОБРАБОТАНО:\r\n"
    "3 файлов. Из них 1 содержат ошибки (33.333333%)\r\n"
    "8 кадров. Из них 2 содержат ошибки (25.000000%)\r\n"
    "12960 DV макроблоков. Из них 2 содержат ошибки (0.015432%)\r\n";

// The file name of a clip too long for the window's width, with characters from beyond
// ASCII and the basic code page.
inline const std::string kLongName = std::string(180, 'x') + " конец 漢.dv";

struct NameCase {
  const char* what;
  std::string path;
  bool elided;  // cut in its middle to fit
};

inline std::vector<NameCase> NameCases(const std::string& short_path,
                                       const std::string& long_path) {
  return {{"a short name, shown whole", short_path, false},
          {"a name longer than the window is wide", long_path, true}};
}

// The options a window starts with.
struct KeptOptions {
  const char* what;
  std::string settings;  // settings.ini; empty: no file
  bool include_clean, detailed, duration;
};

// None kept yet, and some kept from last time in a file whose lines end with `eol`.
inline std::vector<KeptOptions> KeptOptionsCases(const std::string& eol) {
  return {{"first start: the defaults", "", false, true, false},
          {"kept from last time",
           "[common]" + eol + "includenormal=1" + eol + "detailed=0" + eol + "filesize=1" + eol,
           true, false, true}};
}

}  // namespace testing_ui
