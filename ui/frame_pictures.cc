// The results view's pictures of frames, drawn in their own thread.
#include "ui/frame_pictures.h"

#include <exception>
#include <new>
#include <vector>

#include "pictures/frame_bytes.h"
#include "platform/input_file.h"
#include "platform/os/locale.h"
#include "platform/text/language.h"

namespace ui {

// A single-slot mailbox between the caller of Ask() and one worker thread. Ask() puts a numbered
// request in waiting_, Work() takes it out and has Draw() make the picture, and done_ gets the
// result in the worker's thread with the number Ask() returned. The mutex guards waiting_, ending_
// and last_, and is free while a picture is drawn, so Ask() does not wait for one.
FramePictures::FramePictures(Done done) : done_(std::move(done)) {}

FramePictures::~FramePictures() {
  {
    // ending_ is set under the mutex so that the worker cannot miss it between testing its
    // condition and going to sleep. Without any request there is no thread to join.
    const std::lock_guard lock(mutex_);
    ending_ = true;
    waiting_.reset();
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

std::uint64_t FramePictures::Ask(const std::string& path, const DamagedFrame& frame, bool marked) {
  std::uint64_t number = 0;
  {
    const std::lock_guard lock(mutex_);
    number = ++last_;
    waiting_ = Request{number, path, frame, marked};
    // Started with the lock held: the new thread blocks on the mutex until the request is in
    // place.
    if (!thread_.joinable()) thread_ = std::thread([this] { Work(); });
  }
  wake_.notify_all();
  return number;
}

void FramePictures::Work() {
  for (;;) {
    Request request;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return ending_ || waiting_.has_value(); });
      if (ending_) return;
      // The slot is emptied before drawing, so a request that arrives meanwhile stays for the next
      // round.
      request = std::move(*waiting_);
      waiting_.reset();
    }
    // Nothing escapes the thread: a failure is the picture's error.
    FramePictureResult result;
    try {
      result = Draw(request);
    } catch (const std::bad_alloc&) {
      result.error = check::Tr("недостаточно памяти");
    } catch (const std::exception& error) {
      result.error = error.what();
    }
    result.request = request.number;
    try {
      done_(std::move(result));
    } catch (...) {
      // The window could not take it: the next request draws anew.
    }
  }
}

FramePictureResult FramePictures::Draw(const Request& request) {
  FramePictureResult result;
  // The painter is tried once. A refusal stays in why_ and answers every later request.
  if (!painter_tried_) {
    painter_tried_ = true;
    painter_ = pictures::MakePainter(&why_);
  }
  if (!painter_) {
    result.error = why_;
    return result;
  }
  std::error_code error;
  const std::unique_ptr<check::InputFile> file = check::InputFile::Open(request.path, error);
  if (!file) {
    result.error = request.path + ": " + check::os::ErrorText(error);
    return result;
  }
  const DamagedFrame& frame = request.frame;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(frame.size));
  const std::int64_t read = file->ReadWhole(frame.offset, bytes.data(), bytes.size(), error);
  if (read < 0) {
    result.error = request.path + ": " + check::os::ErrorText(error);
    return result;
  }
  // A read may give fewer bytes than the frame's size; WholeFrame() gets only those really read.
  bytes.resize(static_cast<std::size_t>(read));
  const std::vector<std::uint8_t> whole =
      pictures::WholeFrame(bytes, *frame.format, frame.laid_out);
  result.picture = painter_->FramePicture(whole, *frame.format, request.marked);
  return result;
}

}  // namespace ui
