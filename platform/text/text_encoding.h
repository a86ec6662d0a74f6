// The program's two outward forms of text: the report's single-byte Windows-1251, into which
// the fixed texts and the (UTF-8) file names are converted, and names as a terminal and the
// UTF-8 outputs show them.
#pragma once

#include <string>
#include <string_view>

namespace check {

// Converts UTF-8 to Windows-1251, each character that Windows-1251 lacks as "?". Text that is
// not valid UTF-8 (a file name in some legacy encoding) is returned as its raw bytes.
std::string Utf8ToCp1251(std::string_view utf8);

// A C0 control character (line ends, tab, ESC and the rest below the space) or DEL: the ones
// that can move a terminal's cursor or end a line.
constexpr bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F; }

// `utf8` (a path, an argument) as it may safely reach a terminal, and as every export and the
// merge's report write a name: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 are written as escapes - \n, \r, \t and the like, or \x1b for the rest, byte by
// byte - so that no name can move the cursor or start a control sequence, the text is valid
// UTF-8 and two different names never read the same. A backslash is doubled, so that every
// escape reads one way, except where it is the path separator and no name can hold one.
std::string TerminalText(std::string_view utf8);

}  // namespace check
