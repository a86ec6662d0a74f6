// Handing a run's frames to the export writers, in file order, with their events.
#include "check/export/frame_exports.h"

#include <fmt/compile.h>
#include <fmt/format.h>

#include <exception>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "check/frame_scan.h"
#include "check/report/report_lines.h"

namespace check {
namespace {

// Large enough that the write calls cost nothing beside the scan, small enough not to count.
constexpr std::size_t kDrainSize = std::size_t{64} << 10;

// Calls `work(i)` for each i < `count` at once, a thread each beside the calling thread (which
// takes i = 0), and waits for all: after a file's last frame the writers' and their files' work
// is each their own, and nothing else runs beside it. What a call throws is thrown again once
// all are done, the first in index order; without a thread to spare a call runs in this one.
template <typename Work>
void AtOnce(std::size_t count, Work work) {
  std::vector<std::exception_ptr> thrown(count);
  const auto run = [&](std::size_t i) {
    try {
      work(i);
    } catch (...) {
      thrown[i] = std::current_exception();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  for (std::size_t i = 1; i < count; ++i) {
    try {
      threads.emplace_back(run, i);
    } catch (const std::system_error&) {
      run(i);
    }
  }
  if (count > 0) run(0);
  for (std::thread& thread : threads) thread.join();
  for (const std::exception_ptr& failure : thrown) {
    if (failure) std::rethrow_exception(failure);
  }
}

}  // namespace

void FrameExports::Add(std::unique_ptr<ExportWriter> writer, std::unique_ptr<ExportFile> file) {
  outputs_.push_back({std::move(writer), std::move(file)});
}

std::vector<const ExportFile*> FrameExports::Files() const {
  std::vector<const ExportFile*> files;
  for (const Output& output : outputs_) files.push_back(output.file.get());
  return files;
}

void FrameExports::LogNamed(const std::string& open_as, const std::string& path) {
  RefuseLog(Files(), open_as, path);
}

void FrameExports::Failed(Output& output, const ExportWriteError& error) {
  output.failed = true;
  output.writer->text() = {};
  failures_.push_back(error);
  const bool all = failures_.size() == outputs_.size();
  if (all && end_with_the_last_) throw error;
}

void FrameExports::Drain(Output& output, bool all) {
  std::string& text = output.writer->text();
  if (!all && text.size() < kDrainSize) return;
  try {
    output.file->Write(text);
  } catch (const ExportWriteError& error) {
    Failed(output, error);
  }
  text.clear();
}

void FrameExports::FileBegin(const std::string& path, std::int64_t size) {
  detector_ = {};
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->FileBegin(path, size);
    Drain(output, false);
  }
}

void FrameExports::Frame(std::int64_t number, const FormatFrame& frame) {
  const ExportFrame exported =
      ExportFrameOf(number, frame.start, frame.info, detector_.Next(frame.info));
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->Frame(exported);
    Drain(output, false);
  }
}

void FrameExports::FileEnd() {
  AtOnce(outputs_.size(), [this](std::size_t i) {
    if (!outputs_[i].failed) outputs_[i].writer->FileEnd();
  });
  for (Output& output : outputs_) {
    if (!output.failed) Drain(output, false);
  }
}

void FrameExports::RunEnd(const BatchTotals& totals, std::int64_t path_count) {
  for (Output& output : outputs_) {
    if (output.failed) continue;
    output.writer->RunEnd(totals, path_count);
    Drain(output, true);
  }
  // Each file is flushed to the disk and renamed, all at once; a failure is told after, in the
  // files' order.
  std::vector<std::optional<ExportWriteError>> errors(outputs_.size());
  AtOnce(outputs_.size(), [this, &errors](std::size_t i) {
    if (outputs_[i].failed) return;
    try {
      outputs_[i].file->Commit();
    } catch (const ExportWriteError& error) {
      errors[i] = error;
    }
  });
  for (std::size_t i = 0; i < outputs_.size(); ++i) {
    if (errors[i]) Failed(outputs_[i], *errors[i]);
  }
}

std::string RecDateText(const dv::RecDate& date) {
  return fmt::format(FMT_COMPILE("{:04}-{:02}-{:02}"), date.year, date.month, date.day);
}

std::string RecTimeText(const dv::RecTime& time) {
  return fmt::format(FMT_COMPILE("{:02}:{:02}:{:02}"), time.hours, time.minutes, time.seconds);
}

ExportFrame ExportFrameOf(std::int64_t number, std::int64_t offset, const dv::FormatFrameInfo& info,
                          FrameEvents events) {
  ExportFrame frame{number, offset, info, events, PositionTimecode(number, *info.format),
                    {},     false};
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
