// A file's head scanned for a DV frame of any format, to tell a recording from anything else.
#include "scan/recording.h"

#include <cstdint>
#include <memory>
#include <system_error>

#include "platform/input_file.h"
#include "scan/frame_scan.h"

namespace check {
namespace {

// How far into a file a recording's first frame is looked for: past the header of an AVI or a
// MOV, which ends long before this.
constexpr std::int64_t kRecordingHead = std::int64_t{4} << 20;

// Ends the look at a file's head: at its first frame, or past kRecordingHead.
struct HeadLooked {
  bool frame;
};

class HeadSink final : public ScanSink {
 public:
  void Frame(const ScannedFrame&) override { throw HeadLooked{true}; }
  void AnyFormat(const ScannedFrame&, const dv::FormatFrameInfo*) override {
    throw HeadLooked{true};
  }
  void Stepped(std::int64_t next_position) override {
    if (next_position > kRecordingHead) throw HeadLooked{false};
  }
  void Waiting() override {}
};

}  // namespace

bool HoldsDvFrames(const std::string& path, Disk& disk) {
  std::error_code error;
  const std::unique_ptr<InputFile> file = InputFile::Open(path, error, disk);
  if (!file || file->size() <= 0) return false;
  HeadSink sink;
  ScanOptions options;
  options.threads = 1;
  options.all_formats = true;
  try {
    ScanFrames(*file, sink, options);
  } catch (const HeadLooked& looked) {
    return looked.frame;
  }
  return false;
}

}  // namespace check
