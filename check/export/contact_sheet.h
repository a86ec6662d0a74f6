// The map's contact sheet: under each file's timeline the small pictures of its worst damaged
// frames (sheet_choice.h), embedded in the page as data: URIs, each with its number, position,
// recorded timecode and damaged blocks; clicking one opens it large, marked and as it plays,
// side by side. The chosen frames' bytes are read again once the file's last frame is seen,
// and drawn by painters in threads of their own as the writer ends the file. The pictures come
// through a SheetPainter, which this library only names: the painters are made on the first
// damaged frame to be drawn, so that a map of clean files loads no decoder.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "check/export/sheet_choice.h"
#include "dv/frame_analysis.h"
#include "platform/input_file.h"

namespace check {

// One picture as a PNG, and its size as the page shows it.
struct SheetPicture {
  std::string png;  // empty: none
  int width = 0;
  int height = 0;
};

struct SheetPictures {
  SheetPicture thumbnail;  // its damaged blocks marked
  SheetPicture marked;     // large, when asked for
  SheetPicture plain;      // large, as the frame plays
  // Why the decoder refused the frame, in its words: shown in place of its pictures.
  std::string refused;
};

// Draws the pictures of damaged frames; one per thread.
class SheetPainter {
 public:
  virtual ~SheetPainter() = default;
  // `frame` from `read`, what the file holds from its first byte over its size: the thumbnail
  // `thumb_width` pixels wide and, where `large_width` > 0, the large pictures that wide, each
  // in the frame's shape. A frame the decoder refuses gets `refused`; what else is thrown ends
  // the map.
  virtual SheetPictures Draw(const SheetFrame& frame, dv::Bytes read, int thumb_width,
                             int large_width) = 0;
};

// A painter, or null with `why` (UTF-8, the program's words) where no pictures can be drawn.
using SheetPainterMaker = std::function<std::unique_ptr<SheetPainter>(std::string* why)>;

// `bytes` in base64, as a data: URI carries them.
std::string Base64(std::string_view bytes);

class ContactSheet {
 public:
  // At most this many frames a file, each thumbnail this wide: with their captions a few rows
  // of a window, some 1.5 MB of the page however damaged the file.
  static constexpr std::size_t kFrames = 40;
  static constexpr int kThumbWidth = 128;
  // The worst frames a file have large pictures, as long as their PNGs (marked and plain) keep
  // within the budget; the others open their thumbnail enlarged.
  static constexpr std::size_t kLargeFrames = 12;
  static constexpr std::size_t kLargeBytes = 2'400'000;
  static constexpr int kLargeWidth = 640;

  explicit ContactSheet(SheetPainterMaker make);
  ContactSheet(const ContactSheet&) = delete;
  ContactSheet& operator=(const ContactSheet&) = delete;
  ~ContactSheet();

  void FileBegin();
  // The file as opened: valid until LastFrameSeen.
  void FileOpened(const InputFile& file) { file_ = &file; }
  void Frame(const ExportFrame& frame) { choice_.Frame(frame); }
  // In the run's thread, the file still open: the chosen frames' bytes read again.
  void LastFrameSeen();
  // The file's sheet, drawn: nothing for a file without damaged frames; where no picture can
  // be drawn, the one line of the page that says why.
  void Append(std::string& text);
  // The viewer every sheet of the page opens, once, after the last: nothing without a sheet.
  void AppendViewer(std::string& text) const;

 private:
  struct Entry {
    SheetFrame frame;
    std::vector<std::uint8_t> read;
    std::string read_error;  // why its bytes could not be read again
    bool large = false;
    SheetPictures pictures;
  };
  // Painters for `count` frames at once, kept from file to file; false when none can be had.
  bool HavePainters(std::size_t count);
  void Paint();
  void KeepLargeWithinBudget();

  SheetPainterMaker make_;
  const InputFile* file_ = nullptr;
  SheetChoice choice_{kFrames};
  std::vector<Entry> entries_;
  std::vector<std::unique_ptr<SheetPainter>> painters_;
  std::optional<std::string> unavailable_;  // why no painter could be made
  bool told_unavailable_ = false;
  bool any_sheet_ = false;
};

}  // namespace check
