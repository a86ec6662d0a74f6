// One output file of the exports: written aside and renamed into its place once complete, so
// that nothing half-written ever lies under the name asked for; or standard output for "-".
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "check/input_file.h"
#include "check/os/error.h"
#include "check/os/file.h"

namespace check {

// A failure to write an export, with the name asked for and the OS's reason; what() is
// "<path>: <the OS's reason>".
class ExportWriteError : public os::FileError {
 public:
  ExportWriteError(const std::string& path, std::error_code os_error)
      : FileError(path, path, os_error, Reason::kShown) {}
};

class ExportFile {
 public:
  // "-" names standard output.
  static constexpr std::string_view kStandardOutput = "-";

  // Creates the file aside (a folder, a folder that cannot be written, fail here, before any
  // input is read); `disk` flushes it before the rename. Throws ExportWriteError.
  explicit ExportFile(std::string path, Disk& disk = OsDisk());
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  // A file never committed is removed, its name left as it was.
  ~ExportFile();

  const std::string& path() const { return path_; }

  // Throws ExportWriteError.
  void Write(std::string_view bytes);
  // Closes the file and renames it into its place, flushed to the disk first. Throws
  // ExportWriteError; a file that could not be flushed, closed or renamed leaves the name as it
  // was.
  void Commit();

 private:
  void Fail(std::error_code error);

  std::string path_;
  Disk& disk_;
  std::string temporary_;  // empty: written in place (standard output, a device)
  os::FileHandle file_{};
  bool open_ = false;
};

}  // namespace check
