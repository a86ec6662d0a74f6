// quorvel-check's pictures of damaged frames (--frames): an observer of the run that reads each
// damaged frame's bytes again and hands them to painters in threads of their own, which write
// one PNG a frame, named by its file's stem and its number as the exports give it. Made only
// when asked for: a run without pictures reads and decodes nothing more.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "check/check_run.h"
#include "platform/output/export_file.h"

namespace cli {

struct PictureChoice {
  std::string dir;           // exists
  bool marked = true;        // false: as the frame plays (--frames-plain)
  bool all_formats = false;  // else only the 625/50 frames, as the report checks
};

// A picture not written, and why, in the program's words (UTF-8).
struct PictureFailure {
  std::string path;
  std::string reason;
};

class FramePictures final : public check::FrameObserver {
 public:
  // No picture lands on one of `inputs`.
  FramePictures(PictureChoice choice, std::vector<check::InputIdentity> inputs);
  FramePictures(const FramePictures&) = delete;
  FramePictures& operator=(const FramePictures&) = delete;
  ~FramePictures() override;

  void FileBegin(const std::string& path, std::int64_t size) override;
  void FileOpened(const check::InputFile& file) override { file_ = &file; }
  void Frame(std::int64_t number, const check::ScannedFrame& frame,
             const dv::FormatFrameInfo& info) override;
  void FileEnd(const check::FileOutcome&) override { file_ = nullptr; }
  // Waits for the painters.
  void RunEnd(const check::BatchTotals& totals, std::int64_t path_count) override;

  // The pictures' folder: a folder checked never checks the pictures in it.
  std::vector<std::string> OutputFolders() const override { return {choice_.dir}; }

  // Once the run has ended.
  const std::vector<PictureFailure>& Failures() const { return failures_; }

 private:
  struct Job {
    std::string path;
    std::vector<std::uint8_t> frame;  // whole, of `format`
    const dv::Format* format = nullptr;
  };
  void Queue(Job job);
  // A painter's thread: jobs until none are left.
  void Paint();
  // Paint in a thread of its own: what it throws is kept for RunEnd.
  void PaintOrKeep() noexcept;
  void Write(const Job& job, std::string_view png);
  void Failed(std::string path, std::string reason);
  void Stop();

  const PictureChoice choice_;
  const std::vector<check::InputIdentity> inputs_;
  const check::InputFile* file_ = nullptr;
  std::string stem_;
  std::set<std::string> names_;  // of the run's pictures, that no two files share one

  mutable std::mutex mutex_;
  std::condition_variable work_;  // a job queued, or the end
  std::condition_variable room_;  // a job taken
  std::deque<Job> jobs_;
  bool ending_ = false;
  std::vector<std::thread> painters_;  // started with the first damaged frame
  std::vector<PictureFailure> failures_;
  // What no job could be failed with (memory ran out even for that): the run ends with it.
  std::exception_ptr lost_;
};

}  // namespace cli
