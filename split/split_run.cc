// The split's two passes over the captures, the checks of every output before the first byte is
// written, and the table.
#include "split/split_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "check/export/export_csv.h"
#include "check/export/frame_exports.h"
#include "check/frame_scan.h"
#include "check/os/output.h"
#include "check/output/export_file.h"
#include "split/sha256.h"

namespace split {
namespace {

namespace os = check::os;

// Copied a megabyte at a time, as large as a disk likes and small enough for the cache.
constexpr std::size_t kCopySize = std::size_t{1} << 20;
constexpr std::string_view kChecksumsName = "SHA256SUMS";

// The separators of a path's folders: a backslash is one only on Windows; elsewhere it is a
// character a name may hold.
#ifdef _WIN32
constexpr std::string_view kSeparators = "/\\";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::string FileName(const std::string& path) {
  const std::size_t slash = path.find_last_of(kSeparators);
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file name without its last extension; a name that is all extension keeps it.
std::string Stem(const std::string& path) {
  std::string name = FileName(path);
  const std::size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string InFolder(const std::string& folder, std::string_view name) {
  if (folder.empty()) return std::string(name);
  const std::string_view separator =
      kSeparators.find(folder.back()) != std::string_view::npos ? "" : "/";
  return fmt::format("{}{}{}", folder, separator, name);
}

// Reads `length` bytes at `position` whole; a file that ends first is a failed read.
std::error_code ReadWhole(const check::InputFile& file, std::int64_t position, std::uint8_t* buffer,
                          std::size_t length) {
  for (std::size_t done = 0; done < length;) {
    std::error_code error;
    const std::int64_t n =
        file.disk().ReadAt(file.handle(), position + static_cast<std::int64_t>(done), buffer + done,
                           length - done, error);
    if (n < 0) return error;
    if (n == 0) return std::make_error_code(std::errc::io_error);  // shortened meanwhile
    done += static_cast<std::size_t>(n);
  }
  return {};
}

struct Capture {
  std::string path;
  std::unique_ptr<check::InputFile> file;
  os::FileIdentity identity;
  std::vector<SplitFrame> frames;
  std::vector<Piece> pieces;
  std::size_t first_row = 0;  // its first piece's row in the summary
};

// Pass 1 over one capture: what the cut rules need of each frame the scan finds.
class FrameSink : public check::ScanSink {
 public:
  FrameSink(Capture& capture, check::ProgressDisplay& progress)
      : capture_(capture), progress_(progress), sequence_(dv::kSequenceSize) {}

  void Frame(const check::ScannedFrame& scanned) override {
    if (const std::error_code error =
            ReadWhole(*capture_.file, scanned.start, sequence_.data(), sequence_.size())) {
      throw SplitError("не удалось прочитать запись", capture_.path, error);
    }
    SplitFrame& frame = capture_.frames.emplace_back();
    frame.start = scanned.start;
    if (scanned.info.has_timecode) frame.timecode = scanned.info.timecode;
    frame.recorded = scanned.info.recorded;
    frame.format = ReadFrameFormat(sequence_);
    frame.marks = ReadRecordingMarks(sequence_);
    frame.events = detector_.Next(scanned.info);
  }
  void Stepped(std::int64_t next_position) override {
    const std::int64_t size = std::max<std::int64_t>(capture_.file->size(), 1);
    progress_.SetProgress(next_position * 100 / size);
    Waiting();
  }
  void Waiting() override {
    progress_.SetStatusText(fmt::format("проход 1 из 2, кадров: {}", capture_.frames.size()));
    progress_.HandlePendingEvents();
  }

 private:
  Capture& capture_;
  check::ProgressDisplay& progress_;
  std::vector<std::uint8_t> sequence_;  // the frame's first DIF sequence
  check::FrameEventDetector detector_;
};

// A piece under a temporary name beside its own until Commit; removed on every other path.
class PieceFile {
 public:
  PieceFile(const std::string& target, check::Disk& disk, bool hash)
      : target_(target), disk_(disk) {
    if (hash) hash_ = std::make_unique<Sha256>();
    if (const std::error_code error = os::CreateBeside(target, file_, path_)) Fail(error);
  }
  PieceFile(const PieceFile&) = delete;
  PieceFile& operator=(const PieceFile&) = delete;
  ~PieceFile() {
    if (open_) os::CloseWritten(file_);
    if (!committed_) os::RemoveQuietly(path_);
  }

  os::FileHandle handle() const { return file_; }
  const std::string& target() const { return target_; }

  void Write(const std::uint8_t* data, std::size_t size) {
    if (const std::error_code error = os::WriteAll(file_, data, size)) Fail(error);
    if (hash_) hash_->Update(data, size);
    const auto written = static_cast<std::int64_t>(size);
    os::StartWriteback(file_, size_, written);
    size_ += written;
  }

  // Hashes the file as written by another (the muxer, which goes back to fill in sizes).
  void HashWritten() {
    if (!hash_) return;
    std::vector<std::uint8_t> buffer(kCopySize);
    for (std::int64_t position = 0;;) {
      std::error_code error;
      const std::int64_t n = os::ReadAt(file_, position, buffer.data(), buffer.size(), error);
      if (n < 0) Fail(error);
      if (n == 0) return;
      hash_->Update(buffer.data(), static_cast<std::size_t>(n));
      position += n;
    }
  }

  // Puts the finished file under its name, over an existing one only when `replace`; returns
  // its SHA-256 when hashed.
  std::string Commit(bool replace) {
    open_ = false;
    if (const std::error_code error = disk_.CommitAside(file_, path_, target_, replace)) {
      Fail(error);
    }
    committed_ = true;
    return hash_ ? hash_->HexDigest() : std::string();
  }

  [[noreturn]] void Fail(std::error_code error) {
    throw SplitError("не удалось записать кусок", target_, error);
  }

 private:
  const std::string target_;
  check::Disk& disk_;
  std::unique_ptr<Sha256> hash_;
  os::FileHandle file_{};
  std::string path_;
  std::int64_t size_ = 0;
  bool open_ = true;
  bool committed_ = false;
};

std::string TimecodeText(const dv::RecordedTimecode& timecode) {
  if (!timecode.valid) return {};
  const dv::Timecode& t = timecode.value;
  return fmt::format("{:02}:{:02}:{:02}:{:02}", t.hours, t.minutes, t.seconds, t.frames);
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
  row.end_byte = capture.frames[piece.last].start + static_cast<std::int64_t>(dv::kFrameSize);
  FrameFormat format = piece.format;
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    const SplitFrame& frame = capture.frames[i];
    if (const std::string tc = TimecodeText(frame.timecode); !tc.empty()) {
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
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    if (capture.frames[i].format.wide) return capture.frames[i].format.wide;
  }
  return piece.format.wide;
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
  error = os::CreateBeside(InFolder(options.folder, ".quorvel-split"), probe, probe_path);
  if (error) throw SplitError("в папку нельзя записать", options.folder, error);
  os::CloseWritten(probe);
  os::RemoveQuietly(probe_path);
}

// Whether `path` names an existing file; `what` names it in messages. Never one of the captures,
// by whatever name or link.
bool CheckWritable(const std::string& path, std::string_view what,
                   const std::vector<Capture>& captures) {
  os::FileIdentity identity;
  bool exists = false;
  if (const std::error_code error = os::IdentityOf(path, identity, exists)) {
    throw SplitError(fmt::format("не удалось проверить {}", what), path, error);
  }
  if (!exists) return false;
  for (const Capture& capture : captures) {
    if (capture.identity == identity) {
      throw SplitError(
          fmt::format("{} - это запись {}; записи не перезаписываются", what, capture.path), path);
    }
  }
  return true;
}

// Every output is free - or to be replaced, with --force - and no two pieces share a name.
void CheckOutputs(const SplitOptions& options, const std::vector<Capture>& captures,
                  const std::vector<PieceRow>& rows) {
  std::set<std::string> names;
  const auto check = [&](const std::string& name, std::string_view what) {
    const std::string path = InFolder(options.folder, name);
    if (!names.insert(name).second) {
      throw SplitError(fmt::format("{}: это имя получили два куска; запишите записи с одинаковыми "
                                   "именами в разные папки",
                                   what),
                       path);
    }
    if (CheckWritable(path, what, captures) && !options.force) {
      throw SplitError(fmt::format("{} уже есть; заменить: --force", what), path);
    }
  };
  for (const PieceRow& row : rows) check(row.output, "кусок");
  if (options.checksums) check(std::string(kChecksumsName), "файл контрольных сумм");
}

void ScanCapture(Capture& capture, const SplitOptions& options, check::ProgressDisplay& progress) {
  progress.SetCurrentFileText(FileName(capture.path));
  progress.ShowProgress(true);
  FrameSink sink(capture, progress);
  check::ScanOptions scan;
  scan.read_info = true;
  if (const std::error_code error = check::ScanFrames(*capture.file, sink, scan)) {
    throw SplitError("не удалось прочитать запись", capture.path, error);
  }
  // Nothing to split is no success: a file of another kind, or of a DV format not yet read.
  if (capture.frames.empty()) {
    throw SplitError("в записи нет кадров DV (625 строк/50 Гц)", capture.path);
  }
  CutRules rules = options.rules;
  // A player follows no change of format inside one container file.
  if (options.container != Container::kDv) rules.Add(CutRule::kFormatChange);
  capture.pieces = PlanPieces(capture.frames, rules);
}

// The piece's frames copied into `file`, runs of adjoining frames a megabyte at a time.
void CopyRaw(const Capture& capture, const Piece& piece, PieceFile& file,
             std::vector<std::uint8_t>& buffer) {
  std::size_t i = piece.first;
  while (i <= piece.last) {
    std::size_t end = i + 1;  // the run [i, end) lies back to back in the capture
    while (end <= piece.last &&
           capture.frames[end].start ==
               capture.frames[end - 1].start + static_cast<std::int64_t>(dv::kFrameSize)) {
      ++end;
    }
    std::int64_t position = capture.frames[i].start;
    const std::int64_t stop =
        capture.frames[end - 1].start + static_cast<std::int64_t>(dv::kFrameSize);
    while (position < stop) {
      const auto length =
          static_cast<std::size_t>(std::min<std::int64_t>(stop - position, buffer.size()));
      if (const std::error_code error = ReadWhole(*capture.file, position, buffer.data(), length)) {
        throw SplitError("не удалось прочитать запись", capture.path, error);
      }
      file.Write(buffer.data(), length);
      position += static_cast<std::int64_t>(length);
    }
    i = end;
  }
}

void WriteRewrapped(const Capture& capture, const Piece& piece, const PieceRow& row,
                    Container container, PieceFile& file) {
  RewrapInput input;
  const std::size_t frames = piece.last - piece.first + 1;
  input.size = static_cast<std::int64_t>(frames * dv::kFrameSize);
  input.read = [&](std::int64_t position, std::uint8_t* buffer, std::size_t length) {
    while (length > 0) {
      const auto k = static_cast<std::size_t>(position / static_cast<std::int64_t>(dv::kFrameSize));
      const auto within =
          static_cast<std::size_t>(position % static_cast<std::int64_t>(dv::kFrameSize));
      const std::size_t n = std::min(length, dv::kFrameSize - within);
      const std::int64_t at =
          capture.frames[piece.first + k].start + static_cast<std::int64_t>(within);
      if (const std::error_code error = ReadWhole(*capture.file, at, buffer, n)) return error;
      buffer += n;
      length -= n;
      position += static_cast<std::int64_t>(n);
    }
    return std::error_code();
  };
  RewrapMetadata metadata;
  metadata.timecode = row.first_timecode;
  if (!row.first_recorded.empty()) {
    metadata.creation_time = fmt::format("{}Z", Replaced(row.first_recorded, ' ', 'T'));
  }
  metadata.wide = FirstWide(capture, piece);
  try {
    Rewrap(container, input, metadata, file.handle());
  } catch (const RewrapError& error) {
    // The capture named where it could not be read, the piece for everything else.
    const bool reading = error.side() == RewrapError::Side::kReading;
    throw SplitError(error.what(), reading ? capture.path : file.target(), error.os_error());
  }
  file.HashWritten();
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
    name += fmt::format("_{}", Replaced(std::string(timecode), ':', '-'));
  }
  return fmt::format("{}.{}", name, Extension(container));
}

SplitSummary RunSplit(const SplitOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk) {
  if (options.container != Container::kDv && !CanRewrap()) {
    throw SplitError("программа собрана без libavformat: доступен только --to dv", "--to");
  }
  CheckFolder(options);
  // The table is made aside at once: a place it cannot go to is told before any reading.
  std::unique_ptr<check::ExportFile> table;
  std::vector<Capture> captures = OpenCaptures(options, disk);
  if (!options.table.empty() && !options.dry_run) {
    CheckWritable(options.table, "таблица", captures);
    table = std::make_unique<check::ExportFile>(options.table);
  }

  SplitSummary summary;
  for (Capture& capture : captures) {
    ScanCapture(capture, options, progress);
    capture.first_row = summary.pieces.size();
    for (std::size_t i = 1; i < capture.frames.size(); ++i) {
      const std::int64_t gap = capture.frames[i].start - capture.frames[i - 1].start -
                               static_cast<std::int64_t>(dv::kFrameSize);
      if (gap > static_cast<std::int64_t>(dv::kFrameSize)) {
        summary.skipped.push_back({capture.path, static_cast<std::int64_t>(i - 1), gap});
      }
    }
    int number = 0;
    for (const Piece& piece : capture.pieces) {
      summary.pieces.push_back(RowOf(capture, piece, ++number, options.container));
    }
  }
  CheckOutputs(options, captures, summary.pieces);
  if (options.dry_run) {
    progress.ShowProgress(false);
    return summary;
  }

  std::string sums;
  std::vector<std::uint8_t> buffer(kCopySize);
  for (const Capture& capture : captures) {
    for (std::size_t k = 0; k < capture.pieces.size(); ++k) {
      const Piece& piece = capture.pieces[k];
      const PieceRow& row = summary.pieces[capture.first_row + k];
      progress.SetCurrentFileText(row.output);
      progress.SetStatusText(
          fmt::format("проход 2 из 2, кусок {} из {}", k + 1, capture.pieces.size()));
      progress.HandlePendingEvents();
      PieceFile file(InFolder(options.folder, row.output), disk, options.checksums);
      if (options.container == Container::kDv) {
        CopyRaw(capture, piece, file, buffer);
      } else {
        WriteRewrapped(capture, piece, row, options.container, file);
      }
      const std::string digest = file.Commit(options.force);
      if (options.checksums) sums += ChecksumLine(digest, row.output);
    }
  }
  if (options.checksums) {
    const std::string path = InFolder(options.folder, kChecksumsName);
    try {
      check::ExportFile file(path);
      file.Write(sums);
      file.Commit();
    } catch (const check::ExportWriteError& error) {
      throw SplitError("не удалось записать файл контрольных сумм", path, error.os_error());
    }
  }
  if (table) {
    try {
      const bool json = options.table.ends_with(".json");
      table->Write(json ? TableJson(summary.pieces) : TableCsv(summary.pieces));
      table->Commit();
    } catch (const check::ExportWriteError& error) {
      throw SplitError("не удалось записать таблицу", options.table, error.os_error());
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

// The row's fields in the order of kColumns.
std::vector<nlohmann::json> Fields(const PieceRow& row) {
  return {row.capture,        row.number,        row.first_frame,    row.last_frame,
          row.first_byte,     row.end_byte,      row.first_timecode, row.last_timecode,
          row.first_recorded, row.last_recorded, row.format,         row.cut_by,
          row.output};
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
  // Names that are not UTF-8 are written with the replacement character, not refused.
  return table.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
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
