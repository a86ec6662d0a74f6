// The window loop's step rules (step.h): the search of one window for the loop's frame, for a
// frame laid out that passes no frame test, and for frames of other formats, each read as far as
// the report and the exports need. Nothing here knows of threads or of the order steps are
// handed on in.
#include "scan/step.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "dv/block_word.h"
#include "dv/damaged_frame.h"
#include "dv/dif_layout.h"

namespace check::scan {
namespace {
// A window that finds no frame is searched for frames of other formats at the offsets it owns
// alone (the next window starts at kLastCandidate), each wholly inside the bytes read.
constexpr std::size_t kUncheckedWindowSize = kLastCandidate + dv::kMaxFrameSize;
static_assert(kUncheckedWindowSize <= BufferedReader::kMaxWant);
// The window of the near offsets, searched first.
constexpr std::size_t kNearWindowSize = dv::kFrameSize + kNearLastCandidate;
// A frame laid out at a near offset, and the offsets after it where a whole frame may start.
constexpr std::size_t kDamagedWindowSize = kNearLastCandidate + 2 * dv::kFrameSize;
static_assert(kDamagedWindowSize <= kUncheckedWindowSize);

// What CountVideoErrors answers for a frame whose video blocks all have STA 0.
constexpr dv::VideoErrorCount kCleanFrame = [] {
  dv::VideoErrorCount count;
  count.video_blocks = dv::kVideoBlocksPerFrame;
  count.sta[0] = dv::kVideoBlocksPerFrame;
  return count;
}();

// Offsets of a window that pass the first two blocks of a frame without starting one, after
// which the search for frames of other formats gives the window up: in DV data they are next
// to none (the next two blocks' IDs differ), while crafted data can have one at every sixth
// offset, and each costs a look at the blocks after it.
constexpr int kMaxFalseCandidates = 64;

// The frame of `format` in `bytes` (its frame_size() bytes), `damaged` as its frame test told;
// its detailed analysis into `info` when that is given.
void ReadFormatFrame(dv::Bytes bytes, const dv::Format& format, bool damaged,
                     dv::FormatFrameInfo* info, ScannedFrame& frame) {
  frame.format = &format;
  frame.size = static_cast<std::int64_t>(format.frame_size());
  if (damaged) {
    dv::CountVideoErrors(bytes, format, frame.count);
    frame.has_timecode = dv::ReadDVTimecode(bytes, frame.timecode);
  } else {
    frame.count = dv::CleanVideoCount(format);
    frame.has_timecode = false;
  }
  if (info != nullptr) dv::ReadFrameInfo(bytes, format, frame.count, *info);
}

// The room for the detailed analysis of the frame of any format found next, when it is read.
dv::FormatFrameInfo* NextInfo(const StepOptions& options, StepFinds& finds) {
  return options.read_info ? &finds.infos.emplace_back() : nullptr;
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
      ScannedFrame& frame = finds.any.emplace_back();
      frame.start = start;
      ReadFormatFrame(bytes.first(format->frame_size()), *format, damaged, NextInfo(options, finds),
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
// frame that is not whole here (a channel lost) is a piece of it (ScannedFrame::piece).
void ReadLoopFrameFormat(BufferedReader& reader, std::int64_t position, std::size_t at,
                         dv::Bytes bytes, bool damaged, const ScannedFrame& loop_frame,
                         dv::FormatFrameInfo* info, ScannedFrame& frame) {
  frame.start = loop_frame.start;
  const dv::Format* named = dv::NamedFormat(bytes);
  // A later channel of a frame (the loop takes each) starts none: its bytes and the next
  // frame's are not asked for.
  if (named != nullptr && named->channels > 1 && dv::StartsFirstChannel(bytes.data(), *named)) {
    const dv::Bytes whole = WindowAt(reader, position, at + named->frame_size()).subspan(at);
    bool whole_damaged = damaged;
    const dv::Format& format = dv::FormatOf625Frame(whole, named, whole_damaged);
    if (format.channels > 1) {
      ReadFormatFrame(whole.first(format.frame_size()), format, whole_damaged, info, frame);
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
  frame.size = static_cast<std::int64_t>(format->frame_size());
  frame.count = loop_frame.count;
  frame.has_timecode = loop_frame.has_timecode;
  frame.timecode = loop_frame.timecode;
  if (info != nullptr) dv::ReadFrameInfo(bytes, *format, frame.count, *info);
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
// is (ScannedFrame::piece).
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
  ScannedFrame& frame = finds.any.emplace_back();
  frame.start = position;
  ReadFormatFrame(bytes.first(format->frame_size()), *format, damaged, NextInfo(options, finds),
                  frame);
  return format;
}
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
    ScannedFrame frame;
    frame.start = start;
    frame.size = static_cast<std::int64_t>(laid_out.size);
    frame.laid_out = true;
    frame.format = format.channel;
    frame.count = count;
    frame.has_timecode = has_timecode;
    frame.timecode = timecode;
    if (format.whole != nullptr) {
      frame.format = format.whole;
      frame.piece = format.piece;
    }
    finds.any.insert(finds.any.begin() + static_cast<std::ptrdiff_t>(any_from), frame);
    if (options.read_info) {
      const auto info =
          finds.infos.emplace(finds.infos.begin() + static_cast<std::ptrdiff_t>(any_from));
      dv::ReadFrameInfo(laid_out.rebuilt, *format.channel, count, *info);
    }
  }
}

}  // namespace

std::int64_t Step(BufferedReader& reader, std::int64_t position, bool frame_ended,
                  const StepOptions& options, StepFinds& finds, LoopFrames& loop,
                  bool no_loop_frame) {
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
      ReadLoopFrameFormat(reader, position, at, bytes, damaged, frame, NextInfo(options, finds),
                          finds.any.emplace_back());
    }
  }
  return frame.start + static_cast<std::int64_t>(dv::kFrameSize);
}

StepOptions StepOptionsOf(const ScanOptions& options) {
  return {options.find_unchecked, options.all_formats, options.all_formats && options.read_info};
}

std::size_t WindowReach(const StepOptions& options) {
  return options.find_unchecked || options.all_formats ? kUncheckedWindowSize : kDamagedWindowSize;
}

void FindLaidOutCandidates(BufferedReader& reader, std::int64_t position,
                           std::vector<std::int64_t>& candidates) {
  const dv::Bytes window = WindowAt(reader, position, kLastCandidate + 1 + dv::kFrameSize);
  for (std::size_t from = 0; from <= kLastCandidate && from < window.size();) {
    const std::size_t at = dv::FindFrameCandidate(window.subspan(from), kLastCandidate - from);
    if (at == dv::kNoFrame) return;
    const std::size_t offset = from + at;
    // The most bytes a window's search there tests, and either system: a loop's window that
    // tests fewer of them can take no channel where this finds none.
    const std::size_t size = std::min(window.size() - offset, dv::kFrameSize);
    if (dv::CouldBeLaidOut(window.subspan(offset, size))) {
      candidates.push_back(position + static_cast<std::int64_t>(offset));
    }
    from = offset + 1;
  }
}

}  // namespace check::scan
