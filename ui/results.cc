// The window's results of its drops and the observer that fills them from a check run.
#include "ui/results.h"

#include <algorithm>

#include "check/export/frame_exports.h"
#include "dv/dif_layout.h"
#include "scan/frame_scan.h"

namespace ui {

// Keeps the window's drops in the order taken and fills the running one while its check goes on. A
// drop passes from Taken() through RunBegins() to RunEnds(), and the collector finds its target
// through current(), so what it reports when no drop runs is not recorded. Within a run,
// FileBegin() opens a file at the end of the drop's list, Frame() adds to it, and FileEnd() or
// Stopped() closes it. The damage map is written alongside, from LogNamed() until RunEnd() stores
// its page.
void Results::Taken(std::vector<std::string> paths) {
  DropResult drop;
  drop.number = next_number_++;
  drop.paths = std::move(paths);
  drops_.push_back(std::move(drop));
}

void Results::RunBegins() {
  for (DropResult& drop : drops_) {
    if (drop.state != DropState::kWaiting) continue;
    drop.state = DropState::kRunning;
    return;
  }
  // A run the queue began without a drop taken here (a window's own test): one of its own.
  Taken({});
  drops_.back().state = DropState::kRunning;
}

void Results::RunEnds(bool stopped) {
  // From here current() no longer finds this drop, so the collector's last calls, Stopped() among
  // them, must come before.
  if (DropResult* drop = current()) drop->state = stopped ? DropState::kStopped : DropState::kDone;
}

DropResult* Results::current() {
  for (DropResult& drop : drops_) {
    // The pointer stays good while further drops are taken: a deque's push_back moves no element.
    if (drop.state == DropState::kRunning) return &drop;
  }
  return nullptr;
}

bool Results::Running() const {
  return std::any_of(drops_.begin(), drops_.end(),
                     [](const DropResult& drop) { return drop.state == DropState::kRunning; });
}

bool Results::AnyRun() const {
  return std::any_of(drops_.begin(), drops_.end(),
                     [](const DropResult& drop) { return drop.state != DropState::kWaiting; });
}

// --- ResultsCollector ---------------------------------------------------------------------

namespace {

// `part` of `whole` in 255ths, any part at least 1.
std::uint8_t Share(std::uint32_t part, std::uint32_t whole) {
  if (part == 0 || whole == 0) return 0;
  // Limiting the part to the whole keeps the result within 255. Of 1350 blocks, 675 give 127, and
  // a single one, which would divide to 0, gives 1.
  return static_cast<std::uint8_t>(std::max<std::uint32_t>(1, std::min(part, whole) * 255 / whole));
}

FrameTrace TraceOf(const dv::FormatFrameInfo& info, check::FrameEvents events) {
  FrameTrace trace;
  const int sequences = info.format->total_sequences();
  trace.video = Share(info.video.damaged_blocks, info.video.video_blocks);
  std::uint32_t even = 0;
  std::uint32_t odd = 0;
  std::uint32_t audio = 0;
  for (int s = 0; s < sequences; ++s) {
    (s % 2 == 0 ? even : odd) += info.damaged_video[s];
    audio += info.damaged_audio[s];
  }
  // The blocks in every second sequence counted from `first`. Of 10 sequences, 5 are even and 5
  // odd; of 5, (5 + 1) / 2 = 3 are even and 5 / 2 = 2 odd.
  const auto half_blocks = [&](int first) {
    return static_cast<std::uint32_t>((sequences - first + 1) / 2 * dv::kVideoBlocksPerSequence);
  };
  trace.even = Share(even, half_blocks(0));
  trace.odd = Share(odd, half_blocks(1));
  trace.audio = Share(audio, static_cast<std::uint32_t>(sequences * dv::kAudioBlocksPerSequence));
  if (events.Has(check::FrameEvent::kTcJump)) trace.marks |= kTcJumpMark;
  if (events.Has(check::FrameEvent::kRecStart)) trace.marks |= kRecStartMark;
  return trace;
}

DamagedFrame DamagedOf(std::int64_t number, const check::ScannedFrame& frame,
                       const dv::FormatFrameInfo& info, const check::ExportFrame& exported) {
  DamagedFrame damaged;
  damaged.number = number;
  damaged.offset = frame.start;
  damaged.size = frame.size;
  damaged.format = info.format;
  damaged.laid_out = frame.laid_out;
  damaged.damaged_blocks = info.video.damaged_blocks;
  damaged.video_blocks = info.video.video_blocks;
  // Counting starts at 1, so blocks with STA 0 leave no bit. A block with STA 2 sets bit 2, the
  // value 4.
  for (int sta = 1; sta < dv::kStaValues; ++sta) {
    if (info.video.sta[sta] > 0) damaged.sta_kinds |= static_cast<std::uint16_t>(1u << sta);
  }
  if (exported.timecode) {
    const std::string& tc = *exported.timecode;
    // At most 11 characters are copied into the 12 zeroed ones, so the text always ends in a zero.
    std::copy_n(tc.begin(), std::min(tc.size(), damaged.timecode.size() - 1),
                damaged.timecode.begin());
  }
  return damaged;
}

}  // namespace

FileResult* ResultsCollector::Open() {
  DropResult* drop = results_.current();
  // The last file in the list is not enough: it may be closed already, or be a path PathNotRead()
  // added that was never open. in_file_ tells these apart.
  if (drop == nullptr || drop->files.empty() || !in_file_) return nullptr;
  return &drop->files.back();
}

FileResult* ResultsCollector::FileNamed(std::string_view path) {
  DropResult* drop = results_.current();
  if (drop == nullptr) return nullptr;
  // Searched from the end, so that a path met twice in a drop gives its latest entry. Unlike
  // Open(), this finds closed files too.
  for (auto file = drop->files.rbegin(); file != drop->files.rend(); ++file) {
    if (file->path == path) return &*file;
  }
  return nullptr;
}

void ResultsCollector::LogNamed(const std::string& /*open_as*/, const std::string& path) {
  if (DropResult* drop = results_.current()) drop->log = path;
  // Each named log starts a new map. Until then map_ is null and the calls for it are skipped.
  map_ = std::make_unique<check::MapWriter>();
}

void ResultsCollector::FileBegin(const std::string& path, std::int64_t size) {
  DropResult* drop = results_.current();
  if (drop == nullptr) return;
  FileResult file;
  file.path = path;
  file.size = size;
  drop->files.push_back(std::move(file));
  in_file_ = true;
  // If the run stops before the first frame, Stopped() reports 0 bytes read.
  read_end_ = 0;
  // A new detector, so that the file's first frame is not compared with the last one of the file
  // before.
  detector_ = {};
  if (map_) map_->FileBegin(path, size);
}

void ResultsCollector::Frame(std::int64_t number, const check::ScannedFrame& frame,
                             const dv::FormatFrameInfo& info) {
  FileResult* file = Open();
  if (file == nullptr) return;
  // The detector must see every frame in order, damaged or not, so this comes before the early
  // return below.
  const check::FrameEvents events = detector_.Next(info);
  ++file->frames;
  read_end_ = frame.end();
  file->video_blocks += info.video.video_blocks;
  file->damaged_blocks += info.video.damaged_blocks;
  // One frame lasts the inverse of its rate: 25/1 adds 0.04 seconds. The cast keeps the division
  // from being a whole-number one, which would give 0.
  file->seconds += static_cast<double>(info.format->rate.denominator) / info.format->rate.numerator;
  if (std::find(file->formats.begin(), file->formats.end(), info.format->name) ==
      file->formats.end()) {
    file->formats.push_back(info.format->name);
  }
  file->trace.push_back(TraceOf(info, events));
  const bool damaged = info.video.damaged_blocks > 0;
  // Only the map and a damaged frame need the frame's texts.
  if (!damaged && !map_) return;
  const check::ExportFrame exported = check::ExportFrameOf(number, frame.start, info, events);
  if (map_) map_->Frame(exported);
  if (!damaged) return;
  ++file->damaged_frames;
  file->damaged.push_back(DamagedOf(number, frame, info, exported));
}

void ResultsCollector::FileEnd(const check::FileOutcome& outcome) {
  // Looked up before in_file_ is cleared; afterwards Open() would return null.
  FileResult* file = Open();
  in_file_ = false;
  if (map_) map_->FileEnd(outcome);
  if (file == nullptr) return;
  file->status = outcome.status;
  file->bytes_read = outcome.bytes_read;
  file->reason = check::ReadErrorText(outcome);
  // Neither list grows after this, and both stay for as long as the drop does, so their spare
  // capacity is given back.
  file->trace.shrink_to_fit();
  file->damaged.shrink_to_fit();
}

void ResultsCollector::PathNotRead(const std::string& path, check::PathStatus status,
                                   std::string_view reason) {
  DropResult* drop = results_.current();
  if (drop == nullptr) return;
  // in_file_ stays as it was: this entry gets its verdict at once and takes no frames.
  FileResult file;
  file.path = path;
  file.status = status;
  file.reason = reason;
  drop->files.push_back(std::move(file));
}

void ResultsCollector::RunEnd(const check::BatchTotals& totals, std::int64_t path_count) {
  if (!map_) return;
  map_->RunEnd(totals, path_count);
  // The only place a drop gets its page. A stopped run has lost its map in Stopped(), so its page
  // stays empty and CanSaveReport() refuses it.
  if (DropResult* drop = results_.current()) drop->map_page = std::move(map_->text());
  map_.reset();
}

void ResultsCollector::NoteUnchecked(std::string_view path, std::string_view what) {
  if (FileResult* file = FileNamed(path)) file->unchecked = what;
}

void ResultsCollector::NoteNoFrames(std::string_view path) {
  if (FileResult* file = FileNamed(path)) file->status = check::PathStatus::kNoFrames;
}

void ResultsCollector::Stopped() {
  // As in FileEnd(), the file is looked up before in_file_ is cleared.
  FileResult* file = Open();
  in_file_ = false;
  map_.reset();
  if (file == nullptr) return;
  file->stopped = true;
  file->status = check::PathStatus::kPartlyRead;
  // No outcome comes with a stop, so the bytes read are taken to end where the last whole frame
  // did.
  file->bytes_read = read_end_;
}

}  // namespace ui
