// The split's scan of each capture (writing raw pieces as it goes), the rewrapped pieces after
// it, the checks of every output before any piece takes its name, and the table.
#include "split/split_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <thread>

#include "check/export/export_csv.h"
#include "check/export/frame_exports.h"
#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/os/sha256.h"
#include "platform/output/export_file.h"
#include "platform/text/text_encoding.h"
#include "scan/frame_scan.h"
#include "scan/recording.h"

namespace split {
namespace {

namespace os = check::os;

// A written piece read back (to hash or copy it) 256 kB at a time: buffers that stay in the
// processor's cache cost less than the large reads they save.
constexpr std::size_t kCopySize = std::size_t{1} << 18;

// Hands `use` the bytes of `file` in order, kCopySize at a time; returns the OS's error.
template <typename Use>
std::error_code ReadBack(os::FileHandle file, Use use) {
  std::vector<std::uint8_t> buffer(kCopySize);
  for (std::int64_t position = 0;;) {
    std::error_code error;
    const std::int64_t n = os::ReadAt(file, position, buffer.data(), buffer.size(), error);
    if (n < 0) return error;
    if (n == 0) return {};
    use(buffer.data(), static_cast<std::size_t>(n));
    position += n;
  }
}
constexpr std::string_view kChecksumsName = "SHA256SUMS";

// The file name without its last extension; a name that is all extension keeps it.
std::string Stem(const std::string& path) {
  std::string name(os::FileNameOf(path));
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

[[noreturn]] void ThrowShorter(const std::string& path, std::int64_t missing) {
  throw SplitError(
      fmt::format("запись стала короче, пока её резали: байта {} в ней уже нет", missing), path);
}

// Reads `length` bytes at `position` of the capture whole, or throws.
void ReadCapture(const std::string& path, const check::InputFile& file, std::int64_t position,
                 std::uint8_t* buffer, std::size_t length) {
  std::error_code error;
  const std::int64_t n = file.ReadWhole(position, buffer, length, error);
  if (n < 0) throw SplitError("не удалось прочитать запись", path, error);
  if (n < static_cast<std::int64_t>(length)) ThrowShorter(path, position + n);
}

[[noreturn]] void FailWriting(const std::string& path, std::error_code error) {
  throw SplitError("не удалось записать кусок", path, error);
}

constexpr std::string_view kPieceWhat = "кусок";

// An existing file an output was refused over, told as the split's.
[[noreturn]] void ThrowRefused(const check::OutputRefused& refused, std::string_view what) {
  if (refused.why() == check::OutputRefused::Why::kRecording) {
    throw SplitError(fmt::format("это DV-запись; {} не пишется поверх записей", what),
                     refused.path());
  }
  throw SplitError(fmt::format("{} уже есть; заменить: --force", what), refused.path());
}

// Throws SplitError where an output named `what` may not replace the existing file at
// `place`: one the user may not write, one holding DV frames, or any without `replace`.
void RefuseReplacing(const std::string& path, std::string_view what, const os::OutputPlace& place,
                     bool replace, check::Disk& disk) {
  try {
    check::RefuseReplacing(
        path, place, check::ExportRules{.recording = check::HoldsDvFrames, .replace = replace},
        disk);
  } catch (const check::ExportWriteError& error) {
    throw SplitError(fmt::format("не удалось записать: {}", what), path, error.os_error());
  } catch (const check::OutputRefused& refused) {
    ThrowRefused(refused, what);
  }
}
// How a piece written aside is named in messages, never by its temporary: by the name it is to
// take where that is known (a rewrapped piece), else by the folder, its number and its capture
// (a raw piece's name waits for its frames' recording date).
struct PieceLabel {
  std::string path;
  std::string what;  // the failure's words

  static PieceLabel Named(const std::string& path) { return {path, "не удалось записать кусок"}; }
  static PieceLabel Numbered(const std::string& folder, std::size_t number,
                             const std::string& capture) {
    return {folder, fmt::format("не удалось записать кусок {} записи {}", number,
                                check::TerminalText(capture))};
  }
};

// A piece written aside in the folder (.quorvel-XXXXXX.part) before its name is known, hashed
// on the way when its checksum is asked for; closed once complete, and given its name once
// every piece of the run has one and none is refused. Removed unless it got its name; an
// interrupt removes it too. It is not flushed to the disk before it takes its name, as the
// other outputs are: a flush, or writing back while the capture is read, waits on the disk and
// took 2.6-3 times the wall time of the page cache's writes the split is held to (the capture
// is not touched, and a piece lost in a power cut is cut again).
class AsidePiece {
 public:
  AsidePiece(const std::string& folder, check::Disk& disk, bool hash, PieceLabel label)
      : disk_(disk), label_(std::move(label)) {
    if (hash) hash_ = std::make_unique<os::Sha256>();
    if (const std::error_code error =
            os::CreateAside(os::JoinPath(folder, "piece"), file_, temporary_)) {
      Fail(error);
    }
    open_ = true;
  }
  AsidePiece(const AsidePiece&) = delete;
  AsidePiece& operator=(const AsidePiece&) = delete;
  ~AsidePiece() {
    if (open_) os::CloseWritten(file_);
    if (!temporary_.empty()) os::RemoveQuietly(temporary_);
  }

  // The file written, for the muxer, which goes back to fill in sizes.
  os::FileHandle handle() const { return file_; }
  const std::string& temporary() const { return temporary_; }
  const PieceLabel& label() const { return label_; }

  void Write(const std::uint8_t* data, std::size_t size) {
    if (const std::error_code error = os::WriteAll(file_, data, size)) Fail(error);
    if (hash_) hash_->Update(data, size);
  }

  // Appends `length` bytes of the capture at `path` from `position` on: copied by the OS where
  // it can, never through the program, unless the piece is hashed on the way.
  void Copy(const std::string& path, const check::InputFile& capture, std::int64_t position,
            std::size_t length) {
    if (hash_) {
      CopyHashed(path, capture, position, length);
      return;
    }
    std::error_code error;
    const std::int64_t n =
        capture.disk().CopyRange(capture.handle(), position, file_, length, error);
    if (n < 0) {
      // Only the piece's side fills up: a full file system, or a file at the size limit.
      if (error == std::errc::no_space_on_device || error == std::errc::file_too_large) {
        Fail(error);
      }
      throw SplitError("не удалось скопировать кадры записи в кусок", path, error);
    }
    if (n < static_cast<std::int64_t>(length)) ThrowShorter(path, position + n);
  }

  // Hashes the file as the muxer wrote it.
  void HashWritten() {
    if (!hash_) return;
    const auto hash = [this](const std::uint8_t* data, std::size_t size) {
      hash_->Update(data, size);
    };
    if (const std::error_code error = ReadBack(file_, hash)) Fail(error);
  }

  // The piece is complete: closed; its SHA-256 kept when hashed.
  void Finish() {
    if (!open_) return;
    open_ = false;
    if (const std::error_code error = os::CloseWritten(file_)) Fail(error);
    if (hash_) digest_ = hash_->HexDigest();
  }
  const std::string& digest() const { return digest_; }

  // Puts the piece under `target` (where it leads: a link keeps leading to the piece), over an
  // existing file only when `replace`. A device or FIFO there is written in place, and a name
  // that leads to another file system takes a copy.
  void Name(const std::string& target, bool replace) {
    os::OutputPlace place;
    if (const std::error_code error = os::PlaceOf(target, place)) FailWriting(target, error);
    using Way = os::OutputPlace::Way;
    // Looked at again: a file may have come to the name since the outputs were checked.
    if (place.way == Way::kReplace) RefuseReplacing(target, kPieceWhat, place, replace, disk_);
    if (place.way == Way::kNew || place.way == Way::kReplace) {
      const std::error_code error = os::Rename(temporary_, place.file, replace);
      if (!error) {
        temporary_.clear();
        return;
      }
      if (error != std::errc::cross_device_link) FailWriting(target, error);
    }
    CopyTo(target, replace);
  }

 private:
  [[noreturn]] void Fail(std::error_code error) {
    throw SplitError(label_.what, label_.path, error);
  }

  void CopyHashed(const std::string& path, const check::InputFile& capture, std::int64_t position,
                  std::size_t length) {
    std::vector<std::uint8_t> buffer(std::min(length, kCopySize));
    for (std::size_t done = 0; done < length;) {
      const std::size_t part = std::min(length - done, buffer.size());
      ReadCapture(path, capture, position + static_cast<std::int64_t>(done), buffer.data(), part);
      Write(buffer.data(), part);
      done += part;
    }
  }

  void CopyTo(const std::string& target, bool replace) {
    os::FileHandle file{};
    std::int64_t size = 0;
    std::error_code error;
    if (!os::OpenForReading(temporary_, file, size, error)) Fail(error);
    const os::OwnedFile written(file);
    try {
      check::ExportFile copy(
          target, disk_, check::ExportRules{.recording = check::HoldsDvFrames, .replace = replace});
      error = ReadBack(file, [&copy](const std::uint8_t* data, std::size_t n) {
        copy.Write({reinterpret_cast<const char*>(data), n});
      });
      if (error) Fail(error);
      copy.Commit();
    } catch (const check::ExportWriteError& failed) {
      FailWriting(target, failed.os_error());
    } catch (const check::OutputRefused& refused) {
      ThrowRefused(refused, kPieceWhat);
    }
  }

  check::Disk& disk_;
  const PieceLabel label_;
  std::unique_ptr<os::Sha256> hash_;
  std::string digest_;
  os::FileHandle file_{};
  std::string temporary_;
  bool open_ = false;
};

struct Capture {
  std::string path;
  std::unique_ptr<check::InputFile> file;
  os::FileIdentity identity;
  std::vector<SplitFrame> frames;
  std::vector<Piece> pieces;
  std::vector<std::unique_ptr<AsidePiece>> written;  // the pieces' files, as they are written
  std::size_t first_row = 0;                         // its first piece's row in the summary
};

// Where the scan writes raw pieces as it finds their frames; none for a dry run or pieces
// rewrapped after it.
struct RawWriting {
  const std::string& folder;
  check::Disk& disk;
  bool hash;
};

// Copies the frames of raw pieces into their files in a thread of its own, while the scan finds
// the next ones: the copy and the scan each take a core. The first failure stops it and is
// thrown again in the scan's thread at its next call; what is queued after it is dropped.
class PieceWriter {
 public:
  PieceWriter(const std::string& path, const check::InputFile& capture)
      : path_(path), capture_(capture) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to spare: the scan's thread copies each range as it is queued.
    }
  }
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;
  // Stops after the copy under way (a scan that failed or was interrupted leaves its pieces to
  // be removed) and waits for the thread.
  ~PieceWriter() {
    {
      const std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

  // Queues the copy of `length` bytes of the capture from `position` on into `piece`; a
  // `length` of 0 completes the piece.
  void Copy(AsidePiece& piece, std::int64_t position, std::size_t length) {
    const Job job{&piece, position, length};
    if (!thread_.joinable()) {
      Do(job);
      return;
    }
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || jobs_.size() < kMaxQueued; });
    if (failure_) std::rethrow_exception(failure_);
    jobs_.push_back(job);
    lock.unlock();
    changed_.notify_all();
  }
  void Complete(AsidePiece& piece) { Copy(piece, 0, 0); }

  // Waits until every queued job is done.
  void Drain() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return failure_ || (jobs_.empty() && !busy_); });
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  struct Job {
    AsidePiece* piece;
    std::int64_t position;
    std::size_t length;
  };
  // Copies queued while one is under way: enough to keep the thread busy between two calls.
  static constexpr std::size_t kMaxQueued = 4;

  void Do(const Job& job) {
    if (job.length == 0) {
      job.piece->Finish();
    } else {
      job.piece->Copy(path_, capture_, job.position, job.length);
    }
  }

  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || !jobs_.empty(); });
      if (stop_) return;
      const Job job = jobs_.front();
      jobs_.pop_front();
      busy_ = true;
      lock.unlock();
      std::exception_ptr failure;
      try {
        Do(job);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      busy_ = false;
      if (failure) {
        failure_ = failure;
        jobs_.clear();
      }
      changed_.notify_all();
    }
  }

  const std::string& path_;
  const check::InputFile& capture_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::exception_ptr failure_;
  std::thread thread_;  // last: it starts once the rest is in place
};

// The scan of one capture: what the cut rules need of each frame the scan finds, of any format,
// and each frame's piece known as the frame is (all of it read by the scan, so a dry run cuts
// where the run does); raw pieces written on the way, each frame copied from the capture as it
// is told.
class FrameSink : public check::ScanSink {
 public:
  FrameSink(Capture& capture, CutRules rules, std::optional<RawWriting> raw,
            check::ProgressDisplay& progress)
      : capture_(capture), progress_(progress), raw_(raw), planner_(rules) {
    if (raw_) writer_ = std::make_unique<PieceWriter>(capture_.path, *capture_.file);
  }

  void Frame(const check::ScannedFrame&) override {}
  void AnyFormat(const check::FormatFrame& scanned) override {
    const dv::Format& format = *scanned.format;
    // A piece holds whole frames of its format: a frame cut short, or one that lost a channel,
    // is left out, as a frame no player could take.
    if (scanned.end() - scanned.start < static_cast<std::int64_t>(format.frame_size())) return;
    SplitFrame& frame = capture_.frames.emplace_back();
    frame.start = scanned.start;
    frame.format = {&format, scanned.info.aspect, scanned.info.audio};
    frame.timecode = scanned.info.timecode;
    frame.recorded = scanned.info.recorded;
    frame.marks = scanned.info.marks;
    frame.events = detector_.Next(scanned.info);
    const bool starts = planner_.Add(frame, capture_.frames.size() - 1, capture_.pieces);
    if (!raw_) return;
    if (starts) {
      CopyPending();
      if (!capture_.written.empty()) writer_->Complete(*capture_.written.back());
      capture_.written.push_back(std::make_unique<AsidePiece>(
          raw_->folder, raw_->disk, raw_->hash,
          PieceLabel::Numbered(raw_->folder, capture_.pieces.size(), capture_.path)));
    }
    Copy(scanned.start, format.frame_size());
  }
  void Stepped(std::int64_t next_position) override {
    const std::int64_t size = std::max<std::int64_t>(capture_.file->size(), 1);
    progress_.SetProgress(next_position * 100 / size);
    Waiting();
  }
  void Waiting() override {
    const std::size_t frames = capture_.frames.size();
    if (!raw_) {
      progress_.SetStatusText(fmt::format("проход 1 из 2, кадров: {}", frames));
    } else if (capture_.pieces.empty()) {
      progress_.SetStatusText(fmt::format("кадров: {}", frames));
    } else {
      progress_.SetStatusText(fmt::format("кусок {}, кадров: {}", capture_.pieces.size(), frames));
    }
    progress_.HandlePendingEvents();
  }

  // The scan is over: the last piece is complete.
  void Finish() {
    if (!raw_ || capture_.written.empty()) return;
    CopyPending();
    writer_->Complete(*capture_.written.back());
    writer_->Drain();
  }

 private:
  // Frames that follow each other in the capture are copied into their piece together, up to
  // kMaxCopy bytes a call.
  static constexpr std::size_t kMaxCopy = std::size_t{8} << 20;

  void Copy(std::int64_t start, std::size_t size) {
    const bool follows = pending_size_ > 0 &&
                         pending_start_ + static_cast<std::int64_t>(pending_size_) == start &&
                         pending_size_ + size <= kMaxCopy;
    if (follows) {
      pending_size_ += size;
      return;
    }
    CopyPending();
    pending_start_ = start;
    pending_size_ = size;
  }
  void CopyPending() {
    if (pending_size_ == 0) return;
    writer_->Copy(*capture_.written.back(), pending_start_, pending_size_);
    pending_size_ = 0;
  }

  Capture& capture_;
  check::ProgressDisplay& progress_;
  const std::optional<RawWriting> raw_;
  check::FrameEventDetector detector_;
  PiecePlanner planner_;
  // The frames of the capture told but not yet copied into the last piece.
  std::int64_t pending_start_ = 0;
  std::size_t pending_size_ = 0;
  std::unique_ptr<PieceWriter> writer_;  // where raw pieces are written
};

// "hh:mm:ss:ff", or "hh:mm:ss;ff" where the timecode counts drop-frame; `frames` the frame
// number's, which in 720p counts pairs of frames.
std::string TimecodeText(const dv::VotedTimecode& timecode, unsigned frames) {
  const dv::Timecode& t = timecode.value;
  return fmt::format("{:02}:{:02}:{:02}{}{:02}", t.hours, t.minutes, t.seconds,
                     timecode.drop_frame ? ';' : ':', frames);
}

// The recorded timecode as the frame carries it.
std::string TimecodeText(const SplitFrame& frame) {
  if (!frame.timecode) return {};
  return TimecodeText(*frame.timecode, frame.timecode->value.frames);
}

std::string RecordedText(const dv::RecDateTime& recorded) {
  if (!recorded.date || !recorded.time) return {};
  return check::RecDateText(*recorded.date) + " " + check::RecTimeText(*recorded.time);
}

// `text` with each of `from` made `to`.
std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string_view Extension(Container container) {
  switch (container) {
    case Container::kMov:
      return "mov";
    case Container::kMkv:
      return "mkv";
    case Container::kDv:
      break;
  }
  return "dv";
}

// The table's row of `piece`, its texts from the first and last of its frames that have one.
PieceRow RowOf(const Capture& capture, const Piece& piece, int number, Container container) {
  PieceRow row;
  row.capture = capture.path;
  row.number = number;
  row.first_frame = static_cast<std::int64_t>(piece.first);
  row.last_frame = static_cast<std::int64_t>(piece.last);
  row.first_byte = capture.frames[piece.first].start;
  row.end_byte = capture.frames[piece.last].end();
  FrameFormat format = piece.format;
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    const SplitFrame& frame = capture.frames[i];
    if (const std::string tc = TimecodeText(frame); !tc.empty()) {
      if (row.first_timecode.empty()) row.first_timecode = tc;
      row.last_timecode = tc;
    }
    if (const std::string recorded = RecordedText(frame.recorded); !recorded.empty()) {
      if (row.first_recorded.empty()) row.first_recorded = recorded;
      row.last_recorded = recorded;
    }
    // Parts the piece's first frames lacked, taken from the first frame of it that has them.
    format = UpdateFormat(frame.format, format);
  }
  row.format = FormatText(format);
  row.cut_by = piece.cut_by.empty() ? "file_start" : piece.cut_by.Words(" ");
  row.output =
      PieceName(Stem(capture.path), number, row.first_recorded, row.first_timecode, container);
  return row;
}

// Whether the piece's frames are 16:9, as the first of them that tells says.
std::optional<bool> FirstWide(const Capture& capture, const Piece& piece) {
  dv::Aspect aspect = piece.format.aspect;
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    if (capture.frames[i].format.aspect != dv::Aspect::kUnknown) {
      aspect = capture.frames[i].format.aspect;
      break;
    }
  }
  if (aspect == dv::Aspect::kUnknown) return std::nullopt;
  return aspect == dv::Aspect::k16x9;
}

// The first recorded timecode of the piece as a container counts it, a number a frame: in
// 720p, whose timecode counts pairs of frames, the number doubled (as FFmpeg's DV demuxer has
// it); empty where no frame has one.
std::string ContainerTimecode(const Capture& capture, const Piece& piece) {
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    const SplitFrame& frame = capture.frames[i];
    if (!frame.timecode) continue;
    const unsigned per = frame.format.format->frames_per_timecode();
    return TimecodeText(*frame.timecode, frame.timecode->value.frames * per);
  }
  return {};
}

// A line of SHA256SUMS as `sha256sum -c` reads it: a name with a backslash or a line break in it
// has them escaped, and the line starts with a backslash.
std::string ChecksumLine(const std::string& digest, const std::string& name) {
  if (name.find_first_of("\\\n") == std::string::npos) return fmt::format("{}  {}\n", digest, name);
  std::string escaped;
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return fmt::format("\\{}  {}\n", digest, escaped);
}

std::vector<check::InputIdentity> IdentitiesOf(const std::vector<Capture>& captures) {
  std::vector<check::InputIdentity> inputs;
  for (const Capture& capture : captures) inputs.push_back({capture.path, capture.identity});
  return inputs;
}

std::vector<Capture> OpenCaptures(const SplitOptions& options, check::Disk& disk) {
  std::vector<Capture> captures;
  for (const std::string& path : options.captures) {
    std::error_code error;
    std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error, disk);
    if (!file) throw SplitError("не удалось открыть запись", path, error);
    Capture& capture = captures.emplace_back();
    capture.path = path;
    capture.file = std::move(file);
    if (const std::error_code e = os::IdentityOf(capture.file->handle(), capture.identity)) {
      throw SplitError("не удалось проверить запись", path, e);
    }
  }
  return captures;
}

// The folder must be there and take new files before any capture is read: a long first pass
// must not end in a refusal that could have come at once.
void CheckFolder(const SplitOptions& options) {
  std::error_code error;
  const check::FileKind kind = os::KindOf(options.folder, error);
  if (kind == check::FileKind::kUnknown) {
    throw SplitError("не удалось открыть папку для кусков", options.folder, error);
  }
  if (kind != check::FileKind::kFolder) {
    throw SplitError("это не папка", options.folder,
                     error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  if (options.dry_run) return;
  os::FileHandle probe{};
  std::string probe_path;
  error = os::CreateAside(os::JoinPath(options.folder, "piece"), probe, probe_path);
  if (error) throw SplitError("в папку нельзя записать", options.folder, error);
  os::CloseWritten(probe);
  os::RemoveQuietly(probe_path);
}

// An output of the split, and the words that name it in messages.
struct Output {
  std::string path;
  std::string_view what;
  bool replace;  // an existing file there may be replaced
};

// No output lands on a capture or on another output, by whatever name or link, and none
// replaces an existing file unless allowed: all told before the first byte is written.
void CheckOutputs(const std::vector<Output>& outputs,
                  const std::vector<check::InputIdentity>& inputs, check::Disk& disk) {
  std::vector<std::string> paths;
  for (const Output& output : outputs) paths.push_back(output.path);
  try {
    check::RefuseClashes(paths, inputs);
  } catch (const check::OutputRefused& refused) {
    const Output& output = outputs[refused.output()];
    if (refused.why() == check::OutputRefused::Why::kInput) {
      throw SplitError(fmt::format("{} - это запись {}; записи не перезаписываются", output.what,
                                   refused.other()),
                       refused.path());
    }
    const Output& other = outputs[refused.other_output()];
    if (output.what == kPieceWhat && other.what == kPieceWhat) {
      throw SplitError(
          "кусок: это имя получили два куска; запишите записи с одинаковыми "
          "именами в разные папки",
          refused.path());
    }
    throw SplitError(
        fmt::format("{} - тот же файл, что {} {}", output.what, other.what, refused.other()),
        refused.path());
  }
  for (const Output& output : outputs) {
    os::OutputPlace place;
    if (os::PlaceOf(output.path, place)) continue;  // told when it is made
    if (place.way == os::OutputPlace::Way::kReplace) {
      RefuseReplacing(output.path, output.what, place, output.replace, disk);
    }
  }
}

// The table or SHA256SUMS, made aside before any capture is read and put in place at the end.
class ListFile {
 public:
  ListFile(const Output& output, check::Disk& disk) : what_(output.what) {
    try {
      file_ = std::make_unique<check::ExportFile>(
          output.path, disk,
          check::ExportRules{.recording = check::HoldsDvFrames, .replace = output.replace});
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    } catch (const check::OutputRefused& refused) {
      ThrowRefused(refused, what_);
    }
  }

  void WriteAndCommit(std::string_view text) {
    try {
      file_->Write(text);
      file_->Commit();
    } catch (const check::ExportWriteError& error) {
      Fail(error);
    }
  }

 private:
  [[noreturn]] void Fail(const check::ExportWriteError& error) {
    throw SplitError(fmt::format("не удалось записать: {}", what_), error.path(), error.os_error());
  }

  std::string_view what_;
  std::unique_ptr<check::ExportFile> file_;
};

// Pass 2's progress over the bytes of every piece.
class WriteProgress {
 public:
  WriteProgress(check::ProgressDisplay& progress, std::int64_t total)
      : progress_(progress), total_(std::max<std::int64_t>(total, 1)) {}
  void Add(std::size_t bytes) {
    done_ += static_cast<std::int64_t>(bytes);
    // A muxer may read some bytes twice.
    progress_.SetProgress(std::min<std::int64_t>(done_ * 100 / total_, 100));
    progress_.HandlePendingEvents();
  }

 private:
  check::ProgressDisplay& progress_;
  const std::int64_t total_;
  std::int64_t done_ = 0;
};

void ScanCapture(Capture& capture, const SplitOptions& options, std::optional<RawWriting> raw,
                 check::ProgressDisplay& progress) {
  progress.SetCurrentFileText(os::FileNameOf(capture.path));
  progress.ShowProgress(true);
  CutRules rules = options.rules;
  // A player follows no change of format inside one container file.
  if (options.container != Container::kDv) rules.Add(CutRule::kFormatChange);
  FrameSink sink(capture, rules, raw, progress);
  check::ScanOptions scan;
  scan.all_formats = true;
  scan.read_info = true;
  // The thread that copies raw pieces takes a processor of its own (of the four at most the
  // scan would take).
  if (raw) scan.threads = std::clamp(std::thread::hardware_concurrency(), 2U, 5U) - 1;
  if (const std::error_code error = check::ScanFrames(*capture.file, sink, scan)) {
    throw SplitError("не удалось прочитать запись", capture.path, error);
  }
  // Nothing to split is no success: a file of another kind.
  if (capture.frames.empty()) throw SplitError("в записи нет кадров DV", capture.path);
  sink.Finish();
}

void WriteRewrapped(const Capture& capture, const Piece& piece, const PieceRow& row,
                    Container container, AsidePiece& file, WriteProgress& progress) {
  RewrapInput input;
  // A piece never mixes formats: its frames are all of one size.
  const std::size_t frame_size = piece.format.format->frame_size();
  const auto size = static_cast<std::int64_t>(frame_size);
  input.size = static_cast<std::int64_t>(piece.last - piece.first + 1) * size;
  std::int64_t missing = -1;  // the first byte of the capture no longer there
  input.read = [&](std::int64_t position, std::uint8_t* buffer, std::size_t length) {
    while (length > 0) {
      const auto k = static_cast<std::size_t>(position / size);
      const auto within = static_cast<std::size_t>(position % size);
      const std::size_t n = std::min(length, frame_size - within);
      const std::int64_t at =
          capture.frames[piece.first + k].start + static_cast<std::int64_t>(within);
      std::error_code error;
      const std::int64_t read = capture.file->ReadWhole(at, buffer, n, error);
      if (read < 0) return error;
      // Shortened since pass 1: no exception may cross the muxer's C frames; told below.
      if (read < static_cast<std::int64_t>(n)) {
        missing = at + read;
        return make_error_code(check::InputError::kShortened);
      }
      progress.Add(n);
      buffer += n;
      length -= n;
      position += static_cast<std::int64_t>(n);
    }
    return std::error_code();
  };
  RewrapMetadata metadata;
  metadata.timecode = ContainerTimecode(capture, piece);
  if (!row.first_recorded.empty()) {
    metadata.creation_time = fmt::format("{}Z", Replaced(row.first_recorded, ' ', 'T'));
  }
  metadata.wide = FirstWide(capture, piece);
  try {
    Rewrap(container, input, metadata, file.handle());
  } catch (const RewrapError& error) {
    // The capture named where it could not be read, the piece for everything else.
    if (error.side() != RewrapError::Side::kReading) {
      throw SplitError(error.what(), file.label().path, error.os_error());
    }
    if (missing >= 0) ThrowShorter(capture.path, missing);
    throw SplitError(error.what(), capture.path, error.os_error());
  }
  file.HashWritten();
  file.Finish();
}

}  // namespace

SplitError::SplitError(const std::string& what, std::string path, std::error_code os_error)
    : FileError(what, std::move(path), os_error, Reason::kHidden) {}

std::string PieceName(std::string_view stem, int number, std::string_view recorded,
                      std::string_view timecode, Container container) {
  std::string name = fmt::format("{}_{:03}", stem, number);
  if (!recorded.empty()) {
    name += fmt::format("_{}", Replaced(Replaced(std::string(recorded), ' ', '_'), ':', '-'));
  } else if (!timecode.empty()) {
    name += fmt::format("_{}", Replaced(Replaced(std::string(timecode), ':', '-'), ';', '-'));
  }
  return fmt::format("{}.{}", name, Extension(container));
}

SplitSummary RunSplit(const SplitOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk) {
  if (options.container != Container::kDv && !CanRewrap()) {
    throw SplitError("программа собрана без libavformat: доступен только --to dv", "--to");
  }
  CheckFolder(options);
  std::vector<Capture> captures = OpenCaptures(options, disk);
  const std::vector<check::InputIdentity> inputs = IdentitiesOf(captures);
  // The outputs known before the pieces are checked and made aside at once: a place they
  // cannot go to is told before any reading. The table is replaced as a report is.
  std::vector<Output> lists;
  if (options.checksums) {
    lists.push_back(
        {os::JoinPath(options.folder, kChecksumsName), "файл контрольных сумм", options.force});
  }
  if (!options.table.empty()) lists.push_back({options.table, "таблица", true});
  CheckOutputs(lists, inputs, disk);
  std::vector<ListFile> list_files;
  list_files.reserve(lists.size());
  if (!options.dry_run) {
    for (const Output& list : lists) list_files.emplace_back(list, disk);
  }

  SplitSummary summary;
  // Raw pieces are written as the scan finds their frames, each capture read once; rewrapped
  // ones once every piece is named (the muxer reads a piece's frames as it goes).
  const std::optional<RawWriting> raw =
      options.container == Container::kDv && !options.dry_run
          ? std::optional<RawWriting>(RawWriting{options.folder, disk, options.checksums})
          : std::nullopt;
  for (Capture& capture : captures) {
    ScanCapture(capture, options, raw, progress);
    capture.first_row = summary.pieces.size();
    for (std::size_t i = 1; i < capture.frames.size(); ++i) {
      const SplitFrame& before = capture.frames[i - 1];
      const std::int64_t gap = capture.frames[i].start - before.end();
      if (gap > before.end() - before.start) {
        summary.skipped.push_back({capture.path, static_cast<std::int64_t>(i - 1), gap});
      }
    }
    int number = 0;
    for (const Piece& piece : capture.pieces) {
      summary.pieces.push_back(RowOf(capture, piece, ++number, options.container));
    }
  }
  std::vector<Output> outputs;
  std::int64_t total = 0;
  for (const PieceRow& row : summary.pieces) {
    outputs.push_back({os::JoinPath(options.folder, row.output), kPieceWhat, options.force});
    total += row.end_byte - row.first_byte;
  }
  outputs.insert(outputs.end(), lists.begin(), lists.end());
  CheckOutputs(outputs, inputs, disk);
  if (options.dry_run) {
    progress.ShowProgress(false);
    return summary;
  }

  if (!raw) {
    WriteProgress written(progress, total);
    for (Capture& capture : captures) {
      for (std::size_t k = 0; k < capture.pieces.size(); ++k) {
        const PieceRow& row = summary.pieces[capture.first_row + k];
        progress.SetCurrentFileText(row.output);
        progress.SetStatusText(
            fmt::format("проход 2 из 2, кусок {} из {}", k + 1, capture.pieces.size()));
        progress.HandlePendingEvents();
        const std::string path = os::JoinPath(options.folder, row.output);
        capture.written.push_back(std::make_unique<AsidePiece>(
            options.folder, disk, options.checksums, PieceLabel::Named(path)));
        WriteRewrapped(capture, capture.pieces[k], row, options.container, *capture.written.back(),
                       written);
      }
    }
  }
  // Every piece complete, named and none refused. The table and SHA256SUMS, which are flushed,
  // first: a failure there leaves no piece; then each piece takes its name.
  std::string sums;
  for (const Capture& capture : captures) {
    for (std::size_t k = 0; k < capture.pieces.size(); ++k) {
      const PieceRow& row = summary.pieces[capture.first_row + k];
      if (options.checksums) sums += ChecksumLine(capture.written[k]->digest(), row.output);
    }
  }
  for (std::size_t i = 0; i < lists.size(); ++i) {
    if (lists[i].path == options.table) {
      const bool json = options.table.ends_with(".json");
      list_files[i].WriteAndCommit(json ? TableJson(summary.pieces) : TableCsv(summary.pieces));
    } else {
      list_files[i].WriteAndCommit(sums);
    }
  }
  for (const Capture& capture : captures) {
    for (std::size_t k = 0; k < capture.pieces.size(); ++k) {
      const PieceRow& row = summary.pieces[capture.first_row + k];
      capture.written[k]->Name(os::JoinPath(options.folder, row.output), options.force);
    }
  }
  progress.ShowProgress(false);
  summary.written = true;
  return summary;
}

}  // namespace split

namespace split {
namespace {

constexpr std::string_view kColumns[] = {
    "capture",  "piece",          "first_frame",   "last_frame",     "first_byte",
    "end_byte", "first_timecode", "last_timecode", "first_recorded", "last_recorded",
    "format",   "cut_by",         "output"};

// The row's fields in the order of kColumns; the names as every export writes one, so that
// each is valid UTF-8 on one line and two names never read the same.
std::vector<nlohmann::json> Fields(const PieceRow& row) {
  return {check::TerminalText(row.capture),
          row.number,
          row.first_frame,
          row.last_frame,
          row.first_byte,
          row.end_byte,
          row.first_timecode,
          row.last_timecode,
          row.first_recorded,
          row.last_recorded,
          row.format,
          row.cut_by,
          check::TerminalText(row.output)};
}

}  // namespace

std::string TableCsv(const std::vector<PieceRow>& pieces) {
  std::string text;
  for (const std::string_view column : kColumns) {
    if (!text.empty()) text += ',';
    text += column;
  }
  text += "\r\n";
  for (const PieceRow& row : pieces) {
    bool first = true;
    for (const nlohmann::json& field : Fields(row)) {
      if (!first) text += ',';
      first = false;
      text += field.is_string() ? check::CsvField(field.get<std::string>()) : field.dump();
    }
    text += "\r\n";
  }
  return text;
}

std::string TableJson(const std::vector<PieceRow>& pieces) {
  nlohmann::json table = nlohmann::json::array();
  for (const PieceRow& row : pieces) {
    nlohmann::json object = nlohmann::json::object();
    const std::vector<nlohmann::json> fields = Fields(row);
    for (std::size_t i = 0; i < fields.size(); ++i) object[std::string(kColumns[i])] = fields[i];
    table.push_back(std::move(object));
  }
  return table.dump(2) + "\n";
}

std::string TableText(const std::vector<PieceRow>& pieces) {
  std::string text;
  for (const PieceRow& row : pieces) {
    text += fmt::format("{}  кадры {}-{}", row.output, row.first_frame, row.last_frame);
    if (!row.first_timecode.empty()) {
      text += fmt::format("  тайм-код {} - {}", row.first_timecode, row.last_timecode);
    }
    if (!row.first_recorded.empty()) {
      text += fmt::format("  запись {} - {}", row.first_recorded, row.last_recorded);
    }
    text += fmt::format("  {}  ({})\n", row.format, row.cut_by);
  }
  return text;
}

}  // namespace split
