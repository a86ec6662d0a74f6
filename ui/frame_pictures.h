// The pictures of damaged frames as the results view shows them, drawn in a thread of their
// own so that the window never waits: each frame read again from its file at its offset,
// rebuilt where it was cut short or laid out, and drawn by the pictures' painter, which is made
// the first time a picture is asked for and never before (it loads FFmpeg's libraries). A
// request replaces the one still waiting: only the frame last chosen is drawn.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "pictures/painter.h"
#include "ui/results.h"

namespace ui {

struct FramePictureResult {
  std::uint64_t request = 0;  // what Ask() returned for it
  std::optional<pictures::Picture> picture;
  std::string error;  // UTF-8: why there is no picture (the painter's reason too)
};

class FramePictures {
 public:
  // `done` is called in the pictures' thread with each picture drawn or refused; a window hands
  // it to its own thread.
  using Done = std::function<void(FramePictureResult)>;
  explicit FramePictures(Done done);
  FramePictures(const FramePictures&) = delete;
  FramePictures& operator=(const FramePictures&) = delete;
  // Waits for the picture being drawn; one waiting is dropped.
  ~FramePictures();

  // The picture of `frame` of the file `path`: `marked`, its damaged blocks painted.
  std::uint64_t Ask(const std::string& path, const DamagedFrame& frame, bool marked);

 private:
  struct Request {
    std::uint64_t number = 0;
    std::string path;
    DamagedFrame frame;
    bool marked = false;
  };
  void Work();
  FramePictureResult Draw(const Request& request);

  Done done_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<Request> waiting_;
  bool ending_ = false;
  std::uint64_t last_ = 0;
  // Touched by the pictures' thread alone.
  std::unique_ptr<pictures::FramePainter> painter_;
  std::string why_;  // the painter's refusal, once it was asked for
  bool painter_tried_ = false;
  std::thread thread_;  // started at the first request
};

}  // namespace ui
