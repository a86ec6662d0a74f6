// The settings file's own file calls, one implementation per platform (settings_file_posix.cc,
// settings_file_win32.cc). Paths are UTF-8; errors carry the platform's own codes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace settings {

// Three options take a few dozen bytes; a file this large is no settings file of ours.
inline constexpr std::size_t kMaxFileSize = std::size_t{1} << 20;

// The file's text; nullopt when it does not exist. Only a regular file of at most
// kMaxFileSize bytes is read, and a FIFO or a device is never waited on: a settings file is
// read at every start. Other failures to read it, and anything else at the path, are
// failures to write it, since the new text would be made without what it holds: they set
// `os_error`.
std::optional<std::string> ReadWhole(const std::string& path, std::error_code& os_error);

// Replaces the file's text by `text` whole, so that a failure part way leaves the old text;
// `existed` tells whether there was a file. A file its owner made read-only is refused, and
// so is anything at the path that is no regular file: it is never written through nor
// replaced.
std::error_code ReplaceWhole(const std::string& path, std::string_view text, bool existed);

}  // namespace settings
