// One output file of the exports: written aside and renamed into its place once complete, so
// that nothing half-written ever lies under the name asked for; or standard output for "-".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "check/os_file.h"

namespace check {

// A failure to write an export, with the name asked for and the OS's reason.
class ExportWriteError : public std::system_error {
 public:
  ExportWriteError(std::string path, std::error_code code)
      : std::system_error(code, path), path_(std::move(path)) {}
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

class ExportFile {
 public:
  // "-" names standard output.
  static constexpr std::string_view kStandardOutput = "-";

  // Creates the file aside (a folder, a folder that cannot be written, fail here, before any
  // input is read). Throws ExportWriteError.
  explicit ExportFile(std::string path);
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  // A file never committed is removed, its name left as it was.
  ~ExportFile();

  const std::string& path() const { return path_; }

  // Throws ExportWriteError.
  void Write(std::string_view bytes);
  // Closes the file and renames it into its place. Throws ExportWriteError.
  void Commit();

 private:
  void Fail(std::error_code error);

  std::string path_;
  std::string temporary_;  // empty: written in place (standard output, a device)
  os::FileHandle file_{};
  bool open_ = false;
};

}  // namespace check
