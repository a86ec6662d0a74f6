// The merge's report as text and as JSON.
#include "merge/report.h"

#include <fmt/format.h>

#include <iterator>
#include <nlohmann/json.hpp>

#include "dv/format_info.h"
#include "dv/recorded.h"
#include "merge/frame_record.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"

using check::Tr;

namespace merge {
namespace {

// Keys in the order they are written in, as the README shows them.
using Json = nlohmann::ordered_json;

// The frame's recorded timecode as the exports write it: at its format's rate, a drop-frame
// one with ';' before the frames.
std::string TimecodeText(const FrameRecord& record) {
  if (record.timecode == kNoTimecode) return Tr("нет тайм-кода");
  const dv::Timecode t =
      dv::TimecodeOfNumber(record.timecode, record.format().timecode_base, record.drop_frame);
  // Hour 1, minute 2, second 3, frame 4 gives "01:02:03;04" for a drop-frame record and
  // "01:02:03:04" otherwise.
  return fmt::format("{:02}:{:02}:{:02}{}{:02}", t.hours, t.minutes, t.seconds,
                     record.drop_frame ? ';' : ':', t.frames);
}

// Tests for a missing timecode itself, so that the JSON gets null and not the translated words
// TimecodeText gives a reader.
Json TimecodeJson(const FrameRecord& record) {
  return record.timecode == kNoTimecode ? Json(nullptr) : Json(TimecodeText(record));
}

// A recording date and time as "2024-12-14 10:20:30", or the part of it the frame carries;
// empty when it carries neither.
std::string RecordedText(std::uint64_t recorded) {
  const std::uint32_t date = RecordedDate(recorded);
  const std::int32_t second = RecordedSecond(recorded);
  std::string text;
  // The date is one decimal number, year first, and 0 means none: 20241214 splits into 2024,
  // 20241214 / 100 % 100 = 12 and 14.
  if (date != 0)
    text = fmt::format("{:04}-{:02}-{:02}", date / 10000, date / 100 % 100, date % 100);
  // Seconds since midnight, negative when the frame carries no time; 0 is midnight and is written.
  // 37230 gives 10:20:30.
  if (second >= 0) {
    // The space belongs between a date and a time only, so a time alone starts the text.
    if (!text.empty()) text += ' ';
    text += fmt::format("{:02}:{:02}:{:02}", second / 3600, second / 60 % 60, second % 60);
  }
  return text;
}

// A frame with neither date nor time gives null, so a reader of the JSON need not know an empty
// string's meaning.
nlohmann::json RecordedJson(std::uint64_t recorded) {
  const std::string when = RecordedText(recorded);
  return when.empty() ? nlohmann::json(nullptr) : nlohmann::json(when);
}

// Starts from an explicit array, so that no formats give [] and not null.
Json FormatList(const std::vector<const dv::Format*>& formats) {
  Json names = Json::array();
  for (const dv::Format* format : formats) names.push_back(std::string(format->name));
  return names;
}

std::string PlaceText(const FrameRecord& record) {
  const std::string when = RecordedText(record.rec_date_time);
  // The pattern comes from Tr at run time, hence fmt::runtime: fmt cannot check it while compiling
  // and throws if it does not fit the arguments. A translation must keep the placeholders' number,
  // order and kinds, here and in the other messages.
  return when.empty() ? TimecodeText(record)
                      : fmt::format(fmt::runtime(Tr("{} (запись {})")), TimecodeText(record), when);
}

// Appends a line per range to `text`; a range of one frame names the same place and number at both
// ends.
void RangesText(const std::vector<FrameRange>& ranges, std::string& text) {
  for (const FrameRange& r : ranges) {
    fmt::format_to(std::back_inserter(text), fmt::runtime(Tr("  {} - {}; кадры {}-{}\n")),
                   PlaceText(r.first), PlaceText(r.last), r.first_frame, r.last_frame);
  }
}

// A stretch of output frames from `first_frame` to `last_frame`, whose records are `first` and
// `last`.
Json StretchJson(std::int64_t first_frame, std::int64_t last_frame, const FrameRecord& first,
                 const FrameRecord& last) {
  // A braced list whose items are all pairs starting with a string becomes a JSON object;
  // ordered_json keeps the keys in this order, and RecordingsJson adds its own after them.
  return {{"first_frame", first_frame},
          {"last_frame", last_frame},
          {"first_timecode", TimecodeJson(first)},
          {"last_timecode", TimecodeJson(last)},
          {"first_recorded", RecordedJson(first.rec_date_time)},
          {"last_recorded", RecordedJson(last.rec_date_time)}};
}

Json RangesJson(const std::vector<FrameRange>& ranges) {
  Json json = Json::array();
  for (const FrameRange& r : ranges) {
    json.push_back(StretchJson(r.first_frame, r.last_frame, r.first, r.last));
  }
  return json;
}

// Each capture is listed, even one that gave no whole frame, and captures are numbered from 1:
// `whole` of {120, 0} names capture 1 with 120 and capture 2 with 0.
std::string RecordingText(const RecordingSources& r) {
  std::string whole;
  for (std::size_t k = 0; k < r.whole.size(); ++k) {
    fmt::format_to(std::back_inserter(whole), fmt::runtime(Tr("{}из записи {}: {}")),
                   k == 0 ? "" : ", ", k + 1, r.whole[k]);
  }
  return fmt::format(
      fmt::runtime(Tr("    целиком {}; собрано из блоков: {}; не хватает блоков видео: {}, "
                      "звука: {}\n")),
      whole, r.rebuilt, r.missing_video, r.missing_audio);
}

// The capture checksums and the output's recordings, with where their frames came from.
void SourcesText(const MergeSummary& summary, std::string& text) {
  // The iterator refers to the string itself and appends at its end, so it stays usable when
  // `text` grows or is appended to directly between its uses.
  auto out = std::back_inserter(text);
  for (std::size_t k = 0; k < summary.captures.size(); ++k) {
    if (summary.captures[k].sha256.empty()) continue;  // not asked for
    fmt::format_to(out, fmt::runtime(Tr("SHA-256 записи {}: {}\n")), k + 1,
                   summary.captures[k].sha256);
  }
  fmt::format_to(out, fmt::runtime(Tr("Сюжеты результата (кадры с 0):\n")));
  for (std::size_t i = 0; i < summary.recordings.size(); ++i) {
    const RecordingSources& r = summary.recordings[i];
    fmt::format_to(out, fmt::runtime(Tr("  сюжет {}: кадры {}-{}, {} - {}\n")), i + 1,
                   r.first_frame, r.last_frame, PlaceText(r.first), PlaceText(r.last));
    // Must follow the heading just written through `out`: both append to the same string, and the
    // detail line belongs under its recording.
    text += RecordingText(r);
  }
}

Json RecordingsJson(const std::vector<RecordingSources>& recordings) {
  Json json = Json::array();
  for (const RecordingSources& r : recordings) {
    Json recording = StretchJson(r.first_frame, r.last_frame, r.first, r.last);
    // An array with one count per capture, by index from 0 as in the frames' "capture" key; the
    // text report numbers captures from 1.
    recording["whole"] = r.whole;
    recording["rebuilt"] = r.rebuilt;
    recording["missing_video_blocks"] = r.missing_video;
    recording["missing_audio_blocks"] = r.missing_audio;
    json.push_back(std::move(recording));
  }
  return json;
}

// Output frame `t`'s sources, on one line.
std::string FrameJson(const MergeSummary& summary, std::size_t t) {
  const FrameSources& f = summary.sources[t];
  Json taken = Json::array();
  // The frame's own slice of the list shared by all output frames: `first_taken` 40 with `taken` 2
  // reads entries 40 and 41, and `taken` 0 leaves the array empty.
  for (std::size_t i = f.first_taken; i < f.first_taken + f.taken; ++i) {
    const TakenBlocks& from = summary.taken[i];
    taken.push_back({{"capture", from.from.capture},
                     {"capture_frame", from.from.frame},
                     {"video_blocks", from.video},
                     {"audio_blocks", from.audio}});
  }
  const Json frame = {{"frame", t},
                      {"capture", f.base.capture},
                      {"capture_frame", f.base.frame},
                      {"offset", f.offset},
                      {"taken", taken},
                      {"missing_video_blocks", f.missing_video},
                      {"missing_audio_blocks", f.missing_audio}};
  // Without an indent argument dump writes no line breaks, which keeps the frame on its one line.
  return frame.dump();
}

// Pieces handed on once they hold this many bytes.
constexpr std::size_t kJsonPiece = std::size_t{64} << 10;

}  // namespace

// Builds the whole text in memory: the captures, the output's totals, the stretches to look at,
// then the sources. Capture numbers start from 1, output frame numbers from 0.
std::string ReportText(const MergeSummary& summary, const std::string& output) {
  std::string text;
  auto out = std::back_inserter(text);
  for (std::size_t k = 0; k < summary.captures.size(); ++k) {
    const CaptureSummary& c = summary.captures[k];
    // A name holding a line end could add lines of its own, one holding ESC could drive the
    // terminal that shows the report: names are written with such characters escaped.
    fmt::format_to(out, fmt::runtime(Tr("Запись {}: {}\n")), k + 1, check::TerminalText(c.path));
    fmt::format_to(
        out,
        fmt::runtime(
            Tr("  кадров: {}, повреждённых кадров: {} (блоков видео: {}, блоков звука: {}), "
               "блоков взято в результат: {}\n")),
        c.frames, c.damaged_frames, c.damaged_video_blocks, c.damaged_audio_blocks, c.blocks_used);
    fmt::format_to(out, fmt::runtime(Tr("  формат кадров: {}\n")), FormatNames(c.formats));
  }
  fmt::format_to(out, fmt::runtime(Tr("Результат: {}\n")), check::TerminalText(output));
  fmt::format_to(out, fmt::runtime(Tr("  кадров: {}\n")), summary.frames);
  fmt::format_to(out, fmt::runtime(Tr("  взято целиком из одной записи: {}\n")), summary.whole);
  fmt::format_to(out, fmt::runtime(Tr("  собрано из блоков нескольких записей: {}\n")),
                 summary.rebuilt);
  fmt::format_to(
      out,
      fmt::runtime(Tr("  осталось повреждённых кадров: {} (блоков видео: {}, блоков звука: {})\n")),
      summary.still_damaged, summary.damaged_video_blocks, summary.damaged_audio_blocks);
  fmt::format_to(out, fmt::runtime(Tr("  кадров есть не во всех записях: {}\n")), summary.partial);
  // Left out when there are none, unlike the other totals, which are written even when 0.
  if (summary.formats_disagree > 0) {
    fmt::format_to(
        out,
        fmt::runtime(Tr("  кадров, формат которых в записях разный (взяты целиком из лучшей копии, "
                        "без смешивания): {}\n")),
        summary.formats_disagree);
  }
  // Says outright that nothing needs capturing again, so an empty list cannot be taken for a
  // section left out.
  if (summary.recapture.empty()) {
    fmt::format_to(out, fmt::runtime(Tr("Записать ещё раз: нечего\n")));
  } else {
    fmt::format_to(
        out, fmt::runtime(
                 Tr("Записать ещё раз (тайм-код, дата и время съёмки; кадры результата с 0):\n")));
    RangesText(summary.recapture, text);
  }
  if (!summary.format_disagreements.empty()) {
    fmt::format_to(
        out,
        fmt::runtime(Tr("Записи расходятся в формате кадров (проверьте эти места кассеты):\n")));
    RangesText(summary.format_disagreements, text);
  }
  SourcesText(summary, text);
  return text;
}

// Joins the pieces of WriteReportJson, so both give the same bytes; this one holds the entire
// report in memory.
std::string ReportJson(const MergeSummary& summary, const std::string& output) {
  std::string text;
  WriteReportJson(summary, output, [&text](std::string_view piece) { text += piece; });
  return text;
}

// Everything but the frames is built as one JSON value and dumped; the frames are then appended as
// text by hand and handed on piece by piece. The pieces are not valid JSON on their own and must
// be joined in the order given.
void WriteReportJson(const MergeSummary& summary, const std::string& output,
                     const MergeRun::ReportPieces& write) {
  Json captures = Json::array();
  for (const CaptureSummary& c : summary.captures) {
    // The "sha256" key is present even when no checksum was computed, with an empty string as its
    // value.
    captures.push_back({{"path", check::TerminalText(c.path)},
                        {"frames", c.frames},
                        {"damaged_frames", c.damaged_frames},
                        {"damaged_video_blocks", c.damaged_video_blocks},
                        {"damaged_audio_blocks", c.damaged_audio_blocks},
                        {"blocks_used", c.blocks_used},
                        {"formats", FormatList(c.formats)},
                        {"sha256", c.sha256}});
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
                         {"partial", summary.partial},
                         {"formats_disagree", summary.formats_disagree}}},
                       {"recapture", RangesJson(summary.recapture)},
                       {"format_disagreements", RangesJson(summary.format_disagreements)},
                       {"recordings", RecordingsJson(summary.recordings)}};
  // Names as the text report writes them: UTF-8, and two names never the same. The frames'
  // sources follow as the last key, written on: the report's closing brace makes way for them.
  std::string text = report.dump(2);
  // Relies on the indented dump of a non-empty object ending in a line break and the brace.
  // Cutting both leaves the last key's value at the end, ready for the comma.
  text.resize(text.size() - 2);  // "\n}"
  text += ",\n  \"frames\": [";
  for (std::size_t t = 0; t < summary.sources.size(); ++t) {
    // The comma goes before each frame but the first. The choice rests on `t` and not on `text`
    // being empty, since `text` is also empty right after a piece was handed on.
    text += t == 0 ? "\n    " : ",\n    ";
    text += FrameJson(summary, t);
    // Tested after a whole frame is added, so a piece may exceed the limit but does not split a
    // frame's line. The first piece also carries all that comes before the frames, whatever its
    // size.
    if (text.size() >= kJsonPiece) {
      write(text);
      text.clear();
    }
  }
  // Closes the array and the object whose brace was cut off. With no frames the array is empty and
  // still valid, and this last piece is written in either case.
  text += "\n  ]\n}\n";
  write(text);
}

}  // namespace merge
