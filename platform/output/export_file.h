// One output file of a run (an export of the check, the merge's output and reports): written
// aside and renamed into its place once complete, so that nothing half-written ever lies under
// the name asked for; or written in place where there is nothing to rename over (standard
// output for "-", a device, a FIFO, a name of one of the program's open files). And the rule
// that no output lands on an input of its run, on the report log, or on another output.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/disk.h"
#include "platform/os/error.h"
#include "platform/os/file.h"
#include "platform/os/output.h"

namespace check {

// A failure to write an export, with the name asked for and the OS's reason; what() is
// "<path>: <the OS's reason>".
class ExportWriteError : public os::FileError {
 public:
  ExportWriteError(const std::string& path, std::error_code os_error)
      : FileError(path, path, os_error, Reason::kShown) {}
};

// An output refused before anything is written: path() is the output's name, other() the file
// it would have replaced, where there is one.
class OutputRefused : public os::FileError {
 public:
  enum class Why {
    kExists,     // a file is there, and replacing it was not asked for
    kRecording,  // the file there holds DV frames: a recording, named by mistake
    kInput,      // it is other(), an input of the run
    kLog,        // it is other(), the run's report log
    kOutput,     // other(), another output of the run, is the same file
  };
  // For kOutput, `output` and `other_output` are the two outputs' places in the list checked.
  OutputRefused(Why why, std::string path, std::string other = {}, std::size_t output = 0,
                std::size_t other_output = 0);
  Why why() const { return why_; }
  const std::string& other() const { return other_; }
  std::size_t output() const { return output_; }
  std::size_t other_output() const { return other_output_; }

 private:
  Why why_;
  std::string other_;
  std::size_t output_;
  std::size_t other_output_;
};

// Tells whether the existing file at `path` is a recording, which no output replaces. What a
// recording is, the scan knows (scan/recording.h: HoldsDvFrames), not the platform: each output
// is handed the test. A type of its own without a default, so that no output is made without.
class RecordingTest {
 public:
  using Test = bool (*)(const std::string& path, Disk& disk);
  constexpr RecordingTest(Test test) : test_(test) {}  // from the function itself
  bool operator()(const std::string& path, Disk& disk) const { return test_(path, disk); }

 private:
  Test test_;
};

// Whether an existing regular file may be replaced. Whatever they say, a file the user may
// not write and a recording named by mistake are never replaced: there is no flag to lose a
// capture with.
struct ExportRules {
  RecordingTest recording;
  bool replace = true;
};

// Throws what an output at `path` may not replace the existing regular file at `place` (way
// kReplace) for: ExportWriteError (permission denied) for a file the user may not write, as a
// shell redirect refuses; OutputRefused kRecording for a file the rules' test takes for a
// recording, kExists for any other the rules keep.
void RefuseReplacing(const std::string& path, const os::OutputPlace& place, ExportRules rules,
                     Disk& disk);

class WritebackThread;

class ExportFile {
 public:
  // "-" names standard output.
  static constexpr std::string_view kStandardOutput = "-";

  // Creates the file aside, or opens what is written in place, before any input is read: a
  // folder, a missing folder, one that cannot be written, fail here with ExportWriteError; an
  // existing file the rules keep, with OutputRefused. `disk` flushes the file before the rename.
  ExportFile(std::string path, Disk& disk, ExportRules rules);
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  // A file never committed is removed, its name left as it was.
  ~ExportFile();

  const std::string& path() const { return path_; }
  const os::OutputPlace& place() const { return place_; }
  // Whether the bytes go to the program's standard output (see NamesStandardOutput).
  bool ToStandardOutput() const;
  // The file written, for a writer of its own that seeks back (a container's muxer); one
  // written aside may be read back.
  os::FileHandle handle() const { return file_; }

  // The files this output is: the one written (aside, or in place) and the one its name holds
  // until the commit replaces it. None once it is committed or has failed.
  std::vector<os::FileIdentity> Identities() const;

  // Throws ExportWriteError.
  void Write(std::string_view bytes);
  // Appends `length` bytes of `from` from byte `position` on (Disk::CopyRange: from file to
  // file inside the OS where it can, never through the program). Returns the count copied,
  // fewer than `length` only where `from` ends first, or -1 with `error` set: a fault of either
  // file, which only the caller can tell apart.
  std::int64_t Copy(os::FileHandle from, std::int64_t position, std::size_t length,
                    std::error_code& error);
  // From now on the writeback to the disk of what is written aside is started by a thread of
  // its own (WritebackThread), where one can be had: for a large output written fast.
  void StartWritebackByThread();
  // Closes the file and renames it into its place, flushed to the disk first. Throws
  // ExportWriteError; a file that could not be flushed, closed or renamed leaves the name as it
  // was.
  void Commit();

 private:
  void Open();
  void Fail(std::error_code error);
  // Notes `size` more bytes written, sending them to the disk in stretches of kWritebackSize.
  void Written(std::int64_t size);

  std::string path_;
  Disk& disk_;
  ExportRules rules_;
  os::OutputPlace place_;
  std::string temporary_;  // empty: written in place
  os::FileHandle file_{};
  static constexpr std::int64_t kWritebackSize = std::int64_t{1} << 20;
  std::int64_t written_ = 0;
  std::int64_t started_ = 0;  // the bytes before it are on their way to the disk
  std::unique_ptr<WritebackThread> writeback_;
  bool open_ = false;
};

// Called with an output's name when it is a FIFO that no program reads yet, once, before its
// open waits for a reader: the command-line programs tell it on standard error. Unset, the
// wait is silent. Set once, before any output is made.
void SetReaderWaitNotice(std::function<void(const std::string& path)> notice);

// Whether output `path` lands on the program's standard output: "-", a name of it
// (/dev/stdout, /dev/fd/1), or the file, pipe or device standard output was sent to. The
// programs' own texts then go to standard error, never mixed into the output. False where it
// cannot tell (a missing folder, a console without an identity).
bool NamesStandardOutput(const std::string& path);

// An input of a run, by the identity of its file.
struct InputIdentity {
  std::string path;  // as messages name it
  os::FileIdentity identity;
};

// The identity of the file `open_as` names, links followed; nothing when there is none to
// tell (a missing file, which is never read either).
std::vector<InputIdentity> IdentitiesOf(const std::vector<std::string>& open_as,
                                        const std::vector<std::string>& paths);

// Throws OutputRefused when output `outputs[i]` lands on one of `inputs` (kInput) or on an
// output before it (kOutput), by whatever name or link: nothing would be left of that file.
// Called before the outputs are made: a new file is told by its folder and name.
void RefuseClashes(const std::vector<std::string>& outputs,
                   const std::vector<InputIdentity>& inputs);

// Throws OutputRefused (kLog) when an output lands on the report log at `log_open_as`, named
// `log_path` in messages.
void RefuseLog(const std::vector<const ExportFile*>& outputs, const std::string& log_open_as,
               const std::string& log_path);

}  // namespace check
