// The merge's two passes over the captures: the records of their frames, then each tape frame
// written from its best copies; the checks of the captures and of the merge's own work.
#include "merge/merge_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <thread>

#include "merge/alignment.h"
#include "merge/merge_files.h"
#include "merge/rebuild.h"
#include "merge/self_check.h"
#include "merge/sources.h"
#include "platform/input_file.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/os/sha256.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"
#include "scan/frame_scan.h"
#include "scan/recording.h"

using check::Tr;

namespace merge {
namespace {

namespace os = check::os;

// Rebuilt frames gathered before each write: a buffer that stays in the processor's cache,
// which costs less than the writes it saves (56 frames, 8 MB, took 1.2-1.5 times the processor
// time).
constexpr std::size_t kFramesPerWrite = 2;

// The most bytes of frames taken whole in a row copied at a time: long copies cost few calls,
// and the output still goes to the disk as it is written (ExportFile's writeback).
constexpr std::size_t kCopyBytes = std::size_t{8} << 20;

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
  void AnyFormat(const check::ScannedFrame& frame, const dv::FormatFrameInfo* info) override {
    // A frame laid out in blocks that are not all at their places is no source of blocks:
    // which of its bytes are the tape's its IDs no longer tell.
    if (frame.laid_out) return;
    const std::size_t size = frame.format->frame_size();
    FrameRecord& record = records_.emplace_back();
    // A frame of one channel the scan analysed where its bytes were: only the fingerprint's
    // blocks are read again (a frame of several is analysed by channel, each read apart).
    if (info != nullptr && frame.format->channels == 1 &&
        frame.size == static_cast<std::int64_t>(size)) {
      IndexFrame(
          *info, frame.start, [&](int k) { return Block(frame, k); }, record);
      return;
    }
    ReadFrame(capture_, frame.start, frame_.data(), size);
    IndexFrame(dv::Bytes(frame_).first(size), *frame.format, frame.start, record);
  }
  void Stepped(std::int64_t next_position) override {
    const std::int64_t size = std::max<std::int64_t>(capture_.file->size(), 1);
    progress_.SetProgress(next_position * 100 / size);
    Waiting();
  }
  void Waiting() override {
    progress_.SetStatusText(
        fmt::format(fmt::runtime(Tr("проход 1 из 2, кадров: {}")), records_.size()));
    progress_.HandlePendingEvents();
  }

 private:
  // Fingerprint block `k` of `frame`, read into frame_.
  const std::uint8_t* Block(const check::ScannedFrame& frame, int k) {
    const auto offset = static_cast<std::int64_t>(FingerprintOffset(*frame.format, k));
    std::error_code error;
    const std::int64_t n =
        capture_.file->ReadWhole(frame.start + offset, frame_.data(), dv::kBlockSize, error);
    if (n < 0) throw MergeError(Tr("не удалось прочитать запись"), capture_.path, error);
    if (n < static_cast<std::int64_t>(dv::kBlockSize)) ThrowShortened(capture_, frame.start);
    return frame_.data();
  }

  const Capture& capture_;
  std::vector<FrameRecord>& records_;
  check::ProgressDisplay& progress_;
  std::vector<std::uint8_t> frame_;
};

// The words for the output with `index` in messages: the output first, then the reports.
std::string_view OutputWhat(std::size_t index) {
  return index == 0 ? Tr("выходной файл") : Tr("отчёт");
}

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
          fmt::format(fmt::runtime(Tr("{} - это запись {}; записи не перезаписываются")), what,
                      refused.other()),
          refused.path());
    }
    throw MergeError(fmt::format(fmt::runtime(Tr("{} - тот же файл, что {} {}")), what,
                                 OutputWhat(refused.other_output()), refused.other()),
                     refused.path());
  }
}

// The records of each capture; with `hash`, its hasher into `hashers`, where none is, as its
// scan starts.
Records IndexCaptures(const std::vector<Capture>& captures, check::ProgressDisplay& progress,
                      bool hash, Hashers& hashers) {
  Records records(captures.size());
  for (std::size_t k = 0; k < captures.size(); ++k) {
    const Capture& capture = captures[k];
    progress.SetCurrentFileText(os::FileNameOf(capture.path));
    progress.ShowProgress(true);
    if (hash && !hashers[k]) hashers[k] = std::make_unique<CaptureHasher>(capture);
    IndexSink sink(capture, records[k], progress);
    check::ScanOptions every_format;
    every_format.all_formats = true;
    every_format.read_info = true;  // by the scan's threads, where the frames' bytes are
    if (const std::error_code error = check::ScanFrames(*capture.file, sink, every_format)) {
      throw MergeError(Tr("не удалось прочитать запись"), capture.path, error);
    }
    if (records[k].empty()) throw MergeError(Tr("в файле нет ни одного DV-кадра"), capture.path);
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
    throw MergeError(
        fmt::format(
            fmt::runtime(Tr("кадры этой записи в формате {}, а остальных записей - в формате "
                            "{}: кадры разных форматов не собираются в один")),
            FormatNames(foreign.formats), FormatNames(others)),
        foreign.path);
  }
  throw MergeError(
      aligned.comparable == 0
          ? std::string(Tr("ни одного тайм-кода этой записи нет в остальных: это запись другой "
                           "кассеты или другого её места"))
          : fmt::format(fmt::runtime(
                            Tr("запись другой кассеты: из её {} кадров с тайм-кодами, которые есть "
                               "в остальных записях, совпали с ними только {}")),
                        aligned.comparable, aligned.matched),
      foreign.path);
}

// The merge's own check found `disagreement` (none when empty) between its work and the
// captures: the output is not written.
void RefuseDisagreement(const std::string& disagreement, const std::string& output) {
  if (disagreement.empty()) return;
  throw MergeError(
      fmt::format(fmt::runtime(Tr("сборка не сходится с записями: {}; результат не записан")),
                  disagreement),
      output);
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
        book_(summary, captures.size()),
        buffer_(kFramesPerWrite * LargestFrame(records)),
        scratch_(kMaxSources) {
    summary_.sources.reserve(alignment.frames());
  }

  void Frame(std::size_t t) {
    const std::vector<Source> sources = Sources(t);
    const Source& best = Best(sources);
    if (!OneFormat(sources)) {
      TakeWhole(t, best);
      ++summary_.formats_disagree;
      AddToRanges(summary_.format_disagreements, t, *best.record);
    } else if (!best.record->damaged() || sources.size() == 1) {
      TakeWhole(t, best);
    } else {
      Rebuild(t, sources, Room(best.record->size()));
    }
    ++summary_.frames;
  }

  // Writes what is gathered: the rebuilt frames or the frames taken whole (never both at once).
  void Flush() {
    FlushRebuilt();
    FlushWhole();
  }

 private:
  struct Source {
    std::size_t capture;
    const FrameRecord* record;
  };

  // Frames taken whole in a row from one capture, one after another in it: copied in one go.
  struct Run {
    std::size_t capture = 0;
    const FrameRecord* first = nullptr;
    std::int64_t end = 0;  // where the last frame ends in the capture
    std::size_t bytes = 0;
  };

  // The place in the buffer for a rebuilt frame of `size` bytes, after what comes before it.
  std::uint8_t* Room(std::size_t size) {
    FlushWhole();
    if (filled_ + size > buffer_.size()) FlushRebuilt();
    std::uint8_t* out = buffer_.data() + filled_;
    filled_ += size;
    return out;
  }

  void FlushRebuilt() {
    output_.Write(buffer_.data(), filled_);
    filled_ = 0;
  }

  // Frame `record` of capture `capture`, taken whole, after what comes before it.
  void AddWhole(std::size_t capture, const FrameRecord& record) {
    FlushRebuilt();
    const std::size_t size = record.size();
    if (run_.bytes > 0 &&
        (run_.capture != capture || run_.end != record.start || run_.bytes + size > kCopyBytes)) {
      FlushWhole();
    }
    if (run_.bytes == 0) run_ = {capture, &record, record.start, 0};
    run_.end += static_cast<std::int64_t>(size);
    run_.bytes += size;
  }

  void FlushWhole() {
    if (run_.bytes == 0) return;
    const Capture& capture = captures_[run_.capture];
    const std::int64_t copied = output_.Copy(capture, run_.first->start, run_.bytes);
    if (copied < static_cast<std::int64_t>(run_.bytes)) {
      // The capture ends inside the run: at the frame that holds its end.
      const FrameRecord* frame = run_.first;
      while (frame->start + static_cast<std::int64_t>(frame->size()) <=
             run_.first->start + copied) {
        ++frame;
      }
      ThrowShortened(capture, frame->start);
    }
    run_ = {};
  }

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

  CaptureFrame FrameOf(const Source& source) const {
    const FrameRecord* first = records_[source.capture].data();
    return {static_cast<std::int32_t>(source.record - first),
            static_cast<std::uint16_t>(source.capture)};
  }

  void TakeWhole(std::size_t t, const Source& chosen) {
    AddWhole(chosen.capture, *chosen.record);
    summary_.captures[chosen.capture].blocks_used +=
        static_cast<std::uint64_t>(chosen.record->format().blocks());
    ++summary_.whole;
    const FrameRecord& record = *chosen.record;
    Count(t, record.damaged_video, record.damaged_audio, record);
    book_.Add(FrameOf(chosen), record, {}, record.damaged_video, record.damaged_audio);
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
    std::vector<ReplacedBlocks> replaced(spans.size());
    const RebuildResult result =
        RebuildFrame(format, spans, std::span(out, format.frame_size()), used, replaced);
    std::vector<TakenBlocks> taken;
    for (std::size_t i = 0; i < used.size(); ++i) {
      summary_.captures[sources[i].capture].blocks_used += used[i];
      if (replaced[i].video + replaced[i].audio == 0) continue;
      taken.push_back({FrameOf(sources[i]), static_cast<std::uint16_t>(replaced[i].video),
                       static_cast<std::uint16_t>(replaced[i].audio)});
    }
    ++(result.replaced_blocks > 0 ? summary_.rebuilt : summary_.whole);
    const Source& base = sources[static_cast<std::size_t>(result.base)];
    Count(t, result.damaged_video, result.damaged_audio, *base.record);
    book_.Add(FrameOf(base), *base.record, taken, result.damaged_video, result.damaged_audio);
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
  SourceBook book_;
  std::vector<std::uint8_t> buffer_;  // kFramesPerWrite of the largest frames
  std::size_t filled_ = 0;
  Run run_;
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
      options.output, Tr("выходной файл"), disk,
      check::ExportRules{.recording = check::HoldsDvFrames, .replace = options.force});
  files_->reports.reserve(options.reports.size());
  for (const std::string& report : options.reports) {
    files_->reports.emplace_back(report, Tr("отчёт"), disk,
                                 check::ExportRules{.recording = check::HoldsDvFrames});
  }
}

MergeRun::~MergeRun() = default;

MergeSummary MergeRun::Run(check::ProgressDisplay& progress) {
  const std::vector<Capture>& captures = files_->captures;
  Hashers hashers = options_.checksums ? HashCachedCaptures(captures) : Hashers(captures.size());
  const Records records = IndexCaptures(captures, progress, options_.checksums, hashers);
  MergeSummary summary;
  SummariseCaptures(captures, records, summary);
  const AlignResult aligned = options_.align ? options_.align(records) : Align(records);
  if (aligned.foreign >= 0) ThrowForeign(aligned, summary.captures);
  if (aligned.unaligned >= 0) {
    throw MergeError(
        Tr("в записи нет тайм-кода, а по изображениям кадров её нельзя однозначно сопоставить с "
           "остальными"),
        captures[static_cast<std::size_t>(aligned.unaligned)].path);
  }

  // A fault of the alignment is told before any frame is written.
  RefuseDisagreement(CheckCopies(aligned.alignment, records), options_.output);
  MergeOutput& output = *files_->output;
  output.StartWritebackByThread();
  Writer writer(captures, records, aligned.alignment, summary, output);
  progress.SetCurrentFileText(os::FileNameOf(options_.output));
  const std::size_t frames = aligned.alignment.frames();
  for (std::size_t t = 0; t < frames; ++t) {
    writer.Frame(t);
    if (t % 64 == 0) {
      progress.SetStatusText(
          fmt::format(fmt::runtime(Tr("проход 2 из 2, кадров: {} из {}")), t, frames));
      progress.SetProgress(static_cast<std::int64_t>(t * 100 / frames));
      progress.HandlePendingEvents();
    }
  }
  writer.Flush();
  for (std::size_t k = 0; k < hashers.size(); ++k) {
    if (hashers[k]) summary.captures[k].sha256 = hashers[k]->Digest();
  }
  // The output takes its name only when it agrees with the captures.
  RefuseDisagreement(CheckOutput(aligned.alignment, records, summary.sources), options_.output);
  output.Commit();
  progress.ShowProgress(false);
  return summary;
}

void MergeRun::WriteReport(const std::string& path, std::string_view text) {
  WriteReport(path, [text](const ReportPieces& write) { write(text); });
}

void MergeRun::WriteReport(const std::string& path,
                           const std::function<void(const ReportPieces&)>& write_all) {
  for (MergeOutput& report : files_->reports) {
    if (report.path() != path) continue;
    write_all([&report](std::string_view piece) {
      report.Write(reinterpret_cast<const std::uint8_t*>(piece.data()), piece.size());
    });
    report.Commit();
    return;
  }
}

MergeSummary RunMerge(const MergeOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk) {
  return MergeRun(options, disk).Run(progress);
}

}  // namespace merge
