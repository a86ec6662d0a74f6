// What the merge tells: the report text (UTF-8, in Russian like the checker's messages) and the
// same facts as JSON.
#pragma once

#include <string>

#include "merge/merge_run.h"

namespace merge {

std::string ReportText(const MergeSummary& summary, const std::string& output);
std::string ReportJson(const MergeSummary& summary, const std::string& output);
// The JSON handed to `write` in pieces: the sources of the output frames, a line each, are
// never held whole (a 13 GB tape's take about 12 MB).
void WriteReportJson(const MergeSummary& summary, const std::string& output,
                     const MergeRun::ReportPieces& write);

}  // namespace merge
