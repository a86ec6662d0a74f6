// The words for what a path names, and the error of a name that is no regular file.
#include "platform/file_kind.h"

#include <string>

#include "platform/text/language.h"

namespace check {

const char* NotAFileText(FileKind kind) {
  switch (kind) {
    case FileKind::kFolder:
      return TrLog("не обычный файл, а папка");
    case FileKind::kFifo:
      return TrLog("не обычный файл, а канал (FIFO)");
    case FileKind::kSocket:
      return TrLog("не обычный файл, а сокет");
    case FileKind::kDevice:
      return TrLog("не обычный файл, а устройство");
    case FileKind::kSymlink:
      return TrLog("символическая ссылка (ссылки в папке не открываются)");
    case FileKind::kRegularFile:
    case FileKind::kOther:
    case FileKind::kUnknown:
      break;
  }
  return TrLog("не обычный файл");
}
namespace {

class NotAFileCategory : public std::error_category {
 public:
  const char* name() const noexcept override { return "file kind"; }
  std::string message(int) const override { return "not a regular file"; }
};

}  // namespace

std::error_code NotARegularFileError() {
  static const NotAFileCategory category;
  return {1, category};
}

}  // namespace check
