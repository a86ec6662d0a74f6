// The CSV export: one row per frame of every file of the run, after a header row, and a row of
// its own for each path not read, not read whole, or without a frame. RFC 4180
// (fields with a comma, a quote, CR or LF quoted, quotes doubled, rows ending in CR LF), UTF-8,
// "." as the decimal point. Written by hand: quoting is the whole of the format, and only the
// path can need it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "check/export/frame_exports.h"

namespace check {

// `field` as one RFC 4180 field: quoted when it must be.
std::string CsvField(std::string_view field);

class CsvWriter final : public ExportWriter {
 public:
  CsvWriter();
  void FileBegin(const std::string& path, std::int64_t size) override;
  void Frame(const ExportFrame& frame) override;
  // A file not read whole, or without a frame: a row of its own after its frames'.
  void FileEnd(const FileOutcome& outcome) override;
  // A path not read: a row of its own.
  void PathNotRead(const std::string& path, PathStatus status, std::string_view reason) override;
  void RunEnd(const BatchTotals&, std::int64_t) override {}

 private:
  // A path's own row: `file_field` as the file column, every frame column empty, then the
  // path's columns.
  void PathRow(std::string_view file_field, std::string_view status,
               std::optional<std::int64_t> bytes_read, std::string_view reason);

  std::string file_field_;         // the current file's path, quoted as it must be
  std::size_t frame_columns_ = 0;  // of a frame's row, before the path's columns
};

}  // namespace check
