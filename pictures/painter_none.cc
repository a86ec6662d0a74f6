// A build without libavcodec (the Windows build): no pictures of frames, and no module.
#include "pictures/painter.h"
#include "platform/text/language.h"

namespace pictures {

bool CanDrawPictures() { return false; }

std::unique_ptr<FramePainter> MakePainter(std::string* why) {
  if (why != nullptr)
    *why = check::Tr("программа собрана без libavcodec: изображения кадров недоступны");
  return nullptr;
}

}  // namespace pictures
