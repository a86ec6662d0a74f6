// A small text file read whole and replaced whole, as the settings file is; one implementation
// per platform (whole_file_posix.cc, whole_file_win32.cc). Paths are UTF-8; errors carry the
// platform's own codes.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace check::os {

// The file's text; nullopt when it does not exist. Only a regular file of at most `max_size`
// bytes is read, and a FIFO or a device is never waited on: a settings file is read at every
// start. Other failures to read it, and anything else at the path, set `os_error`.
std::optional<std::string> ReadWhole(const std::string& path, std::size_t max_size,
                                     std::error_code& os_error);

// Replaces the file's text by `text` whole, so that a failure part way leaves the old text;
// `existed` tells whether there was a file. A file its owner made read-only is refused, and
// so is anything at the path that is no regular file: it is never written through nor
// replaced.
std::error_code ReplaceWhole(const std::string& path, std::string_view text, bool existed);

}  // namespace check::os
