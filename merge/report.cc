// The merge's report as text and as JSON.
#include "merge/report.h"

#include <fmt/format.h>

#include <iterator>
#include <nlohmann/json.hpp>

#include "check/text/text_encoding.h"
#include "dv/frame_info.h"
#include "merge/frame_record.h"

namespace merge {
namespace {

// Keys in the order they are written in, as the README shows them.
using Json = nlohmann::ordered_json;

std::string TimecodeText(std::int32_t timecode) {
  if (timecode < 0) return "нет тайм-кода";
  const auto fps = static_cast<std::int32_t>(dv::kFramesPerSecond);
  const std::int32_t seconds = timecode / fps;
  return fmt::format("{:02}:{:02}:{:02}:{:02}", seconds / 3600, seconds / 60 % 60, seconds % 60,
                     timecode % fps);
}

Json TimecodeJson(std::int32_t timecode) {
  return timecode < 0 ? Json(nullptr) : Json(TimecodeText(timecode));
}

// A recording date and time as "2024-12-14 10:20:30", or the part of it the frame carries;
// empty when it carries neither.
std::string RecordedText(std::uint64_t recorded) {
  const std::uint32_t date = RecordedDate(recorded);
  const std::int32_t second = RecordedSecond(recorded);
  std::string text;
  if (date != 0)
    text = fmt::format("{:04}-{:02}-{:02}", date / 10000, date / 100 % 100, date % 100);
  if (second >= 0) {
    if (!text.empty()) text += ' ';
    text += fmt::format("{:02}:{:02}:{:02}", second / 3600, second / 60 % 60, second % 60);
  }
  return text;
}

std::string PlaceText(std::int32_t timecode, std::uint64_t recorded) {
  const std::string when = RecordedText(recorded);
  return when.empty() ? TimecodeText(timecode)
                      : fmt::format("{} (запись {})", TimecodeText(timecode), when);
}

nlohmann::json RecordedJson(std::uint64_t recorded) {
  const std::string when = RecordedText(recorded);
  return when.empty() ? nlohmann::json(nullptr) : nlohmann::json(when);
}

}  // namespace

std::string ReportText(const MergeSummary& summary, const std::string& output) {
  std::string text;
  auto out = std::back_inserter(text);
  for (std::size_t k = 0; k < summary.captures.size(); ++k) {
    const CaptureSummary& c = summary.captures[k];
    // A name holding a line end could add lines of its own, one holding ESC could drive the
    // terminal that shows the report: names are written with such characters escaped.
    fmt::format_to(out, "Запись {}: {}\n", k + 1, check::TerminalText(c.path));
    fmt::format_to(out,
                   "  кадров: {}, повреждённых кадров: {} (блоков видео: {}, блоков звука: {}), "
                   "блоков взято в результат: {}\n",
                   c.frames, c.damaged_frames, c.damaged_video_blocks, c.damaged_audio_blocks,
                   c.blocks_used);
  }
  fmt::format_to(out, "Результат: {}\n", check::TerminalText(output));
  fmt::format_to(out, "  кадров: {}\n", summary.frames);
  fmt::format_to(out, "  взято целиком из одной записи: {}\n", summary.whole);
  fmt::format_to(out, "  собрано из блоков нескольких записей: {}\n", summary.rebuilt);
  fmt::format_to(out, "  осталось повреждённых кадров: {} (блоков видео: {}, блоков звука: {})\n",
                 summary.still_damaged, summary.damaged_video_blocks, summary.damaged_audio_blocks);
  fmt::format_to(out, "  кадров есть не во всех записях: {}\n", summary.partial);
  if (summary.recapture.empty()) {
    fmt::format_to(out, "Записать ещё раз: нечего\n");
    return text;
  }
  fmt::format_to(out, "Записать ещё раз (тайм-код, дата и время съёмки; кадры результата с 0):\n");
  for (const DamagedRange& r : summary.recapture) {
    fmt::format_to(out, "  {} - {}; кадры {}-{}\n", PlaceText(r.first_timecode, r.first_recorded),
                   PlaceText(r.last_timecode, r.last_recorded), r.first_frame, r.last_frame);
  }
  return text;
}

std::string ReportJson(const MergeSummary& summary, const std::string& output) {
  Json captures = Json::array();
  for (const CaptureSummary& c : summary.captures) {
    captures.push_back({{"path", check::TerminalText(c.path)},
                        {"frames", c.frames},
                        {"damaged_frames", c.damaged_frames},
                        {"damaged_video_blocks", c.damaged_video_blocks},
                        {"damaged_audio_blocks", c.damaged_audio_blocks},
                        {"blocks_used", c.blocks_used}});
  }
  Json recapture = Json::array();
  for (const DamagedRange& r : summary.recapture) {
    recapture.push_back({{"first_frame", r.first_frame},
                         {"last_frame", r.last_frame},
                         {"first_timecode", TimecodeJson(r.first_timecode)},
                         {"last_timecode", TimecodeJson(r.last_timecode)},
                         {"first_recorded", RecordedJson(r.first_recorded)},
                         {"last_recorded", RecordedJson(r.last_recorded)}});
  }
  const Json report = {{"captures", captures},
                       {"output",
                        {{"path", check::TerminalText(output)},
                         {"frames", summary.frames},
                         {"whole", summary.whole},
                         {"rebuilt", summary.rebuilt},
                         {"still_damaged", summary.still_damaged},
                         {"damaged_video_blocks", summary.damaged_video_blocks},
                         {"damaged_audio_blocks", summary.damaged_audio_blocks},
                         {"partial", summary.partial}}},
                       {"recapture", recapture}};
  // Names as the text report writes them: UTF-8, and two names never the same.
  return report.dump(2) + "\n";
}

}  // namespace merge
