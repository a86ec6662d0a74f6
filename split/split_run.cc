// The split's run: each capture opened and scanned (raw pieces written on the way), the rows
// of its pieces made, every output checked, rewrapped pieces written after the scans, and at
// the end the table, SHA256SUMS and each piece put in place.
#include "split/split_run.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <thread>

#include "platform/os/output.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "scan/frame_scan.h"
#include "split/aside_piece.h"
#include "split/inferred.h"
#include "split/outputs.h"
#include "split/piece_writer.h"

using check::Tr;

namespace split {

// The run's parts, each from the header of its job.
using detail::AsidePiece;
using detail::Capture;
using detail::CheckFolder;
using detail::CheckOutputs;
using detail::ChecksumLine;
using detail::FrameSink;
using detail::kChecksumsName;
using detail::kPieceWhat;
using detail::ListFile;
using detail::Output;
using detail::PieceLabel;
using detail::RawWriting;
using detail::Replaced;
using detail::RowOf;
using detail::ThrowShorter;
using detail::TimecodeText;

namespace {

namespace os = check::os;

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

// The piece's first frame's timecode, read or inferred, as a container counts it, a number a
// frame (in 720p the tape's number doubled, as FFmpeg's DV demuxer has it); empty where no frame
// has one.
std::string ContainerTimecode(const Capture& capture, const Piece& piece) {
  const std::optional<FrameTimecode> first = TimecodeOf(capture.frames, piece, piece.first);
  if (!first) return {};
  return TimecodeText({first->container, first->tape.drop_frame, 0}, first->container.frames);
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
    if (!file) throw SplitError(Tr("не удалось открыть запись"), path, error);
    Capture& capture = captures.emplace_back();
    capture.path = path;
    capture.file = std::move(file);
    if (const std::error_code e = os::IdentityOf(capture.file->handle(), capture.identity)) {
      throw SplitError(Tr("не удалось проверить запись"), path, e);
    }
  }
  return captures;
}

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
    throw SplitError(Tr("не удалось прочитать запись"), capture.path, error);
  }
  // Nothing to split is no success: a file of another kind.
  if (capture.frames.empty()) throw SplitError(Tr("в записи нет кадров DV"), capture.path);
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

SplitSummary RunSplit(const SplitOptions& options, check::ProgressDisplay& progress,
                      check::Disk& disk) {
  if (options.container != Container::kDv && !CanRewrap()) {
    throw SplitError(Tr("программа собрана без libavformat: доступен только --to dv"), "--to");
  }
  CheckFolder(options.folder, options.dry_run);
  std::vector<Capture> captures = OpenCaptures(options, disk);
  const std::vector<check::InputIdentity> inputs = IdentitiesOf(captures);
  // The outputs known before the pieces are checked and made aside at once: a place they
  // cannot go to is told before any reading. The table is replaced as a report is.
  std::vector<Output> lists;
  if (options.checksums) {
    lists.push_back(
        {os::JoinPath(options.folder, kChecksumsName), Tr("файл контрольных сумм"), options.force});
  }
  if (!options.table.empty()) lists.push_back({options.table, Tr("таблица"), true});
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
      summary.pieces.push_back(
          RowOf(capture.path, capture.frames, piece, ++number, options.container));
    }
  }
  std::vector<Output> outputs;
  std::int64_t total = 0;
  for (const PieceRow& row : summary.pieces) {
    outputs.push_back({os::JoinPath(options.folder, row.output), Tr(kPieceWhat), options.force});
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
        progress.SetStatusText(fmt::format(fmt::runtime(Tr("проход 2 из 2, кусок {} из {}")), k + 1,
                                           capture.pieces.size()));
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
