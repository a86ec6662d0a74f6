// The window loop over one input file: from position 0, a window of two frames is searched
// for a frame start at its offsets 0 ... 144000; the next window begins where a found frame
// ends, or 144000 bytes on. Large files are scanned by several threads at once, each from its
// own segment of the file, and the steps are handed on in file order, exactly the ones a scan
// front to back takes. Every frame it tells, the loop's and those of every format, is a
// ScannedFrame.
#pragma once

#include <cstdint>
#include <functional>
#include <system_error>

#include "dv/format.h"
#include "dv/format_info.h"
#include "dv/frame_analysis.h"
#include "platform/input_file.h"

namespace check {

// A frame the scan tells, one model for every format (dv/format.h). The window loop takes
// 144000 bytes that pass the 625/50 frame test, or a 625/50 channel laid out at a window's
// start that no longer passes it (dv/damaged_frame.h), read as far as the next whole frame
// starts, its blocks not at their places lost: its frames are of `&dv::kDv25_625`, the format
// the report checks. Asked for every format, the scan tells the frames of each as found: a
// DVCPRO50 or HD frame is one frame of all its channels, where the loop takes each 144000-byte
// channel as a frame of its own. Small, since the threads keep every one they find: a frame's
// detailed analysis (dv::FormatFrameInfo) travels beside it, only when read.
struct ScannedFrame {
  std::int64_t start = 0;  // file position of the frame's first byte
  // The bytes of the file it spans: its format's frame size, or less where a frame was cut
  // short, or where a frame of several channels lost one.
  std::int64_t size = 0;
  const dv::Format* format = &dv::kDv25_625;
  dv::VideoErrorCount count;  // over all its channels
  // Within the scan only: channel `piece` of a frame of `format` that is not whole here, read
  // as one channel (count and info over that channel); the sink gets whole frames of its
  // channels, the ones not found lost.
  int piece = -1;
  // Read from blocks laid out as a frame that passes no frame test: count.lost_blocks of its
  // video blocks were not at their places, or not in the file.
  bool laid_out = false;
  // The timecode as the report renders it (dv::ReadDVTimecode over the frame's first channel);
  // read only for a damaged frame.
  bool has_timecode = false;
  dv::TimecodeText timecode;
  std::int64_t end() const { return start + size; }
};

// A frame the window loop does not take (of a format other than 625/50 DV25, as its frame test
// tells), found where the loop's window found none it takes.
struct UncheckedFrame {
  std::int64_t start = 0;
  const dv::Format* format = nullptr;
  std::int64_t size = 0;  // bytes of the file it spans
  bool laid_out = false;  // read from blocks laid out as a frame (ScannedFrame::laid_out)
};

class ScanSink {
 public:
  virtual ~ScanSink() = default;
  // The window loop's frames, each of `&dv::kDv25_625`.
  virtual void Frame(const ScannedFrame& frame) = 0;
  // In file order among themselves, each start once; only when ScanOptions::find_unchecked.
  virtual void Unchecked(const UncheckedFrame& /*frame*/) {}
  // Only when ScanOptions::all_formats: every frame of every format, in file order, each after
  // the frames of other formats before it and before the loop's frames (Frame) it holds; no
  // two overlap. `info` is the frame's detailed analysis with ScanOptions::read_info, else null.
  virtual void AnyFormat(const ScannedFrame& /*frame*/, const dv::FormatFrameInfo* /*info*/) {}
  // After each window, with the position the next one starts at.
  virtual void Stepped(std::int64_t next_position) = 0;
  // Now and then while waiting for the threads, so that a front end can repaint.
  virtual void Waiting() = 0;
};

struct ScanOptions {
  // The segment of the file each thread takes at a time, and the most threads used (0: one
  // per processor). A file of at most two segments is scanned by the calling thread alone.
  std::int64_t segment_size = std::int64_t{16} << 20;
  unsigned threads = 0;
  // Whether the bytes [start, end) are in memory already (unset: ask the OS's page cache).
  // Only such segments are scanned by other threads; the calling thread reads the rest front
  // to back, which is what a disk does best.
  std::function<bool(std::int64_t start, std::int64_t end)> in_memory;
  // Whether the offsets of each window before the frame it finds (all of them, 0 ... 143999,
  // when it finds none) are searched again for frames of the other DV formats
  // (ScanSink::Unchecked), each such frame skipped whole. Where frames follow one another
  // this costs next to nothing.
  bool find_unchecked = false;
  // Whether the frames of every format are told (ScanSink::AnyFormat; in place of
  // ScanSink::Unchecked, which is then not called).
  bool all_formats = false;
  // With all_formats: whether each frame's detailed analysis is read (ScanSink::AnyFormat's
  // info), in the thread that found the frame, where its bytes are. Off, the scan visits no
  // more of a frame than the report needs.
  bool read_info = false;
};

// Scans `file` from its start to its size when opened, calling `sink` in the calling thread in
// file order. Returns the OS's error when a read fails, InputError::kShortened when the file
// ends before that size (it got shorter meanwhile); the windows before it were scanned.
// An exception thrown by `sink` ends the scan and is passed on; so does one in a thread (out of
// memory among them), once the windows before the segment it took were handed on.
std::error_code ScanFrames(const InputFile& file, ScanSink& sink, const ScanOptions& options = {});

}  // namespace check
