// The split's table: each piece's row and its texts, the piece's file name, the table as CSV,
// JSON and printed lines, and the lines of SHA256SUMS.
#include "split/table.h"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "check/export/export_csv.h"
#include "check/export/frame_exports.h"
#include "platform/os/paths.h"
#include "platform/text/language.h"
#include "platform/text/text_encoding.h"
#include "split/inferred.h"

using check::Tr;

namespace split {
namespace {

// Position is the only link between this list and Fields: a column added, removed or moved here
// needs the same change there. A mismatch puts CSV values under the wrong heading, and TableJson,
// which walks the fields by index, would read past the end of this array if Fields had more.
constexpr std::string_view kColumns[] = {"capture",
                                         "piece",
                                         "first_frame",
                                         "last_frame",
                                         "first_byte",
                                         "end_byte",
                                         "first_timecode",
                                         "last_timecode",
                                         "first_recorded",
                                         "last_recorded",
                                         "format",
                                         "cut_by",
                                         "output",
                                         "first_timecode_inferred",
                                         "first_recorded_inferred",
                                         "last_timecode_inferred",
                                         "last_recorded_inferred"};

// The row's fields in the order of kColumns; the names as every export writes one, so that
// each is valid UTF-8 on one line and two names never read the same.
std::vector<nlohmann::json> Fields(const PieceRow& row) {
  // Each value keeps its JSON type (string, number or boolean), and TableCsv relies on that to
  // choose how to write the cell.
  return {check::TerminalText(row.capture),
          row.number,
          row.first_frame,
          row.last_frame,
          row.first_byte,
          row.end_byte,
          row.first_timecode,
          row.last_timecode,
          row.first_recorded,
          row.last_recorded,
          row.format,
          row.cut_by,
          check::TerminalText(row.output),
          row.first_timecode_inferred,
          row.first_recorded_inferred,
          row.last_timecode_inferred,
          row.last_recorded_inferred};
}

// The file name without its last extension; a name that is all extension keeps it.
std::string Stem(const std::string& path) {
  std::string name(check::os::FileNameOf(path));
  const std::size_t dot = name.rfind('.');
  // Only the last dot counts, so "tape.1.dv" gives "tape.1"; a dot at position 0, as in ".dv", is
  // left alone so that the stem is not empty.
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  return name;
}

std::string RecordedText(const dv::RecDateTime& recorded) {
  // Half a date is treated as none: with the empty text, PieceName falls back to the timecode.
  if (!recorded.date || !recorded.time) return {};
  return check::RecDateText(*recorded.date) + " " + check::RecTimeText(*recorded.time);
}

std::string_view Extension(Container container) {
  switch (container) {
    case Container::kMov:
      return "mov";
    case Container::kMkv:
      return "mkv";
    case Container::kDv:
      break;
  }
  return "dv";
}

}  // namespace

std::string TableCsv(const std::vector<PieceRow>& pieces) {
  std::string text;
  for (const std::string_view column : kColumns) {
    // The text is empty only before the first heading, so this test is enough here; the rows below
    // need a flag, since by then the text holds the header and a row's own first field may be
    // empty.
    if (!text.empty()) text += ',';
    text += column;
  }
  text += "\r\n";
  for (const PieceRow& row : pieces) {
    bool first = true;
    for (const nlohmann::json& field : Fields(row)) {
      if (!first) text += ',';
      first = false;
      // Numbers and booleans are dumped bare, as 12 or true. A string must not be dumped, as that
      // would give JSON quotes and backslash escapes instead of CSV quoting.
      text += field.is_string() ? check::CsvField(field.get<std::string>()) : field.dump();
    }
    text += "\r\n";
  }
  return text;
}

std::string TableJson(const std::vector<PieceRow>& pieces) {
  // Made an array explicitly: a default json value is null, so a run with no pieces would print
  // "null" instead of "[]".
  nlohmann::json table = nlohmann::json::array();
  for (const PieceRow& row : pieces) {
    nlohmann::json object = nlohmann::json::object();
    const std::vector<nlohmann::json> fields = Fields(row);
    // This json type keeps an object's keys sorted, so they come out in alphabetical order, not in
    // that of kColumns.
    for (std::size_t i = 0; i < fields.size(); ++i) object[std::string(kColumns[i])] = fields[i];
    table.push_back(std::move(object));
  }
  return table.dump(2) + "\n";
}

std::string TableText(const std::vector<PieceRow>& pieces) {
  std::string text;
  for (const PieceRow& row : pieces) {
    // The translated format is known only at run time, hence fmt::runtime; a translation asking
    // for more arguments than are passed here makes fmt throw.
    text += fmt::format(fmt::runtime(Tr("{}  кадры {}-{}")), row.output, row.first_frame,
                        row.last_frame);
    if (!row.first_timecode.empty()) {
      text += fmt::format(fmt::runtime(Tr("  тайм-код {} - {}")), row.first_timecode,
                          row.last_timecode);
    }
    if (!row.first_recorded.empty()) {
      text +=
          fmt::format(fmt::runtime(Tr("  запись {} - {}")), row.first_recorded, row.last_recorded);
    }
    text += fmt::format("  {}  ({})\n", row.format, row.cut_by);
  }
  return text;
}

std::string PieceName(std::string_view stem, int number, std::string_view recorded,
                      std::string_view timecode, Container container) {
  using detail::Replaced;
  // Three digits are a minimum width: piece 7 gives "007", piece 1000 gives "1000".
  std::string name = fmt::format("{}_{:03}", stem, number);
  if (!recorded.empty()) {
    // Windows allows no colon in a file name. "2004-05-06 07:08:09" becomes "2004-05-06_07-08-09".
    name += fmt::format("_{}", Replaced(Replaced(std::string(recorded), ' ', '_'), ':', '-'));
  } else if (!timecode.empty()) {
    // Drop-frame timecodes have a semicolon before the frames, so both separators are replaced:
    // "01:02:03;04" becomes "01-02-03-04".
    name += fmt::format("_{}", Replaced(Replaced(std::string(timecode), ':', '-'), ';', '-'));
  }
  return fmt::format("{}.{}", name, Extension(container));
}

namespace detail {
namespace {

// The texts of frame `index`'s timecode and recording date and time, read or inferred, and
// whether they were inferred; left empty where the piece tells none.
void ReadOrInferred(std::span<const SplitFrame> frames, const Piece& piece, std::size_t index,
                    std::string& timecode, bool& timecode_inferred, std::string& recorded,
                    bool& recorded_inferred) {
  if (const std::optional<FrameTimecode> found = TimecodeOf(frames, piece, index)) {
    // The table shows the tape's own frame number; the container's number goes only into a
    // rewrapped file's metadata.
    timecode = detail::TimecodeText(found->tape, found->tape.value.frames);
    timecode_inferred = found->inferred;
  }
  if (const std::optional<FrameRecorded> found = RecordedOf(frames, piece, index)) {
    recorded = RecordedText(found->value);
    recorded_inferred = found->inferred;
  }
}

}  // namespace

PieceRow RowOf(const std::string& capture, std::span<const SplitFrame> frames, const Piece& piece,
               int number, Container container) {
  PieceRow row;
  row.capture = capture;
  row.number = number;
  row.first_frame = static_cast<std::int64_t>(piece.first);
  row.last_frame = static_cast<std::int64_t>(piece.last);
  row.first_byte = frames[piece.first].start;
  // The last frame is inclusive but the end byte is exclusive. The span also covers any bytes
  // lying between the frames: two frames of 144000 bytes with 1000 between them give 289000.
  row.end_byte = frames[piece.last].end();
  FrameFormat format = piece.format;
  for (std::size_t i = piece.first; i <= piece.last; ++i) {
    // Parts the piece's first frames lacked, taken from the first frame of it that has them.
    format = UpdateFormat(frames[i].format, format);
  }
  row.format = FormatText(format);
  ReadOrInferred(frames, piece, piece.first, row.first_timecode, row.first_timecode_inferred,
                 row.first_recorded, row.first_recorded_inferred);
  ReadOrInferred(frames, piece, piece.last, row.last_timecode, row.last_timecode_inferred,
                 row.last_recorded, row.last_recorded_inferred);
  row.cut_by = piece.cut_by.empty() ? "file_start" : piece.cut_by.Words(" ");
  // The name is built from the first frame's texts, so it must come after they are filled in.
  row.output = PieceName(Stem(capture), number, row.first_recorded, row.first_timecode, container);
  return row;
}

std::string TimecodeText(const dv::VotedTimecode& timecode, unsigned frames) {
  const dv::Timecode& t = timecode.value;
  return fmt::format("{:02}:{:02}:{:02}{}{:02}", t.hours, t.minutes, t.seconds,
                     timecode.drop_frame ? ';' : ':', frames);
}

std::string Replaced(std::string text, char from, char to) {
  std::replace(text.begin(), text.end(), from, to);
  return text;
}

std::string ChecksumLine(const std::string& digest, const std::string& name) {
  // Two spaces separate digest and name, and an ordinary name goes in unchanged.
  if (name.find_first_of("\\\n") == std::string::npos) return fmt::format("{}  {}\n", digest, name);
  std::string escaped;
  // Escaping in one pass keeps the backslash written for a line break from being doubled in turn:
  // a name a\b is written as a\\b.
  for (const char c : name) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else {
      escaped += c;
    }
  }
  return fmt::format("\\{}  {}\n", digest, escaped);
}

}  // namespace detail
}  // namespace split
