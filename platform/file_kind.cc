// The error of a name that is no regular file.
#include "platform/file_kind.h"

#include <string>

namespace check {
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
