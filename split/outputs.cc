// The checks of the split's outputs before any reading, a refusal in the split's words, and the
// list files written aside.
#include "split/outputs.h"

#include <fmt/format.h>

#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "scan/recording.h"
#include "split/split_error.h"

using check::Tr;

namespace split::detail {

namespace os = check::os;

// Only the recording reason has its own message; every other reason gets the one that offers
// --force, so a reason --force cannot lift has to be told before this call, as CheckOutputs does
// for kInput.
void ThrowRefused(const check::OutputRefused& refused, std::string_view what) {
  if (refused.why() == check::OutputRefused::Why::kRecording) {
    throw SplitError(
        fmt::format(fmt::runtime(Tr("это DV-запись; {} не пишется поверх записей")), what),
        refused.path());
  }
  throw SplitError(fmt::format(fmt::runtime(Tr("{} уже есть; заменить: --force")), what),
                   refused.path());
}

void RefuseReplacing(const std::string& path, std::string_view what, const os::OutputPlace& place,
                     bool replace, check::Disk& disk) {
  // Both failures leave as SplitError: a write error keeps the OS's code, a refusal gets its words
  // from ThrowRefused.
  try {
    check::RefuseReplacing(
        path, place, check::ExportRules{.recording = check::HoldsDvFrames, .replace = replace},
        disk);
  } catch (const check::ExportWriteError& error) {
    throw SplitError(fmt::format(fmt::runtime(Tr("не удалось записать: {}")), what), path,
                     error.os_error());
  } catch (const check::OutputRefused& refused) {
    ThrowRefused(refused, what);
  }
}

void CheckFolder(const std::string& folder, bool dry_run) {
  std::error_code error;
  const check::FileKind kind = os::KindOf(folder, error);
  // Tested before the folder check, since kUnknown differs from kFolder too and would otherwise be
  // told as "not a folder".
  if (kind == check::FileKind::kUnknown) {
    throw SplitError(Tr("не удалось открыть папку для кусков"), folder, error);
  }
  if (kind != check::FileKind::kFolder) {
    // A plain file in the folder's place may leave `error` empty; not_a_directory then stands in,
    // so the exception still carries a cause.
    throw SplitError(Tr("это не папка"), folder,
                     error ? error : std::make_error_code(std::errc::not_a_directory));
  }
  if (dry_run) return;
  // A file made aside and removed: the way the pieces will be made, so that what refuses them
  // refuses it.
  os::FileHandle probe{};
  std::string probe_path;
  // "piece" only shapes the name: the file to remove afterwards is the one CreateAside reports in
  // `probe_path`.
  error = os::CreateAside(os::JoinPath(folder, "piece"), probe, probe_path);
  if (error) throw SplitError(Tr("в папку нельзя записать"), folder, error);
  os::CloseWritten(probe);
  os::RemoveQuietly(probe_path);
}

void CheckOutputs(const std::vector<Output>& outputs,
                  const std::vector<check::InputIdentity>& inputs, check::Disk& disk) {
  // Kept in the order of `outputs`, because the refusal names its outputs by index: output() of 2
  // is read back as outputs[2].
  std::vector<std::string> paths;
  for (const Output& output : outputs) paths.push_back(output.path);
  try {
    check::RefuseClashes(paths, inputs);
  } catch (const check::OutputRefused& refused) {
    const Output& output = outputs[refused.output()];
    // Settled before other_output() is used as an index: here the other side is a capture, named
    // by other(), not an entry of `outputs`.
    if (refused.why() == check::OutputRefused::Why::kInput) {
      throw SplitError(
          fmt::format(fmt::runtime(Tr("{} - это запись {}; записи не перезаписываются")),
                      output.what, refused.other()),
          refused.path());
    }
    const Output& other = outputs[refused.other_output()];
    // Pieces are recognised by their translated words, so an Output for a piece must carry
    // Tr(kPieceWhat) in `what`, or the clash gets the general message below.
    if (output.what == Tr(kPieceWhat) && other.what == Tr(kPieceWhat)) {
      throw SplitError(Tr("кусок: это имя получили два куска; запишите записи с одинаковыми "
                          "именами в разные папки"),
                       refused.path());
    }
    throw SplitError(fmt::format(fmt::runtime(Tr("{} - тот же файл, что {} {}")), output.what,
                                 other.what, refused.other()),
                     refused.path());
  }
  for (const Output& output : outputs) {
    os::OutputPlace place;
    if (os::PlaceOf(output.path, place)) continue;  // told when it is made
    // Only a place that would replace something is checked for DV frames and permission; the other
    // ways pass here.
    if (place.way == os::OutputPlace::Way::kReplace) {
      RefuseReplacing(output.path, output.what, place, output.replace, disk);
    }
  }
}

// `what_` is a view, read again if WriteAndCommit fails, so the text behind `output.what` must
// outlive this object. It is set before the body runs, which lets Fail use it here.
ListFile::ListFile(const Output& output, check::Disk& disk) : what_(output.what) {
  try {
    file_ = std::make_unique<check::ExportFile>(
        output.path, disk,
        check::ExportRules{.recording = check::HoldsDvFrames, .replace = output.replace});
  } catch (const check::ExportWriteError& error) {
    Fail(error);
  } catch (const check::OutputRefused& refused) {
    ThrowRefused(refused, what_);
  }
}

void ListFile::WriteAndCommit(std::string_view text) {
  try {
    // A failed Write skips Commit, so text written in part is not put in place.
    file_->Write(text);
    file_->Commit();
  } catch (const check::ExportWriteError& error) {
    Fail(error);
  }
}

void ListFile::Fail(const check::ExportWriteError& error) {
  throw SplitError(fmt::format(fmt::runtime(Tr("не удалось записать: {}")), what_), error.path(),
                   error.os_error());
}

}  // namespace split::detail
