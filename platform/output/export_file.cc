// Writing an output aside and renaming it into place, or in place where there is nothing to
// rename over; and the outputs refused before anything is written.
#include "platform/output/export_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <span>
#include <system_error>

#include "platform/output/writeback.h"
#include "platform/text/language.h"

namespace check {
namespace {

std::string RefusalWords(OutputRefused::Why why) {
  switch (why) {
    case OutputRefused::Why::kExists:
      return Tr("файл уже есть");
    case OutputRefused::Why::kRecording:
      return Tr("это DV-запись");
    case OutputRefused::Why::kInput:
      return Tr("это входной файл");
    case OutputRefused::Why::kLog:
      return Tr("это журнал");
    case OutputRefused::Why::kOutput:
      return Tr("это файл другого вывода");
  }
  return {};
}

// Where output `path` goes; "-" is standard output.
std::error_code PlaceOfOutput(const std::string& path, os::OutputPlace& place) {
  if (path != ExportFile::kStandardOutput) return os::PlaceOf(path, place);
  place = {};
  place.way = os::OutputPlace::Way::kDescriptor;
  place.descriptor = 1;
  os::IdentityOf(os::StandardOutput(), place.identity);  // none to tell for a console
  return {};
}

// Told of a FIFO without a reader (SetReaderWaitNotice).
std::function<void(const std::string& path)>& ReaderWaitNotice() {
  static std::function<void(const std::string& path)> notice;
  return notice;
}

// Whether `place` is standard output: by its descriptor, or as the same file.
bool IsStandardOutput(const os::OutputPlace& place) {
  using Way = os::OutputPlace::Way;
  if (place.way == Way::kDescriptor && place.descriptor == 1) return true;
  if (place.way == Way::kNew || place.way == Way::kRefused) return false;
  os::FileIdentity standard_output;
  return !os::IdentityOf(os::StandardOutput(), standard_output) &&
         standard_output == place.identity;
}

}  // namespace

OutputRefused::OutputRefused(Why why, std::string path, std::string other, std::size_t output,
                             std::size_t other_output)
    : FileError(RefusalWords(why), std::move(path), {}, Reason::kHidden),
      why_(why),
      other_(std::move(other)),
      output_(output),
      other_output_(other_output) {}

ExportFile::ExportFile(std::string path, Disk& disk, ExportRules rules)
    : path_(std::move(path)), disk_(disk), rules_(rules) {
  if (const std::error_code error = PlaceOfOutput(path_, place_)) {
    throw ExportWriteError(path_, error);
  }
  if (path_ == kStandardOutput) {
    file_ = os::StandardOutput();
    return;
  }
  Open();
  open_ = true;
}

void ExportFile::Open() {
  using Way = os::OutputPlace::Way;
  std::error_code error;
  switch (place_.way) {
    case Way::kRefused:
      error = place_.kind == FileKind::kFolder ? std::make_error_code(std::errc::is_a_directory)
                                               : NotARegularFileError();
      break;
    case Way::kStream:  // nothing to rename over: /dev/null, a pipe to another program
      error = os::OpenDevice(path_, file_, [this] {
        if (ReaderWaitNotice()) ReaderWaitNotice()(path_);
      });
      break;
    case Way::kDescriptor:  // written where the descriptor's file is at, as "-" is
      error = os::DuplicateDescriptor(place_.descriptor, file_);
      break;
    case Way::kReplace:
      RefuseReplacing(path_, place_, rules_, disk_);
      [[fallthrough]];
    case Way::kNew:
      error = os::CreateAside(place_.file, file_, temporary_);
      break;
  }
  if (error) throw ExportWriteError(path_, error);
}

ExportFile::~ExportFile() {
  writeback_.reset();  // before the file it hints at is closed
  if (!open_) return;
  os::CloseWritten(file_);
  if (!temporary_.empty()) os::RemoveQuietly(temporary_);
}

bool ExportFile::ToStandardOutput() const { return IsStandardOutput(place_); }

void SetReaderWaitNotice(std::function<void(const std::string& path)> notice) {
  ReaderWaitNotice() = std::move(notice);
}

bool NamesStandardOutput(const std::string& path) {
  os::OutputPlace place;
  return !PlaceOfOutput(path, place) && IsStandardOutput(place);
}

std::vector<os::FileIdentity> ExportFile::Identities() const {
  std::vector<os::FileIdentity> identities;
  // Standard output may be a file too, where a shell sent it.
  if (!open_ && path_ != kStandardOutput) return identities;
  os::FileIdentity written{};
  if (!os::IdentityOf(file_, written)) identities.push_back(written);
  // A new file's place is told by its folder: nothing is at its name yet.
  if (place_.way != os::OutputPlace::Way::kNew && place_.identity != written) {
    identities.push_back(place_.identity);
  }
  return identities;
}

void ExportFile::Fail(std::error_code error) {
  writeback_.reset();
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
  Written(static_cast<std::int64_t>(bytes.size()));
}

std::int64_t ExportFile::Copy(os::FileHandle from, std::int64_t position, std::size_t length,
                              std::error_code& error) {
  if (length == 0) return 0;
  if (path_ != kStandardOutput && !open_) {
    error = std::make_error_code(std::errc::bad_file_descriptor);
    return -1;
  }
  const std::int64_t n = disk_.CopyRange(from, position, file_, length, error);
  if (n > 0) Written(n);
  return n;
}

void ExportFile::StartWritebackByThread() {
  if (!open_ || temporary_.empty() || writeback_) return;
  try {
    writeback_ = std::make_unique<WritebackThread>(file_);
  } catch (const std::system_error&) {
    // No thread: the writer starts the writeback itself.
  }
}

void ExportFile::Written(std::int64_t size) {
  if (temporary_.empty()) return;
  written_ += size;
  // Each start of a write to the disk costs a request and an interrupt: the bytes go in
  // stretches of kWritebackSize, and the flush before the rename writes what is left.
  if (written_ - started_ >= kWritebackSize) {
    if (writeback_) {
      writeback_->Start(started_, written_ - started_);
    } else {
      os::StartWriteback(file_, started_, written_ - started_);
    }
    started_ = written_;
  }
}

void ExportFile::Commit() {
  if (!open_) return;  // standard output stays open for the program's other output
  writeback_.reset();  // the flush below writes what it has not started
  open_ = false;
  if (temporary_.empty()) {  // written in place
    if (const std::error_code error = os::CloseWritten(file_)) throw ExportWriteError(path_, error);
    return;
  }
  if (const std::error_code error =
          disk_.CommitAside(file_, temporary_, place_.file, rules_.replace)) {
    os::RemoveQuietly(temporary_);
    throw ExportWriteError(path_, error);
  }
}

std::vector<InputIdentity> IdentitiesOf(const std::vector<std::string>& open_as,
                                        const std::vector<std::string>& paths) {
  std::vector<InputIdentity> inputs;
  for (std::size_t i = 0; i < open_as.size(); ++i) {
    InputIdentity input{paths[i], {}};
    bool exists = false;
    if (!os::IdentityOf(open_as[i], input.identity, exists) && exists) inputs.push_back(input);
  }
  return inputs;
}

void RefuseReplacing(const std::string& path, const os::OutputPlace& place, ExportRules rules,
                     Disk& disk) {
  // As a shell redirect refuses, whatever replacing is allowed.
  if (place.read_only) {
    throw ExportWriteError(path, std::make_error_code(std::errc::permission_denied));
  }
  // A recording first: --force would not let it be replaced either.
  if (rules.recording(place.file, disk)) throw OutputRefused(OutputRefused::Why::kRecording, path);
  if (!rules.replace) throw OutputRefused(OutputRefused::Why::kExists, path);
}

void RefuseClashes(const std::vector<std::string>& outputs,
                   const std::vector<InputIdentity>& inputs) {
  std::vector<os::OutputPlace> places(outputs.size());
  std::vector<bool> known(outputs.size());
  for (std::size_t i = 0; i < outputs.size(); ++i) {
    known[i] = !PlaceOfOutput(outputs[i], places[i]);  // else told as the output is made
    if (!known[i]) continue;
    if (places[i].way != os::OutputPlace::Way::kNew) {
      for (const InputIdentity& input : inputs) {
        if (input.identity == places[i].identity) {
          throw OutputRefused(OutputRefused::Why::kInput, outputs[i], input.path, i);
        }
      }
    }
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j] == outputs[i] || (known[j] && os::SamePlace(places[j], places[i]))) {
        throw OutputRefused(OutputRefused::Why::kOutput, outputs[i], outputs[j], i, j);
      }
    }
  }
}

void RefuseLog(const std::vector<const ExportFile*>& outputs, const std::string& log_open_as,
               const std::string& log_path) {
  os::OutputPlace log;
  if (os::PlaceOf(log_open_as, log)) return;  // a log that cannot be looked at is never written
  for (const ExportFile* output : outputs) {
    if (os::SamePlace(output->place(), log)) {
      throw OutputRefused(OutputRefused::Why::kLog, output->path(), log_path);
    }
  }
}

}  // namespace check
