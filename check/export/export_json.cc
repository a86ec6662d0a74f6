// The JSON export's document, written with nlohmann::json one small object at a time, so that
// no tree of a whole file is ever built (the events, many to a file, written as those objects
// would be).
#include "check/export/export_json.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <nlohmann/json.hpp>

#include "platform/text/text_encoding.h"

namespace check {
namespace {

using Json = nlohmann::ordered_json;

// Names come escaped (TerminalText), so every string is UTF-8; a stray byte anywhere else would
// still not fail the export.
std::string Dump(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json Optional(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

// What Dump(Optional(text)) writes, without a document for it: the timecode and date texts this
// program makes need no escape; any other text goes through the library.
void AppendOptional(std::string& out, const std::optional<std::string>& text) {
  if (!text) {
    out += "null";
    return;
  }
  const bool plain = std::all_of(text->begin(), text->end(), [](char c) {
    return c >= 0x20 && c < 0x7F && c != '"' && c != '\\';
  });
  if (!plain) {
    out += Dump(Json(*text));
    return;
  }
  out += '"';
  out += *text;
  out += '"';
}

// Events that last over many frames; a run of them is one entry. A tc_jump or rec_start is
// one frame's own.
bool Lasting(FrameEvent event) {
  return event != FrameEvent::kTcJump && event != FrameEvent::kRecStart;
}

}  // namespace

JsonWriter::JsonWriter() { text_ = "{\"files\":["; }

void JsonWriter::NextFile() {
  if (!first_file_) text_ += ',';
  first_file_ = false;
}

void JsonWriter::FileBegin(const std::string& path, std::int64_t size) {
  NextFile();
  text_ +=
      fmt::format("{{\"path\":{},\"size\":{},\"damage_ranges\":[", Dump(TerminalText(path)), size);
  first_range_ = true;
  totals_ = {};
  range_.reset();
  events_.clear();
  latest_ = {};
  recordings_.clear();
  audio_ranges_.clear();
  formats_.clear();
  last_valid_tc_.reset();
  last_rec_.reset();
}

void JsonWriter::Frame(const ExportFrame& frame) {
  const dv::FormatFrameInfo& info = frame.info;
  const dv::VideoErrorCount& video = info.video;
  ++totals_.frames;
  if (video.damaged_blocks > 0) ++totals_.damaged_frames;
  totals_.video_blocks += video.video_blocks;
  totals_.damaged_blocks += video.damaged_blocks;
  totals_.lost_blocks += video.lost_blocks;
  for (std::size_t sta = 0; sta < video.sta.size(); ++sta) totals_.sta[sta] += video.sta[sta];
  std::int64_t audio = 0;
  for (const std::uint32_t blocks : info.damaged_audio) audio += blocks;
  totals_.audio_damaged_blocks += audio;

  const std::optional<std::string>& tc = frame.timecode;
  // A recording's frames keep the second for 25 or 30 frames: its text is made once.
  if (info.recorded != recorded_) {
    recorded_ = info.recorded;
    recorded_text_.reset();
    if (recorded_.date && recorded_.time) {
      recorded_text_ = RecDateText(*recorded_.date) + ' ' + RecTimeText(*recorded_.time);
    }
  }
  const std::optional<std::string>& rec = recorded_text_;
  TrackRange(frame, tc);
  TrackEvents(frame, tc, rec);
  TrackRecording(frame, rec);
  TrackAudio(frame, audio);
  TrackFormat(frame);
  if (frame.timecode_valid) last_valid_tc_ = tc;
  if (rec) last_rec_ = rec;
}

void JsonWriter::TrackRange(const ExportFrame& frame, const std::optional<std::string>& tc) {
  const std::uint32_t damaged = frame.info.video.damaged_blocks;
  if (damaged == 0) {
    CloseRange();
    return;
  }
  if (!range_) range_ = Range{frame.number, frame.number, tc, tc, 0};
  range_->last = frame.number;
  range_->last_tc = tc;
  range_->blocks += damaged;
}

std::string JsonWriter::RangeJson(const Range& range, const char* blocks_key) {
  return Dump(Json{{"first_frame", range.first},
                   {"last_frame", range.last},
                   {"first_dv_tc", Optional(range.first_tc)},
                   {"last_dv_tc", Optional(range.last_tc)},
                   {blocks_key, range.blocks}});
}

void JsonWriter::CloseRange() {
  if (!range_) return;
  if (!first_range_) text_ += ',';
  first_range_ = false;
  text_ += RangeJson(*range_, "damaged_blocks");
  range_.reset();
}

void JsonWriter::TrackEvents(const ExportFrame& frame, const std::optional<std::string>& tc,
                             const std::optional<std::string>& rec) {
  for (const FrameEvent event : kAllFrameEvents) {
    if (!frame.events.Has(event)) continue;
    std::optional<std::size_t>& latest = latest_[static_cast<std::size_t>(event)];
    if (Lasting(event) && latest && events_[*latest].last == frame.number - 1) {
      events_[*latest].last = frame.number;
      continue;
    }
    Event entry{event, frame.number, frame.number, last_valid_tc_, tc, {}, {}};
    if (event == FrameEvent::kRecStart) {
      entry.rec_before = last_rec_;
      entry.rec_after = rec;
    }
    latest = events_.size();
    events_.push_back(std::move(entry));
  }
}

void JsonWriter::TrackRecording(const ExportFrame& frame, const std::optional<std::string>& rec) {
  if (recordings_.empty() || frame.events.Has(FrameEvent::kRecStart)) {
    recordings_.push_back({frame.number, frame.number, {}, {}});
  }
  Recording& recording = recordings_.back();
  recording.last = frame.number;
  if (rec) {
    if (!recording.first_rec) recording.first_rec = rec;
    recording.last_rec = rec;
  }
}

void JsonWriter::TrackAudio(const ExportFrame& frame, std::int64_t blocks) {
  if (blocks == 0) return;
  if (audio_ranges_.empty() || audio_ranges_.back().last != frame.number - 1) {
    audio_ranges_.push_back({frame.number, frame.number, frame.timecode, frame.timecode, 0});
  }
  Range& range = audio_ranges_.back();
  range.last = frame.number;
  range.last_tc = frame.timecode;
  range.blocks += blocks;
}

void JsonWriter::TrackFormat(const ExportFrame& frame) {
  const dv::FormatFrameInfo& info = frame.info;
  // A frame that tells no aspect or audio mode goes on with the run's.
  if (!formats_.empty()) {
    FormatRun& run = formats_.back();
    constexpr dv::Aspect kUnknown = dv::Aspect::kUnknown;
    if (run.format == info.format &&
        (info.aspect == kUnknown || run.aspect == kUnknown || info.aspect == run.aspect) &&
        (!info.audio || !run.audio || *info.audio == *run.audio)) {
      run.last = frame.number;
      if (run.aspect == kUnknown) run.aspect = info.aspect;
      if (!run.audio) run.audio = info.audio;
      return;
    }
  }
  formats_.push_back({frame.number, frame.number, info.format, info.aspect, info.audio});
}

void JsonWriter::FileEnd(const FileOutcome& outcome) {
  CloseRange();
  text_ += "],\"events\":[";
  // Room for them at once: growing the text step by step would copy it and touch new memory
  // each time, after the last frame, when nothing else runs beside it.
  text_.reserve(text_.size() + events_.size() * 128);
  // A tape with many timecode breaks has thousands of events: each is written as its object
  // would be, without building one, after the last frame of the file.
  for (std::size_t i = 0; i < events_.size(); ++i) {
    const Event& event = events_[i];
    if (i > 0) text_ += ',';
    fmt::format_to(std::back_inserter(text_),
                   FMT_COMPILE("{{\"event\":\"{}\",\"frame\":{},\"last_frame\":{},\"tc_before\":"),
                   EventWord(event.event), event.first, event.last);
    AppendOptional(text_, event.tc_before);
    text_ += ",\"tc_after\":";
    AppendOptional(text_, event.tc_after);
    if (event.event == FrameEvent::kRecStart) {
      text_ += ",\"rec_before\":";
      AppendOptional(text_, event.rec_before);
      text_ += ",\"rec_after\":";
      AppendOptional(text_, event.rec_after);
    }
    text_ += '}';
  }
  text_ += "],\"recordings\":[";
  for (std::size_t i = 0; i < recordings_.size(); ++i) {
    const Recording& recording = recordings_[i];
    if (i > 0) text_ += ',';
    text_ += Dump(Json{{"first_frame", recording.first},
                       {"last_frame", recording.last},
                       {"first_rec", Optional(recording.first_rec)},
                       {"last_rec", Optional(recording.last_rec)}});
  }
  Json sta = Json::object();
  for (int value = 1; value < dv::kStaValues; ++value)
    sta[fmt::format("{:x}", value)] = totals_.sta[value];
  text_ += "],\"totals\":";
  text_ += Dump(Json{{"frames", totals_.frames},
                     {"damaged_frames", totals_.damaged_frames},
                     {"video_blocks", totals_.video_blocks},
                     {"damaged_blocks", totals_.damaged_blocks},
                     {"sta", sta},
                     {"audio_damaged_blocks", totals_.audio_damaged_blocks},
                     {"lost_blocks", totals_.lost_blocks}});
  text_ += ",\"audio_damage_ranges\":[";
  for (std::size_t i = 0; i < audio_ranges_.size(); ++i) {
    if (i > 0) text_ += ',';
    text_ += RangeJson(audio_ranges_[i], "audio_damaged_blocks");
  }
  text_ += "],\"formats\":[";
  for (std::size_t i = 0; i < formats_.size(); ++i) {
    const FormatRun& run = formats_[i];
    const auto text_or_null = [](std::string_view text) {
      return text.empty() ? Json(nullptr) : Json(std::string(text));
    };
    if (i > 0) text_ += ',';
    text_ += Dump(Json{{"first_frame", run.first},
                       {"last_frame", run.last},
                       {"format", std::string(run.format->name)},
                       {"aspect", text_or_null(AspectText(run.aspect))},
                       {"audio", text_or_null(AudioModeText(run.audio))}});
  }
  text_ += "],\"status\":";
  const std::string error = ReadErrorText(outcome);
  text_ += Dump(Json(std::string(PathStatusWord(outcome.status))));
  text_ += ",\"read\":";
  text_ += Dump(Json{{"bytes", outcome.bytes_read},
                     {"whole", outcome.status != PathStatus::kPartlyRead},
                     {"error", error.empty() ? Json(nullptr) : Json(error)}});
  text_ += '}';
}

void JsonWriter::PathNotRead(const std::string& path, PathStatus status, std::string_view reason) {
  NextFile();
  text_ += Dump(Json{{"path", TerminalText(path)},
                     {"status", std::string(PathStatusWord(status))},
                     {"reason", std::string(reason)}});
}

void JsonWriter::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  text_ += "],\"totals\":";
  text_ += Dump(Json{{"files", path_count},
                     {"files_with_errors", totals.FilesWithErrors},
                     {"frames", totals.FramesTotal},
                     {"frames_with_errors", totals.FramesWithErrors},
                     {"video_blocks", totals.BlocksTotal},
                     {"damaged_blocks", totals.BlocksWithErrors}});
  text_ += "}\n";
}

}  // namespace check
