// The frame sink of the split's scan, and the thread that copies raw pieces' frames into their
// files while the scan finds the next ones.
#include "split/piece_writer.h"

#include <fmt/format.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/text/language.h"

using check::Tr;

namespace split::detail {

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

namespace {

// Frames that follow each other in the capture are copied into their piece together, up to
// kMaxCopy bytes a call.
constexpr std::size_t kMaxCopy = std::size_t{8} << 20;

}  // namespace

FrameSink::FrameSink(Capture& capture, CutRules rules, std::optional<RawWriting> raw,
                     check::ProgressDisplay& progress)
    : capture_(capture), progress_(progress), raw_(raw), planner_(rules) {
  if (raw_) writer_ = std::make_unique<PieceWriter>(capture_.path, *capture_.file);
}

// Out of line, where the writer is complete.
FrameSink::~FrameSink() = default;

void FrameSink::AnyFormat(const check::ScannedFrame& scanned, const dv::FormatFrameInfo* info) {
  const dv::Format& format = *scanned.format;
  // A piece holds whole frames of its format: a frame cut short, or one that lost a channel,
  // is left out, as a frame no player could take.
  if (scanned.end() - scanned.start < static_cast<std::int64_t>(format.frame_size())) return;
  SplitFrame& frame = capture_.frames.emplace_back();
  frame.start = scanned.start;
  frame.format = {&format, info->aspect, info->audio};
  frame.timecode = info->timecode;
  frame.recorded = info->recorded;
  frame.marks = info->marks;
  frame.events = detector_.Next(*info);
  CopyPlaced(planner_.Add(capture_.frames, capture_.pieces));
}

void FrameSink::CopyPlaced(std::size_t placed) {
  if (!raw_) copied_ = placed;
  for (; copied_ < placed; ++copied_) {
    const SplitFrame& frame = capture_.frames[copied_];
    if (capture_.written.size() < capture_.pieces.size() &&
        capture_.pieces[capture_.written.size()].first == copied_) {
      CopyPending();
      if (!capture_.written.empty()) writer_->Complete(*capture_.written.back());
      capture_.written.push_back(std::make_unique<AsidePiece>(
          raw_->folder, raw_->disk, raw_->hash,
          PieceLabel::Numbered(raw_->folder, capture_.written.size() + 1, capture_.path)));
    }
    Copy(frame.start, frame.format.format->frame_size());
  }
}

void FrameSink::Stepped(std::int64_t next_position) {
  const std::int64_t size = std::max<std::int64_t>(capture_.file->size(), 1);
  progress_.SetProgress(next_position * 100 / size);
  Waiting();
}

void FrameSink::Waiting() {
  const std::size_t frames = capture_.frames.size();
  if (!raw_) {
    progress_.SetStatusText(fmt::format(fmt::runtime(Tr("проход 1 из 2, кадров: {}")), frames));
  } else if (capture_.pieces.empty()) {
    progress_.SetStatusText(fmt::format(fmt::runtime(Tr("кадров: {}")), frames));
  } else {
    progress_.SetStatusText(
        fmt::format(fmt::runtime(Tr("кусок {}, кадров: {}")), capture_.pieces.size(), frames));
  }
  progress_.HandlePendingEvents();
}

void FrameSink::Finish() {
  planner_.Finish(capture_.frames, capture_.pieces);
  CopyPlaced(capture_.frames.size());
  if (!raw_ || capture_.written.empty()) return;
  CopyPending();
  writer_->Complete(*capture_.written.back());
  writer_->Drain();
}

void FrameSink::Copy(std::int64_t start, std::size_t size) {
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

void FrameSink::CopyPending() {
  if (pending_size_ == 0) return;
  writer_->Copy(*capture_.written.back(), pending_start_, pending_size_);
  pending_size_ = 0;
}

}  // namespace split::detail
