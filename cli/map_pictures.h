// The pictures of the map's contact sheet as quorvel-check draws them: each damaged frame
// rebuilt whole from what the file holds (pictures/frame_bytes.h) and drawn by a
// pictures::FramePainter, its thumbnail marked and its large pictures marked and as it plays.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "check/export/contact_sheet.h"
#include "pictures/painter.h"

namespace cli {

using PainterMaker = std::function<std::unique_ptr<pictures::FramePainter>(std::string* why)>;

// Painters made by `make` (pictures::MakePainter), each when the sheet first asks for one.
check::SheetPainterMaker MapPictures(PainterMaker make = pictures::MakePainter);

}  // namespace cli
