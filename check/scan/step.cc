// The window loop, front to back or by several threads at once.
//
// The loop's next window depends on nothing but where the current one starts, so a thread
// may start the loop anywhere and its steps agree with the front-to-back loop from the first
// position the two share. Each thread takes a segment of the file and records its steps from
// the segment's start; the calling thread follows the front-to-back loop, taking over a
// segment's recorded steps from the first position it shares with them (in DV, the second
// frame start in the segment). Before that it needs no byte of its own where the thread found
// the segment clear of frame starts, and steps itself only where it did not.
//
// A window whose start is no frame start is also read for a frame laid out there that passes
// no frame test (dv/damaged_frame.h): at the near offsets where a frame's first two blocks could
// start, and at its start when a frame ended there. That depends on the window's start, and on
// whether a frame ended there, so a thread records both with its steps, and for its clear part
// each place a channel could be laid out: the calling thread skips only windows that could find
// none.
#include "check/frame_scan.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "check/os/file.h"
#include "dv/block_word.h"
#include "dv/damaged_frame.h"
#include "dv/dif_layout.h"

namespace check {
namespace {

// A window is two frames long; a frame is sought at its offsets 0 ... 144000, so one found
// always lies wholly inside it.
constexpr std::size_t kWindowSize = 2 * dv::kFrameSize;
constexpr std::int64_t kLastCandidate = dv::kFrameSize;
static_assert(kWindowSize <= BufferedReader::kMaxWant);
// A window that finds no frame is searched for frames of other formats at the offsets it owns
// alone (the next window starts at kLastCandidate), each wholly inside the bytes read.
constexpr std::size_t kUncheckedWindowSize = kLastCandidate + dv::kMaxFrameSize;
static_assert(kUncheckedWindowSize <= BufferedReader::kMaxWant);
// The offsets searched first, where the next frame nearly always starts.
constexpr std::size_t kNearLastCandidate = 16 << 10;
constexpr std::size_t kNearWindowSize = dv::kFrameSize + kNearLastCandidate;
// A frame laid out at a near offset, and the offsets after it where a whole frame may start.
constexpr std::size_t kDamagedWindowSize = kNearLastCandidate + 2 * dv::kFrameSize;
static_assert(kDamagedWindowSize <= kUncheckedWindowSize);
// Fewer bytes than half a channel's blocks hold no channel laid out.
constexpr std::size_t kMinLaidOut = dv::kSequences525 * dv::kBlocksPerSequence / 2 * dv::kBlockSize;
constexpr auto kMinLaidOutSpan = static_cast<std::int64_t>(kMinLaidOut);

// What CountVideoErrors answers for a frame whose video blocks all have STA 0.
constexpr dv::VideoErrorCount kCleanFrame = [] {
  dv::VideoErrorCount count;
  count.video_blocks = dv::kVideoBlocksPerFrame;
  count.sta[0] = dv::kVideoBlocksPerFrame;
  return count;
}();

// The bytes from `position` on, no more than `want`.
dv::Bytes WindowAt(BufferedReader& reader, std::int64_t position, std::size_t want) {
  const dv::Bytes bytes = reader.BytesAt(position, want);
  return bytes.first(std::min(bytes.size(), want));
}

// Offsets of a window that pass the first two blocks of a frame without starting one, after
// which the search for frames of other formats gives the window up: in DV data they are next
// to none (the next two blocks' IDs differ), while crafted data can have one at every sixth
// offset, and each costs a look at the blocks after it.
constexpr int kMaxFalseCandidates = 64;

// What a step reads of a frame, and what it finds besides the loop's frames.
struct StepOptions {
  bool find_unchecked = false;
  bool all_formats = false;
  bool read_info = false;
};
struct StepFinds {
  std::vector<UncheckedFrame> unchecked;  // without all_formats
  std::vector<FormatFrame> any;           // with all_formats
  // The first position at which a search for frames of other formats gave up the rest of its
  // window (kMaxFalseCandidates): nothing found tells of the offsets from there on.
  std::int64_t given_up_at = INT64_MAX;
  // Where a frame laid out is rebuilt (LaidOutFrame::rebuilt), kept from step to step. Each
  // thread has its own: no thread-local storage, whose destructors some platforms' thread
  // libraries run wrongly at a thread's end.
  std::vector<std::uint8_t> scratch;
  void clear() {
    unchecked.clear();
    any.clear();
    given_up_at = INT64_MAX;
  }
};

// The frame of `format` in `bytes` (its frame_size() bytes), `damaged` as its frame test told.
void ReadFormatFrame(dv::Bytes bytes, const dv::Format& format, bool damaged, bool read_info,
                     FormatFrame& frame) {
  frame.format = &format;
  if (damaged) {
    dv::CountVideoErrors(bytes, format, frame.count);
    frame.has_timecode = dv::ReadDVTimecode(bytes, frame.timecode);
  } else {
    frame.count = dv::CleanVideoCount(format);
    frame.has_timecode = false;
  }
  if (read_info) dv::ReadFrameInfo(bytes, format, frame.count, frame.info);
}

// The frames of other formats starting at the window's offsets 0 ... `limit` - 1, where the
// window loop took none; each found is skipped whole. The window's own bytes hold the first
// blocks of every offset; the largest frame's bytes are asked for only where those could start
// one.
void FindOtherFormats(BufferedReader& reader, std::int64_t position, std::size_t limit,
                      const StepOptions& options, StepFinds& finds) {
  // Enough for the smallest frame at each offset: no more bytes are carried at each refill
  // than the window loop's own, where only a container's few bytes precede each frame.
  const std::size_t want = limit - 1 + dv::kMinFrameSize;
  std::size_t from = 0;
  for (int false_candidates = 0; from < limit && false_candidates < kMaxFalseCandidates;) {
    const dv::Bytes window = WindowAt(reader, position, want);
    if (window.size() <= from) return;
    const std::size_t at = dv::FindFrameCandidate(window.subspan(from), limit - 1 - from);
    if (at == dv::kNoFrame) return;
    const std::size_t offset = from + at;
    // A 625/50 header here failed the loop's own frame test, whose first channel a frame of
    // every 625/50 format has to pass.
    const dv::Format* format = nullptr;
    bool damaged = false;
    dv::Bytes bytes;
    if (dv::SystemOf(window.data() + offset) != dv::DvSystem::k625_50) {
      // No more bytes than the format its first channel names takes (the window holds that
      // channel): what a step asks for, the reader carries over at each refill.
      const dv::Format* named = dv::NamedFormat(window.subspan(offset));
      if (named != nullptr) {
        bytes = WindowAt(reader, position, offset + named->frame_size()).subspan(offset);
        format = dv::FrameFormatAt(bytes, damaged);
      }
    }
    if (format == nullptr) {
      ++false_candidates;
      from = offset + 1;
      continue;
    }
    const std::int64_t start = position + static_cast<std::int64_t>(offset);
    if (options.all_formats) {
      FormatFrame& frame = finds.any.emplace_back();
      frame.start = start;
      ReadFormatFrame(bytes.first(format->frame_size()), *format, damaged, options.read_info,
                      frame);
    } else {
      finds.unchecked.push_back({start, format, static_cast<std::int64_t>(format->frame_size())});
    }
    from = offset + format->frame_size();
  }
  if (from < limit) {
    finds.given_up_at = std::min(finds.given_up_at, position + static_cast<std::int64_t>(from));
  }
}

// The loop's frame `frame`, at `at` in the window at `position`, as a frame of its format:
// the first channel of a DVCPRO50 or HD frame stands for the whole frame. A channel of such a
// frame that is not whole here (a channel lost) is a piece of it (FormatFrame::piece).
void ReadLoopFrameFormat(BufferedReader& reader, std::int64_t position, std::size_t at,
                         dv::Bytes bytes, bool damaged, const ScannedFrame& loop_frame,
                         bool read_info, FormatFrame& frame) {
  frame.start = loop_frame.start;
  const dv::Format* named = dv::NamedFormat(bytes);
  // A later channel of a frame (the loop takes each) starts none: its bytes and the next
  // frame's are not asked for.
  if (named != nullptr && named->channels > 1 && dv::StartsFirstChannel(bytes.data(), *named)) {
    const dv::Bytes whole = WindowAt(reader, position, at + named->frame_size()).subspan(at);
    bool whole_damaged = damaged;
    const dv::Format& format = dv::FormatOf625Frame(whole, named, whole_damaged);
    if (format.channels > 1) {
      ReadFormatFrame(whole.first(format.frame_size()), format, whole_damaged, read_info, frame);
      return;
    }
    // The reader may have moved its bytes for the longer window.
    bytes = WindowAt(reader, position, at + dv::kFrameSize).subspan(at);
  }
  // One channel: the 25 Mbit/s format its header names, or as its APT tells when it names one
  // of several channels or none.
  const dv::Format* format = named;
  if (format == nullptr || format->channels > 1) {
    bool unused = damaged;
    format = &dv::FormatOf625Frame(bytes, named, unused);
  }
  frame.format = format;
  frame.count = loop_frame.count;
  frame.has_timecode = loop_frame.has_timecode;
  frame.timecode = loop_frame.timecode;
  if (read_info) dv::ReadFrameInfo(bytes, *format, frame.count, frame.info);
  if (named != nullptr && named->channels > 1 && named->system == dv::DvSystem::k625_50) {
    frame.piece = dv::ChannelOf(bytes.data(), *named);
    frame.format = named;
    frame.size = static_cast<std::int64_t>(dv::kFrameSize);
    // The frame it joins may be damaged where this channel is not.
    if (!frame.has_timecode) frame.has_timecode = dv::ReadDVTimecode(bytes, frame.timecode);
  }
}

// A frame laid out at the window's start (or at a near offset where a container's bytes come
// first) that passed no frame test: one channel, read from its blocks at their places up to
// where the next whole frame starts.
struct LaidOutFrame {
  std::size_t offset = 0;  // in the window
  std::size_t size = 0;    // bytes it spans
  dv::LaidOutChannel channel;
  std::uint32_t lost = 0;  // video blocks
  dv::Bytes rebuilt;       // the channel, each lost block rebuilt
};

// Whether a channel is laid out at the start of `bytes` (at most a frame of them).
bool LaidOutAt(dv::Bytes bytes, dv::LaidOutChannel& channel) {
  return bytes.size() >= kMinLaidOut && dv::FindLaidOutChannel(bytes, channel);
}

// The frame laid out at the window at `position`, that ends before `limit` (where the first
// whole frame the step found starts, or the step's last offset). It is looked for at the near
// offsets where a frame's first two blocks could start (a container's bytes may come first),
// and at offset 0 also when a frame ended there (`frame_ended`: its first blocks may be the
// ones lost). A whole frame the loop's test takes after the window's offsets also ends it.
bool FindLaidOutFrame(BufferedReader& reader, std::int64_t position, std::size_t limit,
                      bool limit_is_frame, bool frame_ended, std::vector<std::uint8_t>& scratch,
                      LaidOutFrame& found) {
  if (limit < kMinLaidOut) return false;
  dv::Bytes window =
      WindowAt(reader, position, std::min(limit, kNearLastCandidate) + dv::kFrameSize);
  if (window.size() < kMinLaidOut) return false;
  const std::size_t last = std::min(limit, kNearLastCandidate) - 1;
  std::size_t offset = frame_ended ? 0 : dv::FindFrameCandidate(window, last);
  while (offset != dv::kNoFrame) {
    const std::size_t end = std::min({window.size(), offset + dv::kFrameSize, limit});
    if (end > offset && LaidOutAt(window.subspan(offset, end - offset), found.channel)) break;
    if (offset >= last || window.size() <= offset + 1) return false;
    const std::size_t next = dv::FindFrameCandidate(window.subspan(offset + 1), last - offset - 1);
    offset = next == dv::kNoFrame ? dv::kNoFrame : offset + 1 + next;
  }
  if (offset == dv::kNoFrame) return false;
  const std::size_t channel_size = found.channel.sequences * dv::kSequenceSize;
  std::size_t end = std::min(offset + channel_size, limit);
  if (!limit_is_frame && offset + channel_size > limit) {
    // The channel reaches past the offsets the step searched: a whole frame starting there
    // ends it.
    window = WindowAt(reader, position, offset + channel_size + dv::kFrameSize);
    const std::size_t from = limit + 1;
    if (window.size() > from && offset + channel_size > from) {
      const std::size_t at =
          dv::FindFrameStart(window.subspan(from), offset + channel_size - 1 - from);
      end = at == dv::kNoFrame ? offset + channel_size : from + at;
    } else {
      end = offset + channel_size;
    }
  }
  window = WindowAt(reader, position, end);
  end = std::min(end, window.size());
  found.offset = offset;
  found.size = end - offset;
  // The header pointer must lie in the bytes asked for last.
  const dv::Bytes bytes = window.subspan(offset, found.size);
  dv::ReadLaidOutChannel(bytes, found.channel.system, found.channel);
  // Made only where a frame is laid out: clean data needs none.
  if (scratch.size() < dv::kFrameSize) scratch.resize(dv::kFrameSize);
  const std::span<std::uint8_t> out = std::span(scratch).first(channel_size);
  found.lost = dv::RebuildChannel(bytes, found.channel, out);
  found.rebuilt = out;
  return true;
}

// The format a laid-out channel's rebuilt header names, as one channel of its system
// (`channel`); where it
// names a DVCPRO50 or HD frame of its system, that frame's format and which channel of it this
// is (FormatFrame::piece).
struct LaidOutFormat {
  const dv::Format* channel = nullptr;
  const dv::Format* whole = nullptr;
  int piece = -1;
};

LaidOutFormat FormatOfLaidOut(const LaidOutFrame& laid_out) {
  const std::uint8_t* header = laid_out.rebuilt.data();
  const dv::Format* named = dv::NamedFormat(laid_out.rebuilt);
  LaidOutFormat format{named};
  // A header of another system than the blocks lay out names no format of this channel.
  if (named == nullptr || named->channels > 1 || named->system != laid_out.channel.system) {
    format.channel = &dv::OneChannelFormat(laid_out.channel.system, dv::AptOf(header));
  }
  if (named != nullptr && named->channels > 1 && named->system == laid_out.channel.system) {
    format.whole = named;
    format.piece = dv::ChannelOf(header, *named);
  }
  return format;
}

// Whether the loop's own frame test takes the frame at the start of `bytes`: its twelve
// sequences, whatever its header's system. A 525/60 frame followed by another fails it at the
// eleventh sequence's header, which is looked at first.
bool LoopTakes(dv::Bytes bytes) {
  using dv::block_word::ExpectedWord;
  using dv::block_word::kIdMask;
  using dv::block_word::WordAt;
  if (bytes.size() < dv::kFrameSize) return false;
  const std::uint8_t* const eleventh = bytes.data() + dv::kMinFrameSize;
  if (((WordAt(eleventh) ^ ExpectedWord(dv::kSequences525, 0)) & kIdMask) != 0) return false;
  return dv::IsFrameStart(bytes);
}

// With every format asked for, a frame of the 525/60 system that starts the window is taken
// whole before the 625/50 search, which would try each of its offsets in vain: where such frames
// follow one another, each window starts at the next. One the loop's own test takes at the
// window's start stays the loop's; a 625/50 frame test that would pass inside a whole frame of
// the other system (only crafted data has one) is not made.
// Returns the frame's format, or null where no such frame starts the window.
const dv::Format* TakeOtherSystemAtStart(BufferedReader& reader, std::int64_t position,
                                         const StepOptions& options, StepFinds& finds) {
  const dv::Bytes head = WindowAt(reader, position, dv::kMinFrameSize);
  if (head.size() < dv::kMinFrameSize || dv::SystemOf(head.data()) == dv::DvSystem::k625_50 ||
      dv::FindFrameCandidate(head, 0) != 0) {
    return nullptr;
  }
  const dv::Format* named = dv::NamedFormat(head);
  if (named == nullptr) return nullptr;
  const dv::Bytes bytes = WindowAt(reader, position, std::max(named->frame_size(), dv::kFrameSize));
  bool damaged = false;
  const dv::Format* format = dv::FrameFormatAt(bytes, damaged);
  if (format == nullptr || LoopTakes(bytes)) return nullptr;
  FormatFrame& frame = finds.any.emplace_back();
  frame.start = position;
  ReadFormatFrame(bytes.first(format->frame_size()), *format, damaged, options.read_info, frame);
  return format;
}

// The loop's frames one window found, in file order: a frame laid out at its start that
// passes no frame test, and the frame its test takes.
struct LoopFrames {
  std::array<ScannedFrame, 2> frames;
  int count = 0;
  ScannedFrame& Add() { return frames[static_cast<std::size_t>(count++)]; }
  // Whether the last of them ends at `next`, where the next step starts.
  bool EndAt(std::int64_t next) const {
    if (count == 0) return false;
    const ScannedFrame& last = frames[static_cast<std::size_t>(count - 1)];
    return last.start + last.size == next;
  }
};

// Where the first frame of every format a step found from `any_from` on starts in its window,
// or `otherwise`.
std::size_t FirstOtherAt(const StepFinds& finds, std::size_t any_from, std::int64_t position,
                         std::size_t otherwise) {
  if (finds.any.size() <= any_from) return otherwise;
  return std::min(otherwise, static_cast<std::size_t>(finds.any[any_from].start - position));
}

// A frame laid out at the window's start, before the frame the step found at `limit` (or
// before its last offset): one of the loop's (625/50), or of another format as the step
// tells those; inserted among the other formats' finds before `any_from`/`unchecked_from`'s.
void TakeLaidOutFrame(BufferedReader& reader, std::int64_t position, std::size_t limit,
                      bool limit_is_frame, bool frame_ended, const StepOptions& options,
                      StepFinds& finds, std::size_t any_from, std::size_t unchecked_from,
                      LoopFrames& loop) {
  const bool find_others = options.find_unchecked || options.all_formats;
  // With every format asked for, a whole frame of another format ends it too. Without, such
  // frames are only counted, and the loop's frames stay what its own windows tell.
  if (options.all_formats) {
    const std::size_t other = FirstOtherAt(finds, any_from, position, limit);
    if (other < limit) {
      limit = other;
      limit_is_frame = true;
    }
  }
  LaidOutFrame laid_out;
  if (!FindLaidOutFrame(reader, position, limit, limit_is_frame, frame_ended, finds.scratch,
                        laid_out)) {
    return;
  }
  const std::int64_t start = position + static_cast<std::int64_t>(laid_out.offset);
  const bool loop_system = laid_out.channel.system == dv::DvSystem::k625_50;
  if (!loop_system && !find_others) return;
  const LaidOutFormat format = FormatOfLaidOut(laid_out);
  if (!loop_system && !options.all_formats) {
    finds.unchecked.insert(finds.unchecked.begin() + static_cast<std::ptrdiff_t>(unchecked_from),
                           {start, format.whole ? format.whole : format.channel,
                            static_cast<std::int64_t>(laid_out.size), true});
    return;
  }
  // Its counts and the timecode the report renders, once for the loop's frame and the one of
  // its format: the lost blocks among the damaged, but in no STA count.
  dv::VideoErrorCount count;
  dv::CountVideoErrors(laid_out.rebuilt, *format.channel, count);
  dv::TakeLostBlocks(count, laid_out.lost);
  dv::TimecodeText timecode;
  const bool has_timecode = dv::ReadDVTimecode(laid_out.rebuilt, timecode);
  if (loop_system) {
    ScannedFrame& frame = loop.Add();
    frame.start = start;
    frame.size = static_cast<std::int64_t>(laid_out.size);
    frame.laid_out = true;
    frame.count = count;
    frame.has_timecode = has_timecode;
    frame.timecode = timecode;
  }
  if (options.all_formats) {
    FormatFrame frame;
    frame.start = start;
    frame.size = static_cast<std::int64_t>(laid_out.size);
    frame.laid_out = true;
    frame.format = format.channel;
    frame.count = count;
    frame.has_timecode = has_timecode;
    frame.timecode = timecode;
    if (options.read_info) dv::ReadFrameInfo(laid_out.rebuilt, *format.channel, count, frame.info);
    if (format.whole != nullptr) {
      frame.format = format.whole;
      frame.piece = format.piece;
    }
    finds.any.insert(finds.any.begin() + static_cast<std::ptrdiff_t>(any_from), frame);
  }
}

// One window of the loop: returns where the next one starts, and the loop's frames it found
// in `loop`. Frames of other formats before the loop's frame (in the whole window when it
// finds none) go to `finds` as `options` ask, and with all_formats the loop's frames as frames
// of their format after them. Throws std::system_error when a read fails.
std::int64_t Step(BufferedReader& reader, std::int64_t position, bool frame_ended,
                  const StepOptions& options, StepFinds& finds, LoopFrames& loop,
                  bool no_loop_frame = false) {
  loop.count = 0;
  if (options.all_formats) {
    if (const dv::Format* other = TakeOtherSystemAtStart(reader, position, options, finds)) {
      return position + static_cast<std::int64_t>(other->frame_size());
    }
  }
  // In DV, raw or in a container, the next frame nearly always starts within a few bytes: a
  // frame found among the first offsets is the first of the whole window too. Asking for
  // fewer bytes first lets the reader carry fewer of them over at each refill.
  bool damaged = false;
  std::size_t at = dv::kNoFrame;
  if (!no_loop_frame) {
    dv::Bytes window = reader.BytesAt(position, kNearWindowSize);
    window = window.first(std::min(window.size(), kNearWindowSize));
    at = dv::FindFrameStart(window, kNearLastCandidate, damaged);
    if (at == dv::kNoFrame) {
      window = reader.BytesAt(position, kWindowSize);
      // A frame must lie wholly inside the bytes actually read from the file.
      window = window.first(std::min(window.size(), kWindowSize));
      // The near offsets hold no frame start: the search goes on after them.
      constexpr std::size_t kFar = kNearLastCandidate + 1;
      if (window.size() > kFar) {
        at = dv::FindFrameStart(window.subspan(kFar), kLastCandidate - kFar, damaged);
        if (at != dv::kNoFrame) at += kFar;
      }
    }
  }
  const bool found = at != dv::kNoFrame;
  const bool find_others = options.find_unchecked || options.all_formats;
  const std::size_t any_from = finds.any.size();
  const std::size_t unchecked_from = finds.unchecked.size();
  if (!found) {
    if (find_others) FindOtherFormats(reader, position, kLastCandidate, options, finds);
    TakeLaidOutFrame(reader, position, kLastCandidate, false, frame_ended, options, finds, any_from,
                     unchecked_from, loop);
    // With every format asked for, the next window starts after the frames found, each taken
    // whole.
    if (finds.any.size() > any_from)
      return std::max(position + kLastCandidate, finds.any.back().end());
    return position + kLastCandidate;
  }
  // The searches below may move the reader's bytes: the window is asked for again after them.
  if (find_others && at > 0) FindOtherFormats(reader, position, at, options, finds);
  if (at > 0) {
    TakeLaidOutFrame(reader, position, at, true, frame_ended, options, finds, any_from,
                     unchecked_from, loop);
  }
  ScannedFrame& frame = loop.Add();
  frame.start = position + static_cast<std::int64_t>(at);
  frame.size = static_cast<std::int64_t>(dv::kFrameSize);
  frame.laid_out = false;
  {
    const dv::Bytes bytes = WindowAt(reader, position, at + dv::kFrameSize).subspan(at);
    if (damaged) {
      dv::CountVideoErrors(bytes, frame.count);
      // The timecode is only ever reported for a damaged frame.
      frame.has_timecode = dv::ReadDVTimecode(bytes, frame.timecode);
    } else {
      frame.count = kCleanFrame;
      frame.has_timecode = false;
    }
    if (options.all_formats) {
      ReadLoopFrameFormat(reader, position, at, bytes, damaged, frame, options.read_info,
                          finds.any.emplace_back());
    }
  }
  return frame.start + static_cast<std::int64_t>(dv::kFrameSize);
}

StepOptions StepOptionsOf(const ScanOptions& options) {
  return {options.find_unchecked, options.all_formats, options.all_formats && options.read_info};
}

// How far past a window's start a step may read: a frame laid out a little after its start
// is read up to where a whole frame after it starts.
std::size_t WindowReach(const StepOptions& options) {
  return options.find_unchecked || options.all_formats ? kUncheckedWindowSize : kDamagedWindowSize;
}

// A frame of several channels put together from its pieces (FormatFrame::piece) in file order:
// each piece's counts in its channel's place, every channel not found lost whole.
class PieceJoiner {
 public:
  bool active() const { return frame_.format != nullptr; }
  const FormatFrame& frame() const { return frame_; }
  void Reset() { frame_ = {}; }

  // Whether `piece` goes on the frame in hand: the same format, right after it, a later channel.
  bool Continues(const FormatFrame& piece) const {
    return active() && piece.format == frame_.format && piece.start == frame_.end() &&
           piece.piece > last_channel_;
  }

  // A frame of all the piece's format's channels lost, then the piece in its place.
  void Begin(const FormatFrame& piece) {
    const dv::Format& format = *piece.format;
    frame_ = piece;
    frame_.piece = -1;
    frame_.laid_out = true;
    const std::uint32_t all = ChannelBlocks(format) * static_cast<std::uint32_t>(format.channels);
    frame_.count = {};
    frame_.count.video_blocks = all;
    frame_.count.damaged_blocks = all;
    frame_.count.lost_blocks = all;
    if (frame_.info.format != nullptr) {
      frame_.info.format = &format;
      frame_.info.damaged_video = {};
      frame_.info.damaged_audio = {};
      for (int s = 0; s < format.total_sequences(); ++s) {
        frame_.info.damaged_video[static_cast<std::size_t>(s)] = dv::kVideoBlocksPerSequence;
        frame_.info.damaged_audio[static_cast<std::size_t>(s)] = dv::kAudioBlocksPerSequence;
      }
    }
    Add(piece);
  }

  // The piece's channel in its place: no longer lost, its counts its own.
  void Add(const FormatFrame& piece) {
    const std::uint32_t lost = ChannelBlocks(*frame_.format);
    dv::VideoErrorCount& count = frame_.count;
    count.damaged_blocks = count.damaged_blocks - lost + piece.count.damaged_blocks;
    count.lost_blocks = count.lost_blocks - lost + piece.count.lost_blocks;
    for (std::size_t i = 0; i < count.sta.size(); ++i) count.sta[i] += piece.count.sta[i];
    last_channel_ = piece.piece;
    frame_.size = piece.end() - frame_.start;
    if (frame_.info.format != nullptr && piece.info.format != nullptr) {
      const int sequences = frame_.format->sequences;
      for (int s = 0; s < sequences; ++s) {
        const auto to = static_cast<std::size_t>(piece.piece * sequences + s);
        frame_.info.damaged_video[to] = piece.info.damaged_video[static_cast<std::size_t>(s)];
        frame_.info.damaged_audio[to] = piece.info.damaged_audio[static_cast<std::size_t>(s)];
      }
      frame_.info.video = count;
    }
  }

  bool Complete() const { return last_channel_ == frame_.format->channels - 1; }

 private:
  static std::uint32_t ChannelBlocks(const dv::Format& format) {
    return static_cast<std::uint32_t>(format.sequences * dv::kVideoBlocksPerSequence);
  }

  FormatFrame frame_;
  int last_channel_ = -1;
};

// Tells the sink what the steps found besides the loop's frames, in file order: a frame of
// another format once, however many steps found it, and a frame of any format only where it
// overlaps none told before it (the later channels of a DVCPRO50 or HD frame, which the loop
// takes as frames of their own). The pieces of a frame of several channels that is not whole
// are told as one frame of its format, once its last piece is in (Finish tells a last one).
class FindsTeller {
 public:
  explicit FindsTeller(ScanSink& sink) : sink_(sink) {}
  void Tell(const UncheckedFrame& other) {
    if (other.start < unchecked_end_) return;
    unchecked_end_ = other.start + other.size;
    sink_.Unchecked(other);
  }
  void Tell(const FormatFrame& frame) {
    if (frame.start < any_end_) return;
    if (frame.piece >= 0 && joiner_.Continues(frame)) {
      joiner_.Add(frame);
    } else {
      Finish();
      if (frame.piece < 0) {
        sink_.AnyFormat(frame);
      } else {
        joiner_.Begin(frame);
      }
    }
    any_end_ = frame.end();
    if (joiner_.active() && joiner_.Complete()) Finish();
  }
  // Tells the frame whose pieces are in hand.
  void Finish() {
    if (!joiner_.active()) return;
    const FormatFrame frame = joiner_.frame();
    joiner_.Reset();
    sink_.AnyFormat(frame);
  }

 private:
  ScanSink& sink_;
  std::int64_t unchecked_end_ = 0;
  std::int64_t any_end_ = 0;
  PieceJoiner joiner_;
};

struct StepRecord {
  std::int64_t position;
  std::int64_t next;
  std::int32_t frame;   // index into Segment::frames of its first frame
  std::int32_t frames;  // how many it found
  // Segment::finds' sizes after it: a step's finds are the ones after the step before it.
  std::size_t unchecked_end;
  std::size_t any_end;
  bool frame_ended;  // a frame of the loop's ended at `position` (or it is the file's start)
  bool ends_frame;   // the same for `next`
};

// One thread's steps over one segment of the file.
struct Segment {
  std::vector<StepRecord> steps;
  std::vector<ScannedFrame> frames;
  StepFinds finds;  // in file order
  // No frame starts anywhere from the segment's start up to here, whole or laid out at a place
  // where a frame's first two blocks could start but the ones in laid_out_candidates: the
  // thread's steps tried every offset before it, up to the first frame they found (frames[0],
  // when found_first), and looked for a laid-out frame at each such place.
  std::int64_t clear_end = 0;
  bool found_first = false;
  std::vector<std::int64_t> laid_out_candidates;  // in file order
  // Up to here (at most clear_end) the search for frames of other formats gave up no offset.
  // It gives up a window after so many false candidates, counted from the window's start: past
  // here the loop's window, from a start of its own, may find a frame the thread's did not.
  std::int64_t searched_end = 0;
  bool left_to_caller = false;  // not in memory: the calling thread reads it itself
  std::error_code error;        // of the read at error_position, where the steps end
  std::int64_t error_position = -1;
  std::exception_ptr failure;  // anything else that stopped the thread
};

class Workers {
 public:
  Workers(const InputFile& file, std::int64_t segment_size, const StepOptions& options,
          std::function<bool(std::int64_t, std::int64_t)> in_memory)
      : file_(file),
        segment_size_(segment_size),
        options_(options),
        in_memory_(std::move(in_memory)),
        segments_((file.size() + segment_size - 1) / segment_size) {}

  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    work_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Starts up to `count` threads; returns how many run.
  unsigned Start(unsigned count) {
    lookahead_ = 2 * std::int64_t{count};
    try {
      while (threads_.size() < count) threads_.emplace_back(&Workers::Work, this);
    } catch (const std::system_error&) {
      // Fewer threads only make the scan slower.
    }
    return static_cast<unsigned>(threads_.size());
  }

  // The steps of segment `k`, waiting for them; segments before `k` are not needed any more.
  // The result stays valid until the next call.
  const Segment& Get(std::int64_t k, ScanSink& sink) {
    std::unique_lock lock(mutex_);
    if (k > wanted_) {
      wanted_ = k;
      next_ = std::max(next_, k);
      results_.erase(results_.begin(), results_.lower_bound(k));
      work_.notify_all();
    }
    for (;;) {
      const auto it = results_.find(k);
      if (it != results_.end()) {
        if (it->second.failure) std::rethrow_exception(it->second.failure);
        return it->second;
      }
      if (abandoned_ && k >= abandoned_at_) std::rethrow_exception(abandoned_);
      if (done_.wait_for(lock, std::chrono::milliseconds(20)) == std::cv_status::timeout) {
        lock.unlock();
        sink.Waiting();
        lock.lock();
      }
    }
  }

 private:
  // A thread's body. Nothing may leave it, or the program ends: a failure of a segment's
  // scan goes to the caller with the segment, and any other (out of memory while handing the
  // segment on) ends the thread and reaches the caller in place of the segment lost.
  void Work() {
    std::int64_t k = -1;  // the segment in hand
    try {
      TakeSegments(k);
    } catch (...) {
      Abandon(k, std::current_exception());
    }
  }

  void TakeSegments(std::int64_t& k) {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        work_.wait(lock, [this] {
          return stopping_ || next_ >= segments_ || next_ < wanted_ + lookahead_;
        });
        if (stopping_ || next_ >= segments_) return;
        k = next_++;
      }
      Segment segment;
      try {
        Scan(k, segment);
      } catch (...) {
        segment.failure = std::current_exception();
      }
      {
        std::lock_guard lock(mutex_);
        if (k >= wanted_) results_.emplace(k, std::move(segment));
        k = -1;
      }
      done_.notify_all();
    }
  }

  // Segment `k` will not come, nor perhaps, from a thread that failed with none in hand, the
  // ones not yet taken: the caller meets `failure` when it waits for one of those, after the
  // segments before them.
  void Abandon(std::int64_t k, std::exception_ptr failure) {
    {
      std::lock_guard lock(mutex_);
      const std::int64_t lost = k >= 0 ? k : next_;
      if (!abandoned_ || lost < abandoned_at_) {
        abandoned_ = std::move(failure);
        abandoned_at_ = lost;
      }
    }
    done_.notify_all();
  }

  void Scan(std::int64_t k, Segment& segment) {
    const std::int64_t start = k * segment_size_;
    const std::int64_t end = std::min(start + segment_size_, file_.size());
    const std::int64_t stop = end + static_cast<std::int64_t>(WindowReach(options_));
    if (!in_memory_(start, std::min(stop, file_.size()))) {
      segment.left_to_caller = true;
      return;
    }
    BufferedReader reader(file_, start, BufferedReader::kDefaultCapacity, stop);
    // Frames of every format are large records: room for the most the segment can hold.
    if (options_.all_formats) {
      segment.finds.any.reserve(static_cast<std::size_t>((end - start) / dv::kMinFrameSize + 2));
    }
    LoopFrames loop;
    bool clear = true;              // no step has found a frame yet
    bool frame_ended = start == 0;  // as far as this thread can tell
    for (std::int64_t position = start; position < end;) {
      if (stopping_) return;
      std::int64_t next;
      const std::size_t any_before = segment.finds.any.size();
      const std::size_t unchecked_before = segment.finds.unchecked.size();
      try {
        if (clear) FindLaidOutCandidates(reader, position, segment);
        next = Step(reader, position, frame_ended, options_, segment.finds, loop);
      } catch (const std::system_error& error) {
        segment.error = error.code();
        segment.error_position = position;
        return;
      }
      if (clear) {
        // A window tries the offsets from its start to kLastCandidate past it, or up to the
        // first frame it finds: a whole one of the loop's, one laid out before it, or with every
        // format asked for, one of another format before it (the loop's own comes after those).
        // Whole frames of other formats found without every format lie in a clear part: the
        // loop's windows there find them as the thread's did.
        std::int64_t first = position + kLastCandidate + 1;
        bool whole_first = false;
        for (int i = 0; i < loop.count; ++i) {
          const ScannedFrame& frame = loop.frames[static_cast<std::size_t>(i)];
          if (frame.start < first) {
            first = frame.start;
            whole_first = !frame.laid_out;
          }
        }
        if (segment.finds.any.size() > any_before && segment.finds.any[any_before].start < first) {
          first = segment.finds.any[any_before].start;
          whole_first = false;
        }
        for (std::size_t i = unchecked_before; i < segment.finds.unchecked.size(); ++i) {
          const UncheckedFrame& other = segment.finds.unchecked[i];
          if (other.laid_out && other.start < first) {
            first = other.start;
            whole_first = false;
          }
        }
        segment.clear_end = first;
        segment.found_first = whole_first;
        clear = first > position + kLastCandidate;
        segment.searched_end = std::min(segment.clear_end, segment.finds.given_up_at);
      }
      const bool ends_frame = loop.EndAt(next);
      segment.steps.push_back({position, next, static_cast<std::int32_t>(segment.frames.size()),
                               loop.count, segment.finds.unchecked.size(), segment.finds.any.size(),
                               frame_ended, ends_frame});
      for (int i = 0; i < loop.count; ++i) {
        segment.frames.push_back(loop.frames[static_cast<std::size_t>(i)]);
      }
      frame_ended = ends_frame;
      position = next;
    }
  }

  // The places of the window at `position`, up to its last offset, where a frame's first two
  // blocks could start and a channel is laid out, whatever the step there finds: the loop's own
  // windows, which start elsewhere, would look there.
  void FindLaidOutCandidates(BufferedReader& reader, std::int64_t position, Segment& segment) {
    const dv::Bytes window = WindowAt(reader, position, kLastCandidate + 1 + dv::kFrameSize);
    for (std::size_t from = 0; from <= kLastCandidate && from < window.size();) {
      const std::size_t at = dv::FindFrameCandidate(window.subspan(from), kLastCandidate - from);
      if (at == dv::kNoFrame) return;
      const std::size_t offset = from + at;
      // The most bytes a window's search there tests, and either system: a loop's window that
      // tests fewer of them can take no channel where this finds none.
      const std::size_t size = std::min(window.size() - offset, dv::kFrameSize);
      if (dv::CouldBeLaidOut(window.subspan(offset, size))) {
        segment.laid_out_candidates.push_back(position + static_cast<std::int64_t>(offset));
      }
      from = offset + 1;
    }
  }

  const InputFile& file_;
  const std::int64_t segment_size_;
  const StepOptions options_;
  const std::function<bool(std::int64_t, std::int64_t)> in_memory_;
  const std::int64_t segments_;
  std::int64_t lookahead_ = 0;  // segments done ahead of the one wanted, at most

  std::mutex mutex_;
  std::condition_variable work_;  // for the threads: stopping, or a segment may be taken
  std::condition_variable done_;  // for the caller: a segment is done
  std::map<std::int64_t, Segment> results_;
  std::int64_t next_ = 0;         // the next segment to take
  std::int64_t wanted_ = 0;       // the first segment still needed
  std::exception_ptr abandoned_;  // why a thread gave up, at segment abandoned_at_
  std::int64_t abandoned_at_ = 0;
  std::atomic<bool> stopping_ = false;
  std::vector<std::thread> threads_;
};

std::error_code ScanAlone(const InputFile& file, ScanSink& sink, const ScanOptions& options,
                          bool read_ahead) {
  BufferedReader reader(file, 0, BufferedReader::kDefaultCapacity, INT64_MAX, read_ahead);
  const StepOptions step_options = StepOptionsOf(options);
  LoopFrames loop;
  StepFinds finds;
  FindsTeller teller(sink);
  bool frame_ended = true;  // the file's start counts as a frame's end
  for (std::int64_t position = 0; position < file.size();) {
    try {
      position = Step(reader, position, frame_ended, step_options, finds, loop);
      frame_ended = loop.EndAt(position);
    } catch (const std::system_error& error) {
      teller.Finish();
      return error.code();
    }
    for (const UncheckedFrame& other : finds.unchecked) teller.Tell(other);
    for (const FormatFrame& any : finds.any) teller.Tell(any);
    finds.clear();
    for (int i = 0; i < loop.count; ++i) sink.Frame(loop.frames[static_cast<std::size_t>(i)]);
    sink.Stepped(position);
  }
  teller.Finish();
  return file.ShortEndError();
}

// The calling thread's way through the front-to-back loop while the threads scan ahead. Its
// steps must be the loop's own, in file order; each is taken the cheapest way the segment in
// hand allows, and only where the segment tells nothing does this thread search a window itself.
class Follower {
 public:
  Follower(const InputFile& file, ScanSink& sink, const ScanOptions& options)
      : file_(file), sink_(sink), options_(StepOptionsOf(options)), teller_(sink) {}
  Follower(const Follower&) = delete;
  Follower& operator=(const Follower&) = delete;

  // Where the loop's next window starts.
  std::int64_t position() const { return position_; }
  // Tells the frame whose pieces are still in hand: at the scan's end, or where it stops.
  void Finish() { teller_.Finish(); }

  // The segment's thread took a step from this very position: from here on to the segment's
  // end its steps are the loop's, which are handed on as recorded, each with what it found.
  // (In data without frames the thread's steps may never meet the loop's, which then steps
  // itself: a frame laid out at a window's start is found only by a window starting there.)
  bool TakeOverSteps(const Segment& segment) {
    const auto shared = std::lower_bound(
        segment.steps.begin(), segment.steps.end(), position_,
        [](const StepRecord& step, std::int64_t at) { return step.position < at; });
    if (shared == segment.steps.end() || shared->position != position_ ||
        shared->frame_ended != frame_ended_) {
      return false;
    }
    std::size_t unchecked = 0, any = 0;
    if (shared != segment.steps.begin()) {
      unchecked = std::prev(shared)->unchecked_end;
      any = std::prev(shared)->any_end;
    }
    for (auto step = shared; step != segment.steps.end(); ++step) {
      for (; unchecked < step->unchecked_end; ++unchecked) {
        teller_.Tell(segment.finds.unchecked[unchecked]);
      }
      for (; any < step->any_end; ++any) teller_.Tell(segment.finds.any[any]);
      for (int i = 0; i < step->frames; ++i) {
        sink_.Frame(segment.frames[static_cast<std::size_t>(step->frame + i)]);
      }
      HandOn(step->next, step->ends_frame);
    }
    return true;
  }

  // A window whose offsets all lie where the segment's thread found no frame start, whole or
  // laid out, finds none, and needs no byte read again; unless a frame ended at its start,
  // whose first blocks may be lost. (In data without frames the thread's steps may never meet
  // the loop's: this is how the loop gets through such data.)
  bool SkipClearPart(const Segment& segment) {
    if (frame_ended_ || position_ + kLastCandidate >= segment.searched_end ||
        LaidOutCandidateIn(segment, position_ + static_cast<std::int64_t>(kNearLastCandidate))) {
      return false;
    }
    HandOnFinds(segment, position_ + kLastCandidate);
    HandOn(position_ + kLastCandidate, false);
    return true;
  }

  // A window that reaches the frame ending the clear part finds that frame first, just as the
  // thread did: its bytes were read and searched there already. Right after a frame, the
  // window's start is looked at for a frame laid out there only where the frame found lies far
  // enough on to leave room for one (in raw DV it lies at the very start).
  bool TakeFrameEndingClearPart(const Segment& segment) {
    if ((frame_ended_ && segment.clear_end - position_ >= kMinLaidOutSpan) ||
        !segment.found_first || position_ > segment.clear_end ||
        segment.clear_end > position_ + kLastCandidate ||
        segment.searched_end < segment.clear_end ||
        LaidOutCandidateIn(segment,
                           std::min(segment.clear_end,
                                    position_ + static_cast<std::int64_t>(kNearLastCandidate)))) {
      return false;
    }
    const ScannedFrame& first = *std::lower_bound(
        segment.frames.begin(), segment.frames.end(), segment.clear_end,
        [](const ScannedFrame& frame, std::int64_t at) { return frame.start < at; });
    HandOnFinds(segment, first.start + 1);
    sink_.Frame(first);
    HandOn(first.start + static_cast<std::int64_t>(dv::kFrameSize), true);
    return true;
  }

  // With every format asked for, a window that starts where the segment's thread found a whole
  // frame of the 525/60 system, and no frame of the loop's, takes that frame whole, as the
  // thread did.
  bool TakeOtherSystemFrame(const Segment& segment) {
    if (!options_.all_formats) return false;
    const auto& found = segment.finds.any;
    const auto frame =
        std::lower_bound(found.begin(), found.end(), position_,
                         [](const FormatFrame& any, std::int64_t at) { return any.start < at; });
    if (frame == found.end() || frame->start != position_ || frame->laid_out ||
        frame->format->system == dv::DvSystem::k625_50) {
      return false;
    }
    // A frame the loop takes whose header names the other system stays the loop's.
    const auto loop = std::lower_bound(
        segment.frames.begin(), segment.frames.end(), position_,
        [](const ScannedFrame& taken, std::int64_t at) { return taken.start < at; });
    if (loop != segment.frames.end() && loop->start == position_) return false;
    teller_.Tell(*frame);
    HandOn(frame->end(), false);
    return true;
  }

  // Anywhere else the window is read and searched here. Returns the OS's error when the read
  // fails.
  std::error_code StepItself(const Segment& segment) {
    // In the clear part (past where the thread's search for frames of other formats gave up,
    // or where a frame ended at the window's start) the loop's frame test fails at every
    // offset, as the thread found: it is not made again.
    const bool no_loop_frame = position_ + kLastCandidate < segment.clear_end;
    // A whole segment left to this thread is on the disk: it is read in large reads, ahead of
    // the check. Otherwise these steps are few, one or two a segment, and need a window's bytes
    // each.
    const std::size_t capacity =
        segment.left_to_caller ? BufferedReader::kDefaultCapacity : BufferedReader::kMaxWant;
    if (position_ != reader_next_ || capacity != reader_capacity_) {
      reader_.emplace(file_, position_, capacity, INT64_MAX, segment.left_to_caller);
      reader_capacity_ = capacity;
    }
    try {
      reader_next_ =
          Step(*reader_, position_, frame_ended_, options_, finds_, loop_, no_loop_frame);
    } catch (const std::system_error& error) {
      return error.code();
    }
    for (const UncheckedFrame& other : finds_.unchecked) teller_.Tell(other);
    for (const FormatFrame& any : finds_.any) teller_.Tell(any);
    finds_.clear();
    for (int i = 0; i < loop_.count; ++i) sink_.Frame(loop_.frames[static_cast<std::size_t>(i)]);
    HandOn(reader_next_, loop_.EndAt(reader_next_));
    return {};
  }

 private:
  // Whether the thread found a channel laid out at a place from the loop's position up to
  // `end`, where the loop's window would look for one.
  bool LaidOutCandidateIn(const Segment& segment, std::int64_t end) const {
    const auto& candidates = segment.laid_out_candidates;
    const auto first = std::lower_bound(candidates.begin(), candidates.end(), position_);
    return first != candidates.end() && *first < end;
  }

  // The frames the segment's thread found besides the loop's, starting from the loop's
  // position up to `end`: the loop's windows there find them too, as the thread's did. Only
  // whole frames lie there: a clear part ends at the first laid-out one.
  void HandOnFinds(const Segment& segment, std::int64_t end) {
    HandOnFrom(segment.finds.unchecked, end);
    HandOnFrom(segment.finds.any, end);
  }
  template <typename Found>
  void HandOnFrom(const std::vector<Found>& found, std::int64_t end) {
    const auto first =
        std::lower_bound(found.begin(), found.end(), position_,
                         [](const Found& frame, std::int64_t at) { return frame.start < at; });
    for (auto frame = first; frame != found.end() && frame->start < end; ++frame) {
      teller_.Tell(*frame);
    }
  }

  // Where the next step starts, and whether a frame of the loop's ends there.
  void HandOn(std::int64_t next, bool frame_ended) {
    position_ = next;
    frame_ended_ = frame_ended;
    sink_.Stepped(next);
  }

  const InputFile& file_;
  ScanSink& sink_;
  const StepOptions options_;
  FindsTeller teller_;
  std::int64_t position_ = 0;
  bool frame_ended_ = true;  // the file's start counts as a frame's end
  StepFinds finds_;
  // This thread's own reader, kept while its steps follow one another and ask for the same
  // capacity.
  std::optional<BufferedReader> reader_;
  std::int64_t reader_next_ = -1;
  std::size_t reader_capacity_ = 0;
  LoopFrames loop_;
};

unsigned ThreadCount(unsigned asked) {
  if (asked != 0) return asked;
#ifdef _WIN32
  return 1;  // the OS tells no cache residency and serialises a handle's reads anyway
#endif
  // More threads than this gain nothing once the memory bus is busy, and cost memory.
  return std::clamp(std::thread::hardware_concurrency(), 1U, 4U);
}

}  // namespace

std::error_code ScanFrames(const InputFile& file, ScanSink& sink, const ScanOptions& options) {
  const std::int64_t segment_size = std::max<std::int64_t>(options.segment_size, 1);
  const unsigned threads = ThreadCount(options.threads);
  auto in_memory = options.in_memory;
  if (!in_memory) {
    in_memory = [&file](std::int64_t start, std::int64_t end) {
      return os::InPageCache(file.handle(), start, end - start);
    };
  }
  // From the disk, a file longer than one read is read ahead of the check; whether its start is
  // in memory tells.
  const auto scan_alone = [&] {
    const bool read_ahead =
        file.size() > static_cast<std::int64_t>(BufferedReader::kDefaultCapacity) &&
        !in_memory(0, std::min(file.size(), 2 * segment_size));
    return ScanAlone(file, sink, options, read_ahead);
  };
  // A thread's handing over costs more than it gains on a small file, and one thread alone
  // would only move every byte between the processors' caches.
  if (threads < 2 || file.size() <= 2 * segment_size) return scan_alone();
  Workers workers(file, segment_size, StepOptionsOf(options), in_memory);
  if (workers.Start(threads) == 0) return scan_alone();

  Follower follower(file, sink, options);
  while (follower.position() < file.size()) {
    const Segment& segment = workers.Get(follower.position() / segment_size, sink);
    if (follower.position() == segment.error_position) {
      follower.Finish();
      return segment.error;
    }
    if (follower.TakeOverSteps(segment) || follower.SkipClearPart(segment) ||
        follower.TakeFrameEndingClearPart(segment) || follower.TakeOtherSystemFrame(segment)) {
      continue;
    }
    if (const std::error_code error = follower.StepItself(segment)) {
      follower.Finish();
      return error;
    }
  }
  follower.Finish();
  return file.ShortEndError();
}

}  // namespace check
