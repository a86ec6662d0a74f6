// The CSV export: one row per frame of every file of the run, after a header row. RFC 4180
// (fields with a comma, a quote, CR or LF quoted, quotes doubled, rows ending in CR LF), UTF-8,
// "." as the decimal point. Written by hand: quoting is the whole of the format, and only the
// path can need it.
#pragma once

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
  void FileEnd() override {}
  void RunEnd(const BatchTotals&, std::int64_t) override {}

 private:
  std::string file_field_;  // the current file's path, quoted as it must be
};

}  // namespace check
