// Handing a run's frames to the export writers, in file order, with their events.
#include "check/export/frame_exports.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <array>
#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "check/report/report_lines.h"
#include "platform/os/locale.h"
#include "scan/frame_scan.h"

namespace check {
namespace {

// Large enough that the write calls cost nothing beside the scan, small enough not to count.
constexpr std::size_t kDrainSize = std::size_t{64} << 10;

}  // namespace

// Threads started by FileEnd and RunEnd hold references into outputs_, so the vector must not grow
// while one runs: add each export before the run begins.
void FrameExports::Add(std::unique_ptr<ExportWriter> writer, std::unique_ptr<ExportFile> file) {
  Output& output = outputs_.emplace_back();
  output.writer = std::move(writer);
  output.file = std::move(file);
}

std::vector<const ExportFile*> FrameExports::Files() const {
  std::vector<const ExportFile*> files;
  for (const Output& output : outputs_) files.push_back(output.file.get());
  return files;
}

std::vector<os::FileIdentity> FrameExports::OutputFiles() const {
  std::vector<os::FileIdentity> files;
  for (const Output& output : outputs_) {
    if (output.failed) continue;
    const std::vector<os::FileIdentity> identities = output.file->Identities();
    files.insert(files.end(), identities.begin(), identities.end());
  }
  return files;
}

void FrameExports::LogNamed(const std::string& open_as, const std::string& path) {
  RefuseLog(Files(), open_as, path);
}

// Destroying a joinable std::thread ends the program, hence the joins. Failures the threads left
// behind are dropped here.
FrameExports::~FrameExports() {
  for (Output& output : outputs_) {
    if (output.ending.joinable()) output.ending.join();
  }
}

void FrameExports::Failed(Output& output, const ExportWriteError& error) {
  output.failed = true;
  output.writer->text() = {};
  failures_.push_back(error);
  // Failed outputs are skipped by the callers, so each adds one failure at most. With three
  // exports, the second failure gives 2 against 3 and the run goes on.
  const bool all = failures_.size() == outputs_.size();
  if (all && end_with_the_last_) throw error;
}

void FrameExports::Drain(Output& output, bool all) {
  DrainAside(output, all);
  // Taken out at once, so that a later Join() does not end the output twice. This holds only while
  // the output's own thread is not running.
  if (output.ending_failure) Failed(output, *std::exchange(output.ending_failure, std::nullopt));
}

void FrameExports::DrainAside(Output& output, bool all) {
  std::string& text = output.writer->text();
  // 65,535 bytes wait for more, 65,536 are written; `all` sends even a shorter rest.
  if (!all && text.size() < kDrainSize) return;
  try {
    output.file->Write(text);
  } catch (const ExportWriteError& error) {
    output.ending_failure = error;
  }
  text.clear();
}

template <typename Work>
std::thread FrameExports::Aside(Output& output, Work work) {
  // `work` is copied because the thread outlives this call; `output` is a reference and must keep
  // its place until the join. An exception leaving a thread's function would end the program, so
  // it is kept for Join().
  const auto run = [&output, work] {
    try {
      work();
    } catch (...) {
      output.ending_thrown = std::current_exception();
    }
  };
  try {
    return std::thread(run);
  } catch (const std::system_error&) {
    // The work is done before returning, and the empty thread handed back is not joinable, so the
    // callers test joinable() before they join.
    run();
    return {};
  }
}

void FrameExports::Join() {
  for (Output& output : outputs_) {
    if (output.ending.joinable()) output.ending.join();
  }
  // The threads write these fields without a lock, so they are read only after all are joined. The
  // first exception in the outputs' order is thrown; write failures beside it are dropped, so that
  // a later Join() does not act on them.
  for (Output& output : outputs_) {
    if (const std::exception_ptr thrown = std::exchange(output.ending_thrown, nullptr)) {
      for (Output& other : outputs_) other.ending_failure.reset();
      std::rethrow_exception(thrown);
    }
  }
  for (Output& output : outputs_) {
    if (output.ending_failure) Failed(output, *std::exchange(output.ending_failure, std::nullopt));
  }
}

void FrameExports::FileBegin(const std::string& path, std::int64_t size) {
  // The previous file's end may still be adding to the writers' text.
  Join();
  // A new file's first timecode must not be measured against the last file's.
  detector_ = {};
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->FileBegin(path, size);
    Drain(output, false);
  }
}

void FrameExports::Frame(std::int64_t number, const ScannedFrame& frame,
                         const dv::FormatFrameInfo& info) {
  // Next() is called once a frame, however many outputs there are, as it counts frames. `exported`
  // refers to `info`, so a writer must not keep it past this call.
  ExportFrame exported = ExportFrameOf(number, frame.start, info, detector_.Next(info));
  exported.size = frame.end() - frame.start;
  exported.laid_out = frame.laid_out;
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->Frame(exported);
    Drain(output, false);
  }
}

void FrameExports::FileOpened(const InputFile& file) {
  for (Output& output : outputs_) {
    if (!output.failed) output.writer->FileOpened(file);
  }
}

void FrameExports::FileEnd(const FileOutcome& outcome) {
  Join();
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->LastFrameSeen();
    // `outcome` is copied, as the thread may run on after this call. Assigning to a joinable
    // `ending` would end the program; the Join() above has freed it.
    output.ending = Aside(output, [&output, outcome] {
      output.writer->FileEnd(outcome);
      DrainAside(output, false);
    });
  }
}

void FrameExports::PathNotRead(const std::string& path, PathStatus status,
                               std::string_view reason) {
  Join();
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->PathNotRead(path, status, reason);
    Drain(output, false);
  }
}

void FrameExports::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  // Each output's thread waits for its own end of file only.
  std::vector<std::thread> endings;
  endings.reserve(outputs_.size());  // no thread is left unjoined for want of room
  {
    // Joined on every way out: the threads read `totals`.
    struct JoinAll {
      std::vector<std::thread>& threads;
      ~JoinAll() {
        for (std::thread& thread : threads) {
          if (thread.joinable()) thread.join();
        }
      }
    } join_all{endings};
    for (Output& output : outputs_) {
      if (output.failed) continue;
      endings.push_back(Aside(output, [&output, &totals, path_count] {
        if (output.ending.joinable()) output.ending.join();
        // An output whose last file end failed gets no closing text and no Commit, so an
        // incomplete export is not renamed into place.
        if (output.ending_thrown || output.ending_failure) return;
        output.writer->RunEnd(totals, path_count);
        DrainAside(output, true);
        if (output.ending_failure) return;
        try {
          output.file->Commit();
        } catch (const ExportWriteError& error) {
          output.ending_failure = error;
        }
      }));
    }
  }
  Join();
}

std::string_view PathStatusWord(PathStatus status) {
  // In the order of PathStatus.
  static constexpr std::array<std::string_view, 7> kWords = {
      "checked", "partly_read", "no_dv", "missing", "not_opened", "not_a_file", "empty_folder"};
  // Holds while kEmptyFolder is the last status: one put before it does not compile until it has
  // its word.
  static_assert(static_cast<std::size_t>(PathStatus::kEmptyFolder) + 1 == kWords.size());
  return kWords[static_cast<std::size_t>(status)];
}

// Apostrophes pass unchanged, so an attribute holding this text needs double quotes around it.
std::string HtmlEscaped(std::string_view text) {
  std::string escaped;
  for (const char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

std::string ReadErrorText(const FileOutcome& outcome) {
  return outcome.error ? os::ErrorText(outcome.error) : std::string();
}

std::string RecDateText(const dv::RecDate& date) {
  return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}"), date.year, date.month, date.day);
}

std::string RecTimeText(const dv::RecTime& time) {
  return fmt::format(FMT_COMPILE("{:02}:{:02}:{:02}"), time.hours, time.minutes, time.seconds);
}

ExportFrame ExportFrameOf(std::int64_t number, std::int64_t offset, const dv::FormatFrameInfo& info,
                          FrameEvents events) {
  // Positional, in the order of ExportFrame's fields. The size starts as the format's whole frame;
  // FrameExports::Frame replaces it with the span in the file.
  ExportFrame frame{number,
                    offset,
                    info,
                    events,
                    PositionTimecode(number, *info.format),
                    {},
                    false,
                    static_cast<std::int64_t>(info.format->frame_size())};
  // The voted timecode comes first: 1 h 2 min 3 s, frame 4 in drop-frame counting gives
  // 01:02:03;04. The pack's own text is only a fallback and leaves timecode_valid false.
  if (info.timecode) {
    const dv::Timecode& tc = info.timecode->value;
    frame.timecode = fmt::format(FMT_COMPILE("{:02}:{:02}:{:02}{}{:02}"), tc.hours, tc.minutes,
                                 tc.seconds, info.timecode->drop_frame ? ';' : ':', tc.frames);
    frame.timecode_valid = true;
  } else if (info.pack_timecode) {
    frame.timecode = std::string(info.pack_timecode->view());
  }
  return frame;
}

std::string_view AspectText(dv::Aspect aspect) {
  switch (aspect) {
    case dv::Aspect::k4x3:
      return "4:3";
    case dv::Aspect::k16x9:
      return "16:9";
    case dv::Aspect::kUnknown:
      break;
  }
  return "";  // not a null view: the compiled formats copy its bytes
}

std::string AudioModeText(const std::optional<dv::AudioMode>& audio) {
  if (!audio) return {};
  return fmt::format(FMT_COMPILE("{}x{}x{}"), audio->channels, audio->sample_rate, audio->bits);
}

std::string EventWords(FrameEvents events) {
  std::string words;
  for (const FrameEvent event : kAllFrameEvents) {
    if (!events.Has(event)) continue;
    if (!words.empty()) words += ' ';
    words += EventWord(event);
  }
  return words;
}

}  // namespace check
