// Whether a file is a DV recording: the test every output of the programs is handed
// (platform/output/export_file.h's RecordingTest), so that none replaces a capture named by
// mistake; the settings file keeps off recordings by it too.
#pragma once

#include <string>

#include "platform/disk.h"

namespace check {

// Whether the file at `path` holds a DV frame of any format in its first megabytes, as a
// capture does (past an AVI's or a MOV's header) and no export or report ever does. A file
// that cannot be read is taken for no recording.
bool HoldsDvFrames(const std::string& path, Disk& disk = OsDisk());

}  // namespace check
