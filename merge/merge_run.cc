// The merge's two passes over the files, and the output written beside its name first.
#include "merge/merge_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "merge/alignment.h"
#include "merge/rebuild.h"
#include "platform/input_file.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/output/export_file.h"
#include "scan/frame_scan.h"
#include "scan/recording.h"

namespace merge {
namespace {

namespace os = check::os;

// Frames gathered before each write: a buffer that stays in the processor's cache, which costs
// less than the writes it saves (56 frames, 8 MB, took 1.2-1.5 times the processor time).
constexpr std::size_t kFramesPerWrite = 2;

struct Capture {
  std::string path;
  std::unique_ptr<check::InputFile> file;
};

// A capture that ends before a frame the first pass found in it: it got shorter since it was
// opened (another program cut or rewrote it). Told with by how much, where the path still opens.
[[noreturn]] void ThrowShortened(const Capture& capture, std::int64_t frame_start) {
  const std::int64_t was = capture.file->size();
  std::error_code error;
  const std::unique_ptr<check::InputFile> now =
      check::InputFile::Open(capture.path, error, capture.file->disk());
  if (now && now->size() < was) {
    throw MergeError(fmt::format("запись стала короче на {} байт во время сборки (было {}, стало "
                                 "{}): кадр со смещения {} уже не прочитать",
                                 was - now->size(), was, now->size(), frame_start),
                     capture.path);
  }
  throw MergeError(fmt::format("запись стала короче во время сборки (было {} байт): кадр со "
                               "смещения {} уже не прочитать",
                               was, frame_start),
                   capture.path);
}

// Reads the frame of `size` bytes at `start` whole.
void ReadFrame(const Capture& capture, std::int64_t start, std::uint8_t* frame, std::size_t size) {
  std::error_code error;
  const std::int64_t n = capture.file->ReadWhole(start, frame, size, error);
  if (n < 0) throw MergeError("не удалось прочитать запись", capture.path, error);
  if (n < static_cast<std::int64_t>(size)) ThrowShortened(capture, start);
}

using Records = std::vector<std::vector<FrameRecord>>;  // per capture

// Pass 1 over one capture: a record per frame of any format the scan finds (a DVCPRO50 or HD
// frame once, with all its channels).
class IndexSink : public check::ScanSink {
 public:
  IndexSink(const Capture& capture, std::vector<FrameRecord>& records,
            check::ProgressDisplay& progress)
      : capture_(capture), records_(records), progress_(progress), frame_(dv::kMaxFrameSize) {
    // As many records as the file can hold frames of the smallest size: no doubling of the
    // array on the way (the part larger frames leave unused is never touched, so never
    // resident).
    records_.reserve(static_cast<std::size_t>(capture.file->size()) / dv::kMinFrameSize);
  }

  // The window loop's 625/50 frames are told again by AnyFormat, each with its format.
  void Frame(const check::ScannedFrame& /*frame*/) override {}
  void AnyFormat(const check::FormatFrame& frame) override {
    // A frame laid out in blocks that are not all at their places is no source of blocks:
    // which of its bytes are the tape's its IDs no longer tell.
    if (frame.laid_out) return;
    const std::size_t size = frame.format->frame_size();
    ReadFrame(capture_, frame.start, frame_.data(), size);
    IndexFrame(dv::Bytes(frame_).first(size), *frame.format, frame.start, records_.emplace_back());
  }
  void Stepped(std::int64_t next_position) override {
    const std::int64_t size = std::max<std::int64_t>(capture_.file->size(), 1);
    progress_.SetProgress(next_position * 100 / size);
    Waiting();
  }
  void Waiting() override {
    progress_.SetStatusText(fmt::format("проход 1 из 2, кадров: {}", records_.size()));
    progress_.HandlePendingEvents();
  }

 private:
  const Capture& capture_;
  std::vector<FrameRecord>& records_;
  check::ProgressDisplay& progress_;
  std::vector<std::uint8_t> frame_;
};

// An output file of the merge, its failures told as the merge's; `what` names it in messages.
class MergeOutput {
 public:
  MergeOutput(const std::string& path, std::string_view what, check::Disk& disk,
              check::ExportRules rules)
      : what_(what) {
    try {
      file_ = std::make_unique<check::ExportFile>(path, disk, rules);
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    } catch (const check::OutputRefused& refused) {
      if (refused.why() == check::OutputRefused::Why::kExists) {
        throw MergeError(fmt::format("{} уже есть; заменить его: --force", what_), path);
      }
      throw MergeError(fmt::format("это DV-запись; {} не пишется поверх записей", what_), path);
    }
  }

  const std::string& path() const { return file_->path(); }

  void Write(const std::uint8_t* data, std::size_t size) {
    try {
      file_->Write({reinterpret_cast<const char*>(data), size});
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    }
  }

  // Puts the finished file under its name, once its data are on the disk.
  void Commit() {
    try {
      file_->Commit();
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    }
  }

 private:
  [[noreturn]] void Fail(const check::ExportWriteError& error) {
    throw MergeError(fmt::format("не удалось записать {}", what_), error.path(), error.os_error());
  }

  std::string what_;
  std::unique_ptr<check::ExportFile> file_;
};

// A capture that did not open: a folder, a FIFO or a device is told as what it is (the OS would
// say only "Invalid argument"), anything else by the OS's reason.
[[noreturn]] void ThrowUnopened(const std::string& path, std::error_code open_error) {
  std::error_code lookup_error;
  const check::FileKind kind = os::KindOf(path, lookup_error);
  if (kind != check::FileKind::kRegularFile && kind != check::FileKind::kUnknown) {
    throw MergeError(fmt::format("не удалось открыть запись: {}", check::NotAFileText(kind)), path);
  }
  throw MergeError("не удалось открыть запись", path, open_error);
}

std::vector<Capture> OpenCaptures(const MergeOptions& options, check::Disk& disk) {
  std::vector<Capture> captures;
  for (const std::string& path : options.captures) {
    std::error_code error;
    std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    if (!file) ThrowUnopened(path, error);
    captures.push_back({path, std::move(file)});
  }
  return captures;
}

os::FileIdentity IdentityOf(const Capture& capture) {
  os::FileIdentity identity;
  if (const std::error_code error = os::IdentityOf(capture.file->handle(), identity)) {
    throw MergeError("не удалось проверить запись", capture.path, error);
  }
  return identity;
}

// The same file given twice, by whatever name or link, would count its frames twice.
void CheckDistinct(const std::vector<Capture>& captures) {
  std::vector<os::FileIdentity> seen;
  for (const Capture& capture : captures) {
    const os::FileIdentity identity = IdentityOf(capture);
    const auto same = std::find(seen.begin(), seen.end(), identity);
    if (same != seen.end()) {
      throw MergeError(fmt::format("это та же запись, что и {}; каждую запись нужно дать один раз",
                                   captures[static_cast<std::size_t>(same - seen.begin())].path),
                       capture.path);
    }
    seen.push_back(identity);
  }
}

// What the captures are, by the identities of the files opened.
std::vector<check::InputIdentity> IdentitiesOf(const std::vector<Capture>& captures) {
  std::vector<check::InputIdentity> identities;
  for (const Capture& capture : captures) {
    check::InputIdentity& input = identities.emplace_back();
    input.path = capture.path;
    if (const std::error_code error = os::IdentityOf(capture.file->handle(), input.identity)) {
      throw MergeError("не удалось проверить запись", capture.path, error);
    }
  }
  return identities;
}

// The words for the output with `index` in messages: the output first, then the reports.
std::string_view OutputWhat(std::size_t index) { return index == 0 ? "выходной файл" : "отчёт"; }

// No output lands on a capture or on another output.
void RefuseClashes(const MergeOptions& options, const std::vector<Capture>& captures) {
  std::vector<std::string> outputs = {options.output};
  outputs.insert(outputs.end(), options.reports.begin(), options.reports.end());
  try {
    check::RefuseClashes(outputs, IdentitiesOf(captures));
  } catch (const check::OutputRefused& refused) {
    const std::string_view what = OutputWhat(refused.output());
    if (refused.why() == check::OutputRefused::Why::kInput) {
      throw MergeError(
          fmt::format("{} - это запись {}; записи не перезаписываются", what, refused.other()),
          refused.path());
    }
    throw MergeError(fmt::format("{} - тот же файл, что {} {}", what,
                                 OutputWhat(refused.other_output()), refused.other()),
                     refused.path());
  }
}

Records IndexCaptures(const std::vector<Capture>& captures, check::ProgressDisplay& progress) {
  Records records(captures.size());
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const Capture& capture = captures[k];
    progress.SetCurrentFileText(os::FileNameOf(capture.path));
    progress.ShowProgress(true);
    IndexSink sink(capture, records[k], progress);
    check::ScanOptions every_format;
    every_format.all_formats = true;
    if (const std::error_code error = check::ScanFrames(*capture.file, sink, every_format)) {
      throw MergeError("не удалось прочитать запись", capture.path, error);
    }
    if (records[k].empty()) throw MergeError("в файле нет ни одного DV-кадра", capture.path);
  }
  return records;
}

void SummariseCaptures(const std::vector<Capture>& captures, const Records& records,
                       MergeSummary& summary) {
  for (std::size_t k = 0; k < captures.size(); ++k) {
    CaptureSummary& s = summary.captures.emplace_back();
    s.path = captures[k].path;
    s.frames = static_cast<std::int64_t>(records[k].size());
    for (const FrameRecord& r : records[k]) {
      s.damaged_frames += r.damaged();
      s.damaged_video_blocks += r.damaged_video;
      s.damaged_audio_blocks += r.damaged_audio;
      if (std::find(s.formats.begin(), s.formats.end(), &r.format()) == s.formats.end()) {
        s.formats.push_back(&r.format());
      }
    }
  }
}

// A capture of another tape. One whose frames are of formats none of the other captures holds
// is told by its formats: its frames can be no copies of theirs.
[[noreturn]] void ThrowForeign(const AlignResult& aligned,
                               const std::vector<CaptureSummary>& captures) {
  const CaptureSummary& foreign = captures[static_cast<std::size_t>(aligned.foreign)];
  std::vector<const dv::Format*> others;
  for (const CaptureSummary& capture : captures) {
    if (&capture == &foreign) continue;
    for (const dv::Format* format : capture.formats) {
      if (std::find(others.begin(), others.end(), format) == others.end()) {
        others.push_back(format);
      }
    }
  }
  const bool shared = std::any_of(foreign.formats.begin(), foreign.formats.end(), [&](auto* f) {
    return std::find(others.begin(), others.end(), f) != others.end();
  });
  if (!shared) {
    throw MergeError(fmt::format("кадры этой записи в формате {}, а остальных записей - в формате "
                                 "{}: кадры разных форматов не собираются в один",
                                 FormatNames(foreign.formats), FormatNames(others)),
                     foreign.path);
  }
  throw MergeError(
      aligned.comparable == 0
          ? std::string("ни одного тайм-кода этой записи нет в остальных: это запись другой "
                        "кассеты или другого её места")
          : fmt::format("запись другой кассеты: из её {} кадров с тайм-кодами, которые есть "
                        "в остальных записях, совпали с ними только {}",
                        aligned.comparable, aligned.matched),
      foreign.path);
}

// Copies of one frame read at most to rebuild it: a deck paused on a frame may give it many
// times, and its least damaged copies are the ones worth reading.
constexpr std::size_t kMaxSources = 8;

// Pass 2: each tape frame read from its chosen copies, rebuilt where no copy is clean. A frame
// whose copies are of different formats is never rebuilt from them: a block of one format is no
// block of another. It is taken whole from its least damaged copy, and told.
class Writer {
 public:
  Writer(const std::vector<Capture>& captures, const Records& records, const Alignment& alignment,
         MergeSummary& summary, MergeOutput& output)
      : captures_(captures),
        records_(records),
        alignment_(alignment),
        summary_(summary),
        output_(output),
        buffer_(kFramesPerWrite * LargestFrame(records)),
        scratch_(kMaxSources) {}

  void Frame(std::size_t t) {
    const std::vector<Source> sources = Sources(t);
    const Source& best = Best(sources);
    const std::size_t size = best.record->size();
    if (filled_ + size > buffer_.size()) Flush();
    std::uint8_t* out = buffer_.data() + filled_;
    if (!OneFormat(sources)) {
      TakeWhole(t, best, out);
      ++summary_.formats_disagree;
      AddToRanges(summary_.format_disagreements, t, *best.record);
    } else if (!best.record->damaged() || sources.size() == 1) {
      TakeWhole(t, best, out);
    } else {
      Rebuild(t, sources, out);
    }
    filled_ += size;
    ++summary_.frames;
  }

  void Flush() {
    output_.Write(buffer_.data(), filled_);
    filled_ = 0;
  }

 private:
  struct Source {
    std::size_t capture;
    const FrameRecord* record;
  };

  static std::size_t LargestFrame(const Records& records) {
    std::size_t largest = 0;
    for (const std::vector<FrameRecord>& capture : records) {
      for (const FrameRecord& r : capture) largest = std::max(largest, r.size());
    }
    return largest;
  }

  static bool OneFormat(const std::vector<Source>& sources) {
    return std::all_of(sources.begin(), sources.end(), [&](const Source& s) {
      return s.record->format_index == sources.front().record->format_index;
    });
  }

  static bool LessDamaged(const Source& a, const Source& b) {
    return a.record->damaged_video + a.record->damaged_audio <
           b.record->damaged_video + b.record->damaged_audio;
  }

  // The copy with the fewest damaged blocks, the first on a tie.
  static const Source& Best(const std::vector<Source>& sources) {
    return *std::min_element(sources.begin(), sources.end(), LessDamaged);
  }

  // Every copy of tape frame `t`, in command-line order and each capture's own order, then those
  // of stretches a capture read again; those that read the tape's timecode first.
  std::vector<Source> Sources(std::size_t t) {
    const std::span<const std::int32_t> copies = alignment_.Copies(t);
    const std::span<const std::int32_t> repeats = alignment_.Repeats(t);
    std::vector<Source> sources;
    int holders = 0;
    for (std::size_t k = 0; k < copies.size(); ++k) {
      if (copies[k] == kAbsent) continue;
      ++holders;
      for (std::int32_t r = 0; r < repeats[k]; ++r) {
        sources.push_back({k, &records_[k][static_cast<std::size_t>(copies[k] + r)]});
      }
    }
    for (const Copy& copy : alignment_.More(t)) {  // a stretch a capture read again
      const auto k = static_cast<std::size_t>(copy.capture);
      for (std::int32_t r = 0; r < copy.repeats; ++r) {
        sources.push_back({k, &records_[k][static_cast<std::size_t>(copy.first + r)]});
      }
    }
    summary_.partial += holders < alignment_.captures;
    // Of copies as good, one that read the tape's timecode gives the frame its subcode.
    if (t < alignment_.timecodes.size()) {
      const std::int32_t timecode = alignment_.timecodes[t].number;
      std::stable_partition(sources.begin(), sources.end(),
                            [&](const Source& s) { return s.record->timecode == timecode; });
    }
    return sources;
  }

  void Read(const Source& source, std::uint8_t* into) {
    ReadFrame(captures_[source.capture], source.record->start, into, source.record->size());
  }

  void TakeWhole(std::size_t t, const Source& chosen, std::uint8_t* out) {
    Read(chosen, out);
    summary_.captures[chosen.capture].blocks_used +=
        static_cast<std::uint64_t>(chosen.record->format().blocks());
    ++summary_.whole;
    Count(t, chosen.record->damaged_video, chosen.record->damaged_audio, *chosen.record);
  }

  void Rebuild(std::size_t t, std::vector<Source> sources, std::uint8_t* out) {
    if (sources.size() > kMaxSources) {
      std::stable_sort(sources.begin(), sources.end(), LessDamaged);
      sources.resize(kMaxSources);
    }
    const dv::Format& format = sources.front().record->format();
    std::vector<dv::Bytes> spans;
    for (std::size_t i = 0; i < sources.size(); ++i) {
      scratch_[i].resize(format.frame_size());
      Read(sources[i], scratch_[i].data());
      spans.emplace_back(scratch_[i]);
    }
    std::vector<std::uint64_t> used(spans.size());
    const RebuildResult result =
        RebuildFrame(format, spans, std::span(out, format.frame_size()), used);
    for (std::size_t i = 0; i < used.size(); ++i) {
      summary_.captures[sources[i].capture].blocks_used += used[i];
    }
    ++(result.replaced_blocks > 0 ? summary_.rebuilt : summary_.whole);
    const FrameRecord& base = *sources[static_cast<std::size_t>(result.base)].record;
    Count(t, result.damaged_video, result.damaged_audio, base);
  }

  // Output frame `t`, whose recording date is `taken`'s and timecode the tape's there (the vote
  // of its copies, or counted on from its neighbours), added to `ranges`.
  void AddToRanges(std::vector<FrameRange>& ranges, std::size_t t, const FrameRecord& taken) {
    FrameRecord record = taken;
    if (t < alignment_.timecodes.size()) {
      record.timecode = alignment_.timecodes[t].number;
      record.drop_frame = alignment_.timecodes[t].drop_frame;
    }
    const auto frame = static_cast<std::int64_t>(t);
    if (!ranges.empty() && ranges.back().last_frame == frame - 1) {
      ranges.back().last_frame = frame;
      ranges.back().last = record;
    } else {
      ranges.push_back({frame, frame, record, record});
    }
  }

  // The damage left in output frame `t`, whose timecode and recording date are `record`'s, and
  // the re-capture list.
  void Count(std::size_t t, std::uint32_t video, std::uint32_t audio, const FrameRecord& record) {
    if (video == 0 && audio == 0) return;
    ++summary_.still_damaged;
    summary_.damaged_video_blocks += video;
    summary_.damaged_audio_blocks += audio;
    AddToRanges(summary_.recapture, t, record);
  }

  const std::vector<Capture>& captures_;
  const Records& records_;
  const Alignment& alignment_;
  MergeSummary& summary_;
  MergeOutput& output_;
  std::vector<std::uint8_t> buffer_;  // kFramesPerWrite of the largest frames
  std::size_t filled_ = 0;
  std::vector<std::vector<std::uint8_t>> scratch_;  // a frame per source, for rebuilding
};

}  // namespace

std::string FormatNames(const std::vector<const dv::Format*>& formats) {
  std::string names;
  for (const dv::Format* format : formats) {
    names += names.empty() ? "" : ", ";
    names += format->name;
  }
  return names;
}

MergeError::MergeError(const std::string& what, std::string path, std::error_code os_error)
    : FileError(what, std::move(path), os_error, Reason::kHidden) {}

struct MergeRun::Files {
  std::vector<Capture> captures;
  std::optional<MergeOutput> output;
  std::vector<MergeOutput> reports;
  check::Disk& disk;
};

MergeRun::MergeRun(const MergeOptions& options, check::Disk& disk)
    : options_(options), files_(new Files{{}, {}, {}, disk}) {
  files_->captures = OpenCaptures(options, disk);
  CheckDistinct(files_->captures);
  RefuseClashes(options, files_->captures);
  // The output replaces a file only with force, and never a recording, an earlier merge's
  // output included: nothing tells it from a capture.
  files_->output.emplace(
      options.output, "выходной файл", disk,
      check::ExportRules{.recording = check::HoldsDvFrames, .replace = options.force});
  files_->reports.reserve(options.reports.size());
  for (const std::string& report : options.reports) {
    files_->reports.emplace_back(report, "отчёт", disk,
                                 check::ExportRules{.recording = check::HoldsDvFrames});
  }
}

MergeRun::~MergeRun() = default;

MergeSummary MergeRun::Run(check::ProgressDisplay& progress) {
  const std::vector<Capture>& captures = files_->captures;
  const Records records = IndexCaptures(captures, progress);
  MergeSummary summary;
  SummariseCaptures(captures, records, summary);
  const AlignResult aligned = Align(records);
  if (aligned.foreign >= 0) ThrowForeign(aligned, summary.captures);
  if (aligned.unaligned >= 0) {
    throw MergeError(
        "в записи нет тайм-кода, а по порядку кадров её нельзя однозначно сопоставить с "
        "остальными",
        captures[static_cast<std::size_t>(aligned.unaligned)].path);
  }

  MergeOutput& output = *files_->output;
  Writer writer(captures, records, aligned.alignment, summary, output);
  progress.SetCurrentFileText(os::FileNameOf(options_.output));
  const std::size_t frames = aligned.alignment.frames();
  for (std::size_t t = 0; t < frames; ++t) {
    writer.Frame(t);
    if (t % 64 == 0) {
      progress.SetStatusText(fmt::format("проход 2 из 2, кадров: {} из {}", t, frames));
      progress.SetProgress(static_cast<std::int64_t>(t * 100 / frames));
      progress.HandlePendingEvents();
    }
  }
  writer.Flush();
  output.Commit();
  progress.ShowProgress(false);
  return summary;
}

void MergeRun::WriteReport(const std::string& path, std::string_view text) {
  for (MergeOutput& report : files_->reports) {
    if (report.path() != path) continue;
    report.Write(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
    report.Commit();
    return;
  }
}

MergeSummary RunMerge(const MergeOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk) {
  return MergeRun(options, disk).Run(progress);
}

}  // namespace merge
