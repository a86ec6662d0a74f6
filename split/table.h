// The split's table: a row for each piece with the texts it is known by (its frames, bytes,
// timecodes, recording dates, format, the rules that cut it, its file's name), and the ways it
// is written out: CSV, JSON, the lines the program prints, and SHA256SUMS's lines.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dv/format_info.h"
#include "split/cut_plan.h"
#include "split/rewrap.h"

namespace split {

// One piece, as the table has it.
struct PieceRow {
  std::string capture;
  int number = 0;  // 1, 2, ... within its capture
  std::int64_t first_frame = 0;
  std::int64_t last_frame = 0;
  std::int64_t first_byte = 0;  // of its first frame in the capture
  std::int64_t end_byte = 0;    // just past its last frame
  // "hh:mm:ss:ff" of its first frame and of its last, each read or inferred (inferred.h);
  // empty where no frame of the piece has one.
  std::string first_timecode;
  std::string last_timecode;
  std::string first_recorded;  // "YYYY-MM-DD hh:mm:ss" likewise
  std::string last_recorded;
  std::string format;  // FormatText
  std::string cut_by;  // the rules' words, "file_start" for a capture's first piece
  std::string output;  // the file's name in the folder
  // Whether the first and the last frame's timecode and recording date were inferred, not read.
  bool first_timecode_inferred = false;
  bool first_recorded_inferred = false;
  bool last_timecode_inferred = false;
  bool last_recorded_inferred = false;
};

// The table as CSV (RFC 4180, a header row) and as JSON (an array of objects).
std::string TableCsv(const std::vector<PieceRow>& pieces);
std::string TableJson(const std::vector<PieceRow>& pieces);
// The pieces as the program prints them, a line each.
std::string TableText(const std::vector<PieceRow>& pieces);

// The piece's file name: "<stem>_<NNN>_<YYYY-MM-DD_hh-mm-ss>.<ext>", the timecode
// "hh-mm-ss-ff" where no recording date and time is known, neither where none is.
std::string PieceName(std::string_view stem, int number, std::string_view recorded,
                      std::string_view timecode, Container container);

namespace detail {

// The table's row of `piece`, the number `number` of the capture at `capture` whose frames are
// `frames`; its first texts its first frame's, its last ones its last frame's, each read or
// inferred.
PieceRow RowOf(const std::string& capture, std::span<const SplitFrame> frames, const Piece& piece,
               int number, Container container);

// "hh:mm:ss:ff", or "hh:mm:ss;ff" where the timecode counts drop-frame; `frames` the frame
// number's, which in 720p counts pairs of frames.
std::string TimecodeText(const dv::VotedTimecode& timecode, unsigned frames);

// `text` with each of `from` made `to`.
std::string Replaced(std::string text, char from, char to);

// A line of SHA256SUMS as `sha256sum -c` reads it: a name with a backslash or a line break in it
// has them escaped, and the line starts with a backslash.
std::string ChecksumLine(const std::string& digest, const std::string& name);

}  // namespace detail
}  // namespace split
