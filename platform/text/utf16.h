// UTF-8, the program's text inside, and UTF-16, the Windows API's. File names travel as
// WTF-8: a lone surrogate, which Windows allows in a name, survives the way there and back,
// so that every file is opened by its real name.
#pragma once

#include <string>
#include <string_view>

namespace check {

// Each byte of an ill-formed sequence becomes U+FFFD; a surrogate written on its own in three
// bytes comes back as that surrogate.
std::u16string Utf8ToUtf16(std::string_view utf8);
// A surrogate without its partner is written on its own in three bytes.
std::string Utf16ToUtf8(std::u16string_view utf16);

}  // namespace check
