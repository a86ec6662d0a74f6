// Paths and texts for the Windows API's wide calls: the program's UTF-8 (WTF-8 for file names)
// to and from UTF-16. Windows only.
#pragma once

#ifdef _WIN32
#include <string>
#include <string_view>

namespace check::os {

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);

// `utf8` as a path for the wide file functions; one too long for MAX_PATH is made full and
// given the \\?\ prefix, with which they take up to 32767 characters.
std::wstring WindowsPath(const std::string& utf8);

}  // namespace check::os
#endif
