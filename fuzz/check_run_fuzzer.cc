// Fuzz target for a whole check: arbitrary file contents written to a temporary file and
// checked with every option on. The report must be the one an in-memory reading of the same
// bytes gives (so the file reading loses, repeats or invents no byte at any window or buffer
// boundary), the totals must agree with it, and the run must end after at most one window
// per frame length of the file. The same file scanned by several threads over segments of
// a size the input picks must take exactly the steps of the scan front to back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "check/check_run.h"
#include "check/report/report_lines.h"
#include "check/report/report_log.h"
#include "dv/damaged_frame.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/stream_builder.h"
#include "scan/frame_scan.h"

namespace {

using dv::kFrameSize;

// Past the input reader's chunk and buffer sizes, so that windows straddle their boundaries.
constexpr std::size_t kMaxStream = std::size_t{7} << 19;

// Shows nothing; counts the windows and keeps the last progress, for the loop's bounds.
class QuietDisplay : public check::CheckDisplay {
 public:
  void SetCurrentFileText(std::string_view) override {}
  void SetStatusText(std::string_view) override {}
  void ShowProgress(bool) override {}
  void SetProgress(std::int64_t percent) override {
    FUZZ_REQUIRE(percent >= last_percent);
    last_percent = percent;
  }
  void HandlePendingEvents() override { ++windows; }
  void FileBegins(std::string_view) override {}
  void FrameReached(std::int64_t) override {}
  void PathEnds() override {}
  void ShowError(check::InputFault, std::string_view, std::error_code) override { ++errors; }
  void NoteNotAFile(std::string_view, check::FileKind, std::error_code) override { ++errors; }

  std::int64_t windows = 0;
  std::int64_t last_percent = 0;
  int errors = 0;
};

class StillClock : public check::Clock {
 public:
  std::tm LocalNow() const override {
    std::tm t{};
    t.tm_year = 126, t.tm_mon = 0, t.tm_mday = 2, t.tm_hour = 3, t.tm_min = 4, t.tm_sec = 5;
    return t;
  }
};

std::string& WorkDir() {
  static std::string dir;
  return dir;
}

// A frame laid out at `pos` in `bytes` (dv/damaged_frame.h), as the window loop looks for one:
// at the near offsets (16 KiB) where a frame's first two blocks could start, and at `pos` itself
// right after a frame (`ended`), ending at `limit` (the next whole frame, or the window's last
// offset, after which a whole frame up to a frame's length on ends it). Returns its bytes.
dv::Bytes LaidOutInMemory(dv::Bytes bytes, std::size_t pos, std::size_t limit, bool limit_is_frame,
                          bool ended, dv::LaidOutChannel& channel) {
  constexpr std::size_t kNear = 16 << 10;
  constexpr std::size_t kMinLaidOut = dv::kSequences525 * dv::kBlocksPerSequence / 2 * 80;
  const dv::Bytes rest = bytes.subspan(pos);
  if (limit < kMinLaidOut || rest.size() < kMinLaidOut) return {};
  const std::size_t last = std::min(limit, kNear) - 1;
  const dv::Bytes near = rest.first(std::min(rest.size(), last + 1 + kFrameSize));
  // The candidates in turn: the first offset at or after `from` whose first two blocks could
  // start a frame.
  const auto candidate_from = [&](std::size_t from) {
    for (std::size_t offset = from; offset <= last && offset < near.size(); ++offset) {
      if (dv::FindFrameCandidate(near.subspan(offset), 0) == 0) return offset;
    }
    return dv::kNoFrame;
  };
  for (std::size_t offset = ended ? 0 : candidate_from(0); offset != dv::kNoFrame;
       offset = candidate_from(offset + 1)) {
    const std::size_t end = std::min({near.size(), offset + kFrameSize, limit});
    if (end < offset + kMinLaidOut ||
        !dv::FindLaidOutChannel(near.subspan(offset, end - offset), channel)) {
      continue;
    }
    const std::size_t channel_size = channel.sequences * dv::kSequenceSize;
    std::size_t frame_end = std::min(offset + channel_size, limit);
    if (!limit_is_frame && offset + channel_size > limit) {
      frame_end = offset + channel_size;
      for (std::size_t at = limit + 1; at < offset + channel_size; ++at) {
        if (dv::IsFrameStart(rest.subspan(std::min(at, rest.size())))) {
          frame_end = at;
          break;
        }
      }
    }
    frame_end = std::min(frame_end, rest.size());
    return rest.subspan(offset, frame_end - offset);
  }
  return {};
}

// The report of one file as reading `bytes` whole in memory gives it: windows two frames long
// from the file's start, each the frame start its offsets up to a frame's length hold, and
// before it (or in its place) a frame laid out there; the next window where the whole frame
// ends, or a frame's length on. Frames of other formats are not modelled here (the scan's tests
// check where they are found): `unchecked`, the run's own line for them, stands where the run
// wrote one, in place of the clean file line.
struct Expected {
  std::string log;
  check::BatchTotals totals;
};

Expected ReadInMemory(dv::Bytes bytes, const std::string& path, const std::string& unchecked) {
  Expected e;
  const std::string report_path = check::PathForReport(path);
  const auto line = [&](const std::string& text) { e.log.append(text).append("\r\n"); };
  std::int64_t frame_number = -1;
  static std::vector<std::uint8_t> rebuilt(kFrameSize);
  const auto report = [&](dv::Bytes frame, std::uint32_t lost) {
    ++frame_number;
    dv::VideoErrorCount count;
    dv::CountVideoErrors(frame, count);
    dv::TakeLostBlocks(count, lost);
    if (count.damaged_blocks > 0) {
      if (e.totals.FramesWithErrors++ == 0) line(check::FileHeaderLine(report_path));
      dv::TimecodeText timecode;
      const bool has = dv::ReadDVTimecode(frame, timecode);
      line(check::FrameErrorLine({frame_number, has ? std::optional(timecode.view()) : std::nullopt,
                                  count.damaged_blocks, count.video_blocks},
                                 true));
      for (int sta = 1; sta < dv::kStaValues; ++sta) {
        if (count.sta[sta] != 0) line(check::StaCountLine(sta, count.sta[sta]));
      }
      if (count.lost_blocks > 0) line(check::LostBlocksLine(count.lost_blocks));
    }
    e.totals.BlocksTotal += count.video_blocks;
    e.totals.BlocksWithErrors += count.damaged_blocks;
  };
  bool ended = true;
  for (std::size_t pos = 0; pos < bytes.size();) {
    const dv::Bytes window = bytes.subspan(pos, std::min(bytes.size() - pos, 2 * kFrameSize));
    const std::size_t at = dv::FindFrameStart(window, kFrameSize);
    const bool found = at != dv::kNoFrame;
    const std::size_t next = pos + (found ? at + kFrameSize : kFrameSize);
    bool laid_out_ends = false;
    if (at != 0) {
      dv::LaidOutChannel channel;
      const dv::Bytes frame =
          LaidOutInMemory(bytes, pos, found ? at : kFrameSize, found, ended, channel);
      if (!frame.empty() && channel.system == dv::DvSystem::k625_50) {
        dv::LaidOutChannel final_channel;
        dv::ReadLaidOutChannel(frame, channel.system, final_channel);
        const std::uint32_t lost = dv::RebuildChannel(frame, final_channel, rebuilt);
        report(rebuilt, lost);
        laid_out_ends = frame.data() + frame.size() == bytes.data() + next;
      }
    }
    if (found) report(window.subspan(at, kFrameSize), 0);
    ended = found || laid_out_ends;
    pos = next;
  }
  e.totals.FramesTotal = frame_number + 1;
  e.totals.FilesWithErrors = e.totals.FramesWithErrors > 0 ? 1 : 0;
  if (!unchecked.empty()) {
    line(unchecked);
  } else if (e.totals.FramesTotal == 0) {
    line(check::NoFramesFileLine(report_path));
  } else if (e.totals.FilesWithErrors == 0) {
    line(check::CleanFileLine(report_path));
  }
  line(check::DurationLine(report_path, e.totals.FramesTotal));
  const std::string point = check::ReportDecimalPoint();
  line("");
  line(check::SummaryHeading());
  line(check::FilesSummaryLine({1, e.totals.FilesWithErrors}, point));
  if (e.totals.FramesTotal > 0) {
    line(check::FramesSummaryLine({e.totals.FramesTotal, e.totals.FramesWithErrors}, point));
  }
  if (e.totals.BlocksTotal > 0) {
    line(check::BlocksSummaryLine({e.totals.BlocksTotal, e.totals.BlocksWithErrors}, point));
  }
  return e;
}

// Every frame and step a scan hands on, in order.
class StepLog : public check::ScanSink {
 public:
  void Frame(const check::ScannedFrame& frame) override {
    events.push_back({frame.start,
                      frame.count.damaged_blocks,
                      frame.count.video_blocks,
                      frame.has_timecode ? std::string(frame.timecode.view()) : "-",
                      {}});
    for (const std::uint32_t n : frame.count.sta) events.back().sta.push_back(n);
  }
  void AnyFormat(const check::ScannedFrame& frame, const dv::FormatFrameInfo* info) override {
    // Frames of every format lie in the file one after another, none over another.
    FUZZ_REQUIRE(frame.start >= any_end && frame.format != nullptr);
    any_end = frame.end();
    events.push_back({frame.start,
                      frame.count.damaged_blocks,
                      frame.count.video_blocks,
                      std::string("any ").append(frame.format->name),
                      {}});
    if (info != nullptr) infos.push_back(*info);
  }
  void Stepped(std::int64_t next) override { events.push_back({next, 0, 0, "step", {}}); }
  void Waiting() override {}

  struct Event {
    std::int64_t at;
    std::uint32_t damaged, video;
    std::string timecode;
    std::vector<std::uint32_t> sta;
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> events;
  std::vector<dv::FormatFrameInfo> infos;
  std::int64_t any_end = 0;
};

StepLog Scan(const std::string& path, const check::ScanOptions& options) {
  std::error_code error;
  const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
  FUZZ_REQUIRE(file != nullptr);
  StepLog log;
  FUZZ_REQUIRE(!check::ScanFrames(*file, log, options));
  FUZZ_REQUIRE(log.any_end <= file->size());
  return log;
}

// Overwrites the file in place and cuts it to the stream's size: the pages of the last input are
// reused, where truncating first would free them all and map them again for every input.
void WriteInput(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  FUZZ_REQUIRE(fd >= 0);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n =
        ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    FUZZ_REQUIRE(n > 0);
    done += static_cast<std::size_t>(n);
  }
  FUZZ_REQUIRE(::ftruncate(fd, static_cast<off_t>(bytes.size())) == 0);
  FUZZ_REQUIRE(::close(fd) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::setlocale(LC_ALL, "C");
  fuzz::LoadSamples(QUORVEL_TEST_DATA);
  // Memory-backed when the machine has it: the check's own I/O is what is fuzzed, not the disk.
  const char* shm = "/dev/shm";
  std::string pattern =
      (std::filesystem::is_directory(shm) ? std::filesystem::path(shm)
                                          : std::filesystem::temp_directory_path()) /
      "quorvel-fuzz-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) std::abort();
  WorkDir() = pattern;
  std::atexit([] {
    std::error_code ignored;
    std::filesystem::remove_all(WorkDir(), ignored);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::Stream stream;
  fuzz::BuildStream({data, size}, kMaxStream, stream);
  const std::string input = WorkDir() + "/input.dv";
  WriteInput(input, stream);

  const check::FixedOptions options({.include_clean = true, .detailed = true, .duration = true});
  QuietDisplay display;
  const StillClock clock;
  check::CheckRun run(WorkDir(), options, display, clock);
  run.Run({input});

  std::string log;
  {
    std::ifstream in(run.LogFileName(), std::ios::binary);
    log.assign(std::istreambuf_iterator<char>(in), {});
  }
  ::unlink(run.LogFileName().c_str());

  const check::BatchTotals& t = run.Totals();
  FUZZ_REQUIRE(t.BlocksTotal == 1620 * t.FramesTotal);
  FUZZ_REQUIRE(t.FramesWithErrors <= t.FramesTotal && t.BlocksWithErrors <= t.BlocksTotal);
  // Frames never overlap, and one laid out holds at least half of its blocks.
  FUZZ_REQUIRE(t.FramesTotal * static_cast<std::int64_t>(kFrameSize / 2) <=
               static_cast<std::int64_t>(stream.size()));
  FUZZ_REQUIRE(display.errors == 0);
  FUZZ_REQUIRE(run.Problems().not_files + run.Problems().unopened + run.Problems().unreadable == 0);
  // A file without frames of any format is told as one.
  FUZZ_REQUIRE((run.Problems().no_frames != 0) ==
               (t.FramesTotal == 0 && run.Problems().unchecked == 0));
  // Each window moves on by at least a frame's length.
  FUZZ_REQUIRE(display.windows <=
               static_cast<std::int64_t>((stream.size() + kFrameSize - 1) / kFrameSize));
  FUZZ_REQUIRE(stream.empty() || display.last_percent >= 100);

  // The run's line for frames of other formats: the file's own line that is neither the clean
  // file line nor the duration line.
  std::string unchecked;
  {
    const std::string report_path = check::PathForReport(input);
    const std::string own = check::FileHeaderLine(report_path) + " - ";
    const std::string clean = check::CleanFileLine(report_path);
    const std::string no_frames = check::NoFramesFileLine(report_path);
    for (std::size_t at = 0; at < log.size();) {
      const std::size_t end = log.find("\r\n", at);
      if (end == std::string::npos) break;
      const std::string text = log.substr(at, end - at);
      if (text.rfind(own, 0) == 0 && text != clean && text != no_frames) unchecked = text;
      at = end + 2;
    }
  }
  FUZZ_REQUIRE(unchecked.empty() == (run.Problems().unchecked == 0));
  const Expected expected = ReadInMemory(stream, input, unchecked);
  FUZZ_REQUIRE(t.FramesTotal == expected.totals.FramesTotal);
  FUZZ_REQUIRE(t.FramesWithErrors == expected.totals.FramesWithErrors);
  FUZZ_REQUIRE(t.BlocksWithErrors == expected.totals.BlocksWithErrors);
  FUZZ_REQUIRE(t.FilesWithErrors == expected.totals.FilesWithErrors);
  FUZZ_REQUIRE(log == expected.log);

  // Segments from a block up to past a reader's buffer, picked by the input.
  static constexpr std::int64_t kSegmentSizes[] = {80, 99999, 144000, 144001, 300001, 1 << 20};
  const std::int64_t segment_size =
      kSegmentSizes[size == 0 ? 0 : data[size - 1] % std::size(kSegmentSizes)];
  check::ScanOptions scan;
  scan.segment_size = segment_size;
  scan.threads = 1;
  // The frames of every format too, with their details, as the exports ask.
  scan.all_formats = scan.read_info = size > 2 && (data[size - 3] & 1) != 0;
  const StepLog alone = Scan(input, scan);
  scan.threads = 2;
  // Some segments taken by the other threads, the rest left to the calling one.
  const std::uint8_t pattern = size > 1 ? data[size - 2] : 0xFF;
  scan.in_memory = [pattern, segment_size](std::int64_t start, std::int64_t) {
    return (pattern >> (start / segment_size % 8) & 1) != 0;
  };
  const StepLog threaded = Scan(input, scan);
  FUZZ_REQUIRE(threaded.events == alone.events && threaded.infos == alone.infos);
  return 0;
}
