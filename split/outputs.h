// Which outputs of the split may be written where: the folder and every output checked before
// any capture is read (a long scan must not end in a refusal that could have come at once), a
// refusal told in the split's words, and the list files (the table, SHA256SUMS) made aside at
// the start and put in place at the end.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/os/output.h"
#include "platform/output/export_file.h"
#include "platform/text/language.h"

namespace split::detail {

// The words a piece is named by in messages about outputs.
inline constexpr const char* kPieceWhat = check::Mark("кусок");
inline constexpr std::string_view kChecksumsName = "SHA256SUMS";

// An existing file an output was refused over, told as the split's.
[[noreturn]] void ThrowRefused(const check::OutputRefused& refused, std::string_view what);

// Throws SplitError where an output named `what` may not replace the existing file at
// `place`: one the user may not write, one holding DV frames, or any without `replace`.
void RefuseReplacing(const std::string& path, std::string_view what,
                     const check::os::OutputPlace& place, bool replace, check::Disk& disk);

// The folder must be there and take new files (unless `dry_run`: nothing is written) before any
// capture is read: a long first pass must not end in a refusal that could have come at once.
void CheckFolder(const std::string& folder, bool dry_run);

// An output of the split, and the words that name it in messages.
struct Output {
  std::string path;
  std::string_view what;
  bool replace;  // an existing file there may be replaced
};

// No output lands on a capture or on another output, by whatever name or link, and none
// replaces an existing file unless allowed: all told before the first byte is written.
void CheckOutputs(const std::vector<Output>& outputs,
                  const std::vector<check::InputIdentity>& inputs, check::Disk& disk);

// The table or SHA256SUMS, made aside before any capture is read and put in place at the end.
class ListFile {
 public:
  ListFile(const Output& output, check::Disk& disk);
  void WriteAndCommit(std::string_view text);

 private:
  [[noreturn]] void Fail(const check::ExportWriteError& error);

  std::string_view what_;
  std::unique_ptr<check::ExportFile> file_;
};

}  // namespace split::detail
