// The report's single-byte text: Windows-1251, into which the program's fixed texts and the
// (UTF-8) file names of this platform are converted.
#pragma once

#include <string>
#include <string_view>

namespace check {

// Converts UTF-8 to Windows-1251, each character that Windows-1251 lacks as "?". Text that is
// not valid UTF-8 (a file name in some legacy encoding) is returned as its raw bytes.
std::string Utf8ToCp1251(std::string_view utf8);

}  // namespace check
