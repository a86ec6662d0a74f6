// The OS layer's errors: the OS's own code for the last failed call, and the one base of every
// failure the program reports about a file it writes or reads (the report log, the settings
// file, the merger's captures and output), which carries that code and the path it concerns.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace check::os {

// The error of the OS call that has just failed: errno, or GetLastError on Windows.
std::error_code LastError();

// A failure concerning the file at `path`. what() is `words`, the program's own text for it,
// followed by ": " and the OS's reason when the reason is kShown; a window that can ask the OS
// for its reason in every language puts its own after words().
class FileError : public std::runtime_error {
 public:
  enum class Reason { kHidden, kShown };

  FileError(std::string words, std::string path, std::error_code os_error, Reason reason);
  const std::string& words() const { return words_; }
  const std::string& path() const { return path_; }
  std::error_code os_error() const { return os_error_; }
  bool shows_reason() const { return reason_ == Reason::kShown; }

 private:
  std::string words_;
  std::string path_;
  std::error_code os_error_;
  Reason reason_;
};

}  // namespace check::os
