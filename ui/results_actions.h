// What the results view's buttons do with a drop, whichever toolkit has the buttons: the log
// and its folder to open, and the drop's report saved as an HTML page (the damage map's) aside
// and renamed into its place, never over an input of the drop or its log.
#pragma once

#include <string>

#include "ui/results.h"

namespace ui {

// The folder the drop's log lies in; empty before it has one.
std::string ReportFolder(const DropResult& drop);
// A name to offer for the saved report: the log's, with ".html" for ".log".
std::string SuggestedReportName(const DropResult& drop);
// Whether there is a report to save: the drop's check ended and made its page.
bool CanSaveReport(const DropResult& drop);

// The drop the buttons act on: the chosen file's (`chosen`, its place in Results::drops(); -1
// for none), else the latest whose check began; null before any.
const DropResult* ButtonsDrop(const Results& results, int chosen);
// Which buttons can be pressed now.
struct ButtonStates {
  bool open_report = false;
  bool open_folder = false;
  bool save_report = false;
  bool stop = false;
};
ButtonStates EnabledButtons(const Results& results, int chosen);
// Writes the drop's page to `path`. Throws check::OutputRefused (an input of the drop, its log,
// a recording) or check::ExportWriteError, `path` then left as it was.
void SaveReport(const DropResult& drop, const std::string& path);

}  // namespace ui
