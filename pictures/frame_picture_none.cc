// A build without libavcodec: no pictures of frames.
#include "pictures/frame_picture.h"

namespace pictures {

bool CanDrawPictures() { return false; }

struct Painter::Codecs {};

Painter::Painter() = default;
Painter::~Painter() = default;

Picture Painter::FramePicture(dv::Bytes, const dv::Format&, bool) {
  throw PictureError("программа собрана без libavcodec: изображения кадров недоступны");
}

std::string Painter::EncodePng(const Picture&) {
  throw PictureError("программа собрана без libavcodec: изображения кадров недоступны");
}

Picture Painter::Scaled(const Picture&, int, int) {
  throw PictureError("программа собрана без libavcodec: изображения кадров недоступны");
}

}  // namespace pictures
