// The pictures' module's entry point: the painter of frame_picture_libav.cc behind the
// FramePainter interface, made for a program of this module's interface only.
#include <cstdio>
#include <new>
#include <string>

#include "pictures/frame_picture.h"
#include "pictures/painter.h"
#include "platform/text/language.h"

namespace pictures {
namespace {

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

void Tell(const std::string& text, char* why, std::size_t why_size) {
  if (why != nullptr && why_size > 0) std::snprintf(why, why_size, "%s", text.c_str());
}

}  // namespace
}  // namespace pictures

// Nothing is thrown out of it: the caller is C as far as it knows.
extern "C" __attribute__((visibility("default"))) void* quorvel_pictures_painter(
    int interface, char* why, std::size_t why_size) {
  using namespace pictures;
  static_assert(std::is_same_v<decltype(&quorvel_pictures_painter), PainterEntry>);
  try {
    if (interface != kPainterInterface) {
      Tell(std::string(check::Mark("другой версии: интерфейс модуля ")) +
               std::to_string(kPainterInterface) + check::Mark(", а программе нужен ") +
               std::to_string(interface),
           why, why_size);
      return nullptr;
    }
    return static_cast<FramePainter*>(new LinkedPainter());
  } catch (const PictureError& error) {
    Tell(error.what(), why, why_size);
  } catch (const std::bad_alloc&) {
    Tell(check::Mark("не хватает памяти"), why, why_size);
  } catch (...) {
    Tell(check::Mark("неизвестная ошибка"), why, why_size);
  }
  return nullptr;
}
