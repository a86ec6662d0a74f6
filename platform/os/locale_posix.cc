// The locale and the clock on POSIX systems: the C library's locale in force, which the
// programs set from the environment at start-up.
#include <clocale>

#include "platform/os/locale.h"

namespace check::os {
namespace {

std::string FormatTime(const char* format, const std::tm& t) {
  char text[256];
  const std::size_t n = std::strftime(text, sizeof text, format, &t);
  return std::string(text, n);
}

}  // namespace

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  return local;
}

std::string ShortDateText(const std::tm& local_time) { return FormatTime("%x", local_time); }

std::string LongTimeText(const std::tm& local_time) { return FormatTime("%X", local_time); }

std::string DecimalSeparator() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && *point != '\0' ? point : ".";
}

std::string ErrorText(std::error_code error) { return error.message(); }

}  // namespace check::os
