// Fuzz target for a whole check: arbitrary file contents written to a temporary file and
// checked with every option on. The report must be the one an in-memory reading of the same
// bytes gives (so the file reading loses, repeats or invents no byte at any window or buffer
// boundary), the totals must agree with it, and the run must end after at most one window
// per frame length of the file.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "check/check_run.h"
#include "check/report_lines.h"
#include "check/report_log.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/stream_builder.h"

namespace {

using dv::kFrameSize;

// Past the input reader's chunk and buffer sizes, so that windows straddle their boundaries.
constexpr std::size_t kMaxStream = std::size_t{7} << 19;

// Shows nothing; counts the windows and keeps the last progress, for the loop's bounds.
class QuietDisplay : public check::ProgressDisplay {
 public:
  void SetCurrentFileText(std::string_view) override {}
  void SetStatusText(std::string_view) override {}
  void ShowProgress(bool) override {}
  void SetProgress(std::int64_t percent) override {
    FUZZ_REQUIRE(percent >= last_percent);
    last_percent = percent;
  }
  void HandlePendingEvents() override { ++windows; }
  void ShowError(std::string_view, std::string_view, std::error_code) override { ++errors; }
  void NoteNotAFile(std::string_view) override { ++errors; }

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

// The report of one file as reading `bytes` whole in memory gives it: frames taken greedily,
// each the first frame start at or after the end of the one before.
struct Expected {
  std::string log;
  check::BatchTotals totals;
};

Expected ReadInMemory(dv::Bytes bytes, const std::string& path) {
  Expected e;
  const std::string report_path = check::PathForReport(path);
  const auto line = [&](const std::string& text) { e.log.append(text).append("\r\n"); };
  std::int64_t frame_number = -1;
  for (std::size_t at = 0;;) {
    const std::size_t found = dv::FindFrameStart(bytes.subspan(at), dv::kNoFrame - 1);
    if (found == dv::kNoFrame) break;
    const dv::Bytes frame = bytes.subspan(at + found, kFrameSize);
    at += found + kFrameSize;
    ++frame_number;
    dv::VideoErrorCount count;
    if (dv::CountVideoErrors(frame, count)) {
      if (e.totals.FramesWithErrors++ == 0) line(check::FileHeaderLine(report_path));
      dv::TimecodeText timecode;
      const bool has = dv::ReadDVTimecode(frame, timecode);
      line(check::FrameErrorLine({frame_number, has ? std::optional(timecode.view()) : std::nullopt,
                                  count.damaged_blocks, count.video_blocks},
                                 true));
      for (int sta = 1; sta < 16; ++sta) {
        if (count.sta[sta] != 0) line(check::StaCountLine(sta, count.sta[sta]));
      }
    }
    e.totals.BlocksTotal += count.video_blocks;
    e.totals.BlocksWithErrors += count.damaged_blocks;
  }
  e.totals.FramesTotal = frame_number + 1;
  e.totals.FilesWithErrors = e.totals.FramesWithErrors > 0 ? 1 : 0;
  if (e.totals.FilesWithErrors == 0) line(check::CleanFileLine(report_path));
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
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(stream.data()),
              static_cast<std::streamsize>(stream.size()));
    FUZZ_REQUIRE(out.good());
  }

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
  FUZZ_REQUIRE(t.FramesTotal * static_cast<std::int64_t>(kFrameSize) <=
               static_cast<std::int64_t>(stream.size()));
  FUZZ_REQUIRE(display.errors == 0);
  FUZZ_REQUIRE(run.Problems().not_files + run.Problems().unopened + run.Problems().unreadable == 0);
  // Each window moves on by at least a frame's length.
  FUZZ_REQUIRE(display.windows <=
               static_cast<std::int64_t>((stream.size() + kFrameSize - 1) / kFrameSize));
  FUZZ_REQUIRE(stream.empty() || display.last_percent >= 100);

  const Expected expected = ReadInMemory(stream, input);
  FUZZ_REQUIRE(t.FramesTotal == expected.totals.FramesTotal);
  FUZZ_REQUIRE(t.FramesWithErrors == expected.totals.FramesWithErrors);
  FUZZ_REQUIRE(t.BlocksWithErrors == expected.totals.BlocksWithErrors);
  FUZZ_REQUIRE(t.FilesWithErrors == expected.totals.FilesWithErrors);
  FUZZ_REQUIRE(log == expected.log);
  return 0;
}
