// What the check run takes from the user's locale and clock: the local time a run begins,
// the date and time texts of the log's name, the decimal separator of the report's
// percentages, and the OS's text for an error. One implementation per platform
// (locale_posix.cc, locale_win32.cc).
#pragma once

#include <ctime>
#include <string>
#include <system_error>

namespace check::os {

std::tm LocalNow();

// The user's short date of `local_time`, and its long time; UTF-8.
std::string ShortDateText(const std::tm& local_time);
std::string LongTimeText(const std::tm& local_time);

// The user's decimal separator; UTF-8.
std::string DecimalSeparator();

// The OS's own text for `error`, in the user's language, without a line end; UTF-8.
std::string ErrorText(std::error_code error);

}  // namespace check::os
