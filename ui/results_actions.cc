// The results view's actions on a drop's log and report.
#include "ui/results_actions.h"

#include "platform/os/paths.h"
#include "platform/output/export_file.h"
#include "scan/recording.h"

namespace ui {

// Turns a drop's log path into the folder to open and a name for its report, decides which buttons
// work, and writes the damage map's page to a file. ButtonsDrop() picks the drop that
// EnabledButtons() judges. Saving needs a page, which a drop has once its run ended without being
// stopped.
std::string ReportFolder(const DropResult& drop) {
  if (drop.log.empty()) return {};
  const std::size_t name = check::os::FileNameOf(drop.log).size();
  std::string folder = drop.log.substr(0, drop.log.size() - name);
  // The folder without its separator, but a root's own.
  if (folder.size() > 1) folder.pop_back();
  return folder;
}

std::string SuggestedReportName(const DropResult& drop) {
  std::string name = drop.log.empty() ? std::string("quorvel.log") : drop.log;
  // The folder stays in the name: "/logs/a.log" becomes "/logs/a.html".
  if (name.ends_with(".log")) name.resize(name.size() - 4);
  return name + ".html";
}

bool CanSaveReport(const DropResult& drop) { return !drop.map_page.empty(); }

const DropResult* ButtonsDrop(const Results& results, int chosen) {
  const auto& drops = results.drops();
  // A valid choice is returned even while that drop waits. Otherwise, as with -1, the latest drop
  // whose run has begun is taken, or null if there is none.
  if (chosen >= 0 && chosen < static_cast<int>(drops.size())) {
    return &drops[static_cast<std::size_t>(chosen)];
  }
  for (auto drop = drops.rbegin(); drop != drops.rend(); ++drop) {
    if (drop->state != DropState::kWaiting) return &*drop;
  }
  return nullptr;
}

ButtonStates EnabledButtons(const Results& results, int chosen) {
  const DropResult* drop = ButtonsDrop(results, chosen);
  const bool has_log = drop != nullptr && !drop->log.empty();
  return {.open_report = has_log,
          .open_folder = has_log,
          .save_report = drop != nullptr && CanSaveReport(*drop),
          .stop = results.Running()};
}

void SaveReport(const DropResult& drop, const std::string& path) {
  // The target is compared with the drop's own paths before the export file is made.
  check::RefuseClashes({path}, check::IdentitiesOf(drop.paths, drop.paths));
  check::ExportFile file(path, check::OsDisk(),
                         check::ExportRules{.recording = check::HoldsDvFrames});
  // A drop without a log has no name to compare.
  if (!drop.log.empty()) check::RefuseLog({&file}, drop.log, drop.log);
  file.Write(drop.map_page);
  file.Commit();
}

}  // namespace ui
