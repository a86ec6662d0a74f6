// The painter made from the picture library linked into the program.
#include "pictures/painter.h"

#include "platform/text/language.h"

using check::Tr;

namespace pictures {
namespace {

// Puts a Painter behind the FramePainter interface by plain forwarding, so its exceptions reach
// the caller unchanged. MakePainter asks CanDrawPictures before it builds one.
class LinkedPainter final : public FramePainter {
 public:
  Picture FramePicture(dv::Bytes frame, const dv::Format& format, bool marked) override {
    return painter_.FramePicture(frame, format, marked);
  }
  std::string EncodePng(const Picture& picture) override { return painter_.EncodePng(picture); }
  Picture Scaled(const Picture& picture, int width, int height) override {
    return painter_.Scaled(picture, width, height);
  }

 private:
  Painter painter_;
};

}  // namespace

std::unique_ptr<FramePainter> MakePainter(std::string* why) {
  if (!CanDrawPictures()) {
    if (why != nullptr)
      *why = Tr("программа собрана без libavcodec: изображения кадров недоступны");
    return nullptr;
  }
  // Only a PictureError from making the Painter becomes nullptr with its text; anything else, such
  // as std::bad_alloc from make_unique, passes on to the caller.
  try {
    return std::make_unique<LinkedPainter>();
  } catch (const PictureError& error) {
    if (why != nullptr) *why = error.what();
    return nullptr;
  }
}

}  // namespace pictures
