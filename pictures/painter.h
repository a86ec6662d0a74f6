// The pictures of frames as the programs and the window reach them: one painter a thread, made
// on demand, so that a run that asks for no picture loads none of FFmpeg's libraries.
#pragma once

#include <memory>
#include <string>

#include "pictures/frame_picture.h"

namespace pictures {

class FramePainter {
 public:
  virtual ~FramePainter() = default;
  // As Painter::FramePicture. Throws PictureError.
  virtual Picture FramePicture(dv::Bytes frame, const dv::Format& format, bool marked) = 0;
  // As Painter::EncodePng. Throws PictureError.
  virtual std::string EncodePng(const Picture& picture) = 0;
  // As Painter::Scaled. Throws PictureError.
  virtual Picture Scaled(const Picture& picture, int width, int height) = 0;
};

// A painter, or nullptr with `why` (UTF-8, in the program's words) where this build or this
// installation draws no pictures.
std::unique_ptr<FramePainter> MakePainter(std::string* why);

}  // namespace pictures
