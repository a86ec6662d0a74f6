// The locale and the clock on Windows: the user's own settings (Region in the Control Panel),
// whatever the C library's locale says.
#include <windows.h>

#include "platform/os/locale.h"
#include "platform/os/wide.h"

namespace check::os {
namespace {

SYSTEMTIME ToSystemTime(const std::tm& t) {
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(t.tm_year + 1900);
  st.wMonth = static_cast<WORD>(t.tm_mon + 1);
  st.wDayOfWeek = static_cast<WORD>(t.tm_wday);
  st.wDay = static_cast<WORD>(t.tm_mday);
  st.wHour = static_cast<WORD>(t.tm_hour);
  st.wMinute = static_cast<WORD>(t.tm_min);
  st.wSecond = static_cast<WORD>(t.tm_sec);
  return st;
}

// Calls `format` (which takes a buffer and its size in characters, as the NLS functions do)
// with a buffer of the size it asks for.
template <typename Format>
std::string Formatted(Format format) {
  const int size = format(nullptr, 0);
  if (size <= 0) return {};
  std::wstring text(static_cast<std::size_t>(size), L'\0');
  const int written = format(text.data(), size);
  text.resize(written > 0 ? static_cast<std::size_t>(written - 1) : 0);  // less the NUL
  return Narrow(text);
}

}  // namespace

std::tm LocalNow() {
  SYSTEMTIME st{};
  ::GetLocalTime(&st);
  std::tm t{};
  t.tm_year = st.wYear - 1900;
  t.tm_mon = st.wMonth - 1;
  t.tm_mday = st.wDay;
  t.tm_wday = st.wDayOfWeek;
  t.tm_hour = st.wHour;
  t.tm_min = st.wMinute;
  t.tm_sec = st.wSecond;
  t.tm_isdst = -1;
  return t;
}

std::string ShortDateText(const std::tm& local_time) {
  const SYSTEMTIME st = ToSystemTime(local_time);
  return Formatted([&](wchar_t* text, int size) {
    return ::GetDateFormatEx(LOCALE_NAME_USER_DEFAULT, DATE_SHORTDATE, &st, nullptr, text, size,
                             nullptr);
  });
}

std::string LongTimeText(const std::tm& local_time) {
  const SYSTEMTIME st = ToSystemTime(local_time);
  return Formatted([&](wchar_t* text, int size) {
    return ::GetTimeFormatEx(LOCALE_NAME_USER_DEFAULT, 0, &st, nullptr, text, size);
  });
}

std::string DecimalSeparator() {
  const std::string point = Formatted([](wchar_t* text, int size) {
    return ::GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, text, size);
  });
  return point.empty() ? "." : point;
}

std::string ErrorText(std::error_code error) {
  // The C library's text for a system error is in the ANSI code page, not UTF-8.
  if (error.category() != std::system_category()) return error.message();
  wchar_t* text = nullptr;
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ALLOCATE_BUFFER,
      nullptr, static_cast<DWORD>(error.value()), 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text != nullptr ? text : L"", n);
  ::LocalFree(text);
  while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n')) {
    message.pop_back();
  }
  return message.empty() ? "error " + std::to_string(error.value()) : Narrow(message);
}

}  // namespace check::os
