// The three report options and the language kept in settings.ini next to the program: loading them
// with their defaults, and saving them without disturbing anything else a user keeps in the file.
// No Qt here: the command line reads the same file.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>

#include "check/check_options.h"
#include "platform/os/error.h"

namespace settings {

// Three options take a few dozen bytes; a file this large is no settings file of ours.
inline constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

// The file's full path in `dir` (the program's folder in production).
std::string SettingsPath(const std::string& dir);

// The options in section "common" of `dir`/settings.ini. A missing file, section or key, or a
// value that is no integer, gives that key's default; nothing is reported. So does a file
// that cannot be read, is larger than a settings file can sensibly be, or is no regular file
// (a FIFO or a device is neither waited on nor read).
check::CheckOptions LoadOptions(const std::string& dir);

// The language the programs speak, key "language" of section "common": Russian ("ru") when
// the file, the key or a catalogue of the language named is missing.
std::string LoadLanguage(const std::string& dir);

// Writes all three keys as 1 or 0 into section "common" of `dir`/settings.ini, creating the
// file or the section when missing, and `language` (unless empty) where it is not Russian or
// the file names one already, so that a file of the Russian programs keeps its bytes; every
// other line stays byte for byte as it was. The new
// text replaces the old one whole (temporary file and rename), so a failure part way leaves
// the old file intact. Throws WriteError, also for a file that LoadOptions would not read:
// it is left as it is.
void SaveOptions(const std::string& dir, const check::CheckOptions& options,
                 std::string_view language = {});

// what() is "Unable to write to <full path>", the text the user is shown.
class WriteError : public check::os::FileError {
 public:
  WriteError(const std::string& path, std::error_code os_error);
};

// The pieces below are exposed for the tests and for anyone who wants the same rules.

// The integer of a profile value: leading spaces, one sign, then decimal digits or, after
// "$", "x", "X", "0x" or "0X", at most 8 hexadecimal digits that may use all 32 bits.
// Returns false (the caller takes its default) for anything else or a decimal value outside
// 32 bits.
bool ParseProfileInt(std::string_view text, int& value);

// The value text of `key` in `section` of INI `text`, names matched without regard to ASCII
// case, the first match winning; surrounding blanks and one pair of enclosing quotes removed.
// Empty when the section or key is missing.
std::string ReadProfileString(std::string_view text, std::string_view section,
                              std::string_view key);

// `text` with `key`=`value` set in `section`: an existing key's value is replaced in place,
// a missing key goes after the section's last entry, a missing section is appended. New lines
// end as the file's first line does ("\n" in a file that has none).
std::string WriteProfileString(std::string_view text, std::string_view section,
                               std::string_view key, std::string_view value);

}  // namespace settings
