// Reading damaged frames again, painting them in threads of their own, and writing their PNGs.
#include "cli/frame_pictures.h"

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <new>
#include <system_error>
#include <utility>

#include "pictures/frame_bytes.h"
#include "pictures/painter.h"
#include "platform/os/error.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "scan/frame_scan.h"
#include "scan/recording.h"

namespace cli {
namespace {

// A file's name without its last extension: "tape 12" of "/video/tape 12.dv".
std::string StemOf(const std::string& path) {
  const std::string_view name = check::os::FileNameOf(path);
  const std::size_t dot = name.rfind('.');
  return std::string(dot == 0 || dot == std::string_view::npos ? name : name.substr(0, dot));
}

std::string RefusalText(const check::OutputRefused& refused) {
  using Why = check::OutputRefused::Why;
  switch (refused.why()) {
    case Why::kInput:
      return fmt::format(fmt::runtime(check::Tr("это проверяемый файл {}")), refused.other());
    case Why::kRecording:
      return check::Tr("там DV-запись; изображение не пишется поверх записей");
    default:
      return check::Tr("там уже есть файл");
  }
}

}  // namespace

FramePictures::FramePictures(PictureChoice choice, std::vector<check::InputIdentity> inputs)
    : choice_(std::move(choice)), inputs_(std::move(inputs)) {}

FramePictures::~FramePictures() { Stop(); }

void FramePictures::FileBegin(const std::string& path, std::int64_t) { stem_ = StemOf(path); }

void FramePictures::Frame(std::int64_t number, const check::ScannedFrame& frame,
                          const dv::FormatFrameInfo&) {
  if (frame.count.damaged_blocks == 0 || file_ == nullptr) return;
  if (!choice_.all_formats && frame.format->system != dv::DvSystem::k625_50) return;
  std::string path = check::os::JoinPath(choice_.dir, fmt::format("{}_{:06}.png", stem_, number));
  if (!names_.insert(path).second) {
    return Failed(std::move(path), check::Tr("у двух проверяемых файлов одно имя без расширения"));
  }
  std::vector<std::uint8_t> read(static_cast<std::size_t>(frame.size));
  std::error_code error;
  const std::int64_t got = file_->ReadWhole(frame.start, read.data(), read.size(), error);
  if (got < 0) return Failed(std::move(path), error.message());
  read.resize(static_cast<std::size_t>(got));
  Queue({std::move(path), pictures::WholeFrame(read, *frame.format, frame.laid_out), frame.format});
}

void FramePictures::Queue(Job job) {
  std::unique_lock lock(mutex_);
  if (painters_.empty()) {
    // Each waits for its PNG's flush to the disk as well as drawing, so more than the cores pay;
    // past eight they cost memory (a decoder and an encoder each) for little.
    const unsigned count = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    for (unsigned i = 0; i < count; ++i) painters_.emplace_back([this] { PaintOrKeep(); });
  }
  // A few frames a painter waiting at most, so that memory stays flat whatever the damage.
  room_.wait(lock, [this] { return lost_ || jobs_.size() < 2 * painters_.size(); });
  if (lost_) std::rethrow_exception(std::exchange(lost_, nullptr));  // no painter takes it
  jobs_.push_back(std::move(job));
  work_.notify_one();
}

void FramePictures::Paint() {
  std::string unmade;  // why no painter could be made: each job fails with it
  const std::unique_ptr<pictures::FramePainter> painter = pictures::MakePainter(&unmade);
  for (;;) {
    std::unique_lock lock(mutex_);
    work_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    const Job job = std::move(jobs_.front());
    jobs_.pop_front();
    room_.notify_one();
    lock.unlock();
    try {
      if (!painter) throw pictures::PictureError(unmade);
      const pictures::Picture picture =
          painter->FramePicture(job.frame, *job.format, choice_.marked);
      Write(job, painter->EncodePng(picture));
    } catch (const pictures::PictureError& error) {
      Failed(job.path, error.what());
    } catch (const check::OutputRefused& refused) {
      Failed(job.path, RefusalText(refused));
    } catch (const check::ExportWriteError& error) {
      Failed(job.path, error.os_error().message());
    } catch (const std::bad_alloc&) {
      Failed(job.path, std::make_error_code(std::errc::not_enough_memory).message());
    }
  }
}

void FramePictures::PaintOrKeep() noexcept {
  // Nothing thrown may end a thread: the program would end without a word.
  try {
    Paint();
  } catch (...) {
    const std::lock_guard lock(mutex_);
    if (!lost_) lost_ = std::current_exception();
    ending_ = true;
    room_.notify_all();
  }
}

void FramePictures::Write(const Job& job, std::string_view png) {
  check::RefuseClashes({job.path}, inputs_);
  check::ExportFile file(job.path, check::OsDisk(),
                         check::ExportRules{.recording = check::HoldsDvFrames});
  file.Write(png);
  file.Commit();
}

void FramePictures::Failed(std::string path, std::string reason) {
  const std::lock_guard lock(mutex_);
  failures_.push_back({std::move(path), std::move(reason)});
}

void FramePictures::RunEnd(const check::BatchTotals&, std::int64_t) {
  Stop();
  if (lost_) std::rethrow_exception(std::exchange(lost_, nullptr));
  std::sort(failures_.begin(), failures_.end(),
            [](const PictureFailure& a, const PictureFailure& b) { return a.path < b.path; });
}

void FramePictures::Stop() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
  }
  work_.notify_all();
  for (std::thread& painter : painters_) painter.join();
  painters_.clear();
}

}  // namespace cli
