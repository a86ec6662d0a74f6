// Writing an export aside and renaming it into place.
#include "check/export_file.h"

#include <cerrno>

#include "check/os/output.h"

namespace check {

ExportFile::ExportFile(std::string path, Disk& disk) : path_(std::move(path)), disk_(disk) {
  if (path_ == kStandardOutput) {
    file_ = os::StandardOutput();
    return;
  }
  std::error_code error;
  const FileKind kind = os::KindOf(path_, error);
  error.clear();
  if (kind == FileKind::kFolder) {
    error = std::make_error_code(std::errc::is_a_directory);
  } else if (kind == FileKind::kDevice || kind == FileKind::kFifo) {
    // Nothing to rename over: /dev/null, a pipe to another program.
    error = os::OpenDevice(path_, file_);
  } else {
    error = os::CreateBeside(path_, file_, temporary_);
  }
  if (error) throw ExportWriteError(path_, error);
  open_ = true;
}

ExportFile::~ExportFile() {
  if (!open_) return;
  os::CloseWritten(file_);
  if (!temporary_.empty()) os::RemoveQuietly(temporary_);
}

void ExportFile::Fail(std::error_code error) {
  if (open_) {
    open_ = false;
    os::CloseWritten(file_);
    if (!temporary_.empty()) os::RemoveQuietly(temporary_);
  }
  throw ExportWriteError(path_, error);
}

void ExportFile::Write(std::string_view bytes) {
  if (bytes.empty()) return;
  if (path_ != kStandardOutput && !open_)
    Fail(std::make_error_code(std::errc::bad_file_descriptor));
  if (const std::error_code error = os::WriteAll(file_, bytes.data(), bytes.size())) Fail(error);
}

void ExportFile::Commit() {
  if (!open_) return;  // standard output stays open for the program's other output
  open_ = false;
  if (temporary_.empty()) {  // written in place: a device
    if (const std::error_code error = os::CloseWritten(file_)) throw ExportWriteError(path_, error);
    return;
  }
  if (const std::error_code error = disk_.CommitAside(file_, temporary_, path_, /*replace=*/true)) {
    os::RemoveQuietly(temporary_);
    throw ExportWriteError(path_, error);
  }
}

}  // namespace check
