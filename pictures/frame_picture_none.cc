// A build without libavcodec: no pictures of frames.
#include "pictures/frame_picture.h"
#include "platform/text/language.h"

using check::Tr;

namespace pictures {

// Keeps Painter usable as a type where nothing can be drawn: CanDrawPictures answers false up
// front, and a Painter can still be made and destroyed, but FramePicture, EncodePng and Scaled
// throw PictureError whatever they are given.
bool CanDrawPictures() { return false; }

struct Painter::Codecs {};

Painter::Painter() = default;
Painter::~Painter() = default;

Picture Painter::FramePicture(dv::Bytes, const dv::Format&, bool) {
  throw PictureError(Tr("программа собрана без libavcodec: изображения кадров недоступны"));
}

std::string Painter::EncodePng(const Picture&) {
  throw PictureError(Tr("программа собрана без libavcodec: изображения кадров недоступны"));
}

Picture Painter::Scaled(const Picture&, int, int) {
  throw PictureError(Tr("программа собрана без libavcodec: изображения кадров недоступны"));
}

}  // namespace pictures
