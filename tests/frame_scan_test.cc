// The window loop run by several threads over segments of a file must take exactly the steps
// and find exactly the frames of the loop run front to back, whatever the segment size, and
// hand on the same detailed analysis of each.
#include "scan/frame_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <numeric>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

// Everything the scan hands on, in order: the steps and frames as text that a failed comparison
// shows readably, and each frame's detailed analysis.
class RecordingSink : public check::ScanSink {
 public:
  void Frame(const check::ScannedFrame& frame) override {
    std::ostringstream line;
    line << "frame " << frame.start << " blocks " << frame.count.video_blocks << "/"
         << frame.count.damaged_blocks << " lost " << frame.count.lost_blocks << " size "
         << frame.size << " sta";
    for (const std::uint32_t n : frame.count.sta) line << " " << n;
    if (frame.has_timecode) line << " tc " << frame.timecode.view();
    events.push_back(line.str());
  }
  void AnyFormat(const check::ScannedFrame& frame, const dv::FormatFrameInfo* info) override {
    std::ostringstream line;
    line << "any " << frame.start << " " << frame.format->name << " blocks "
         << frame.count.video_blocks << "/" << frame.count.damaged_blocks << " lost "
         << frame.count.lost_blocks << " size " << frame.end() - frame.start;
    if (frame.has_timecode) line << " tc " << frame.timecode.view();
    events.push_back(line.str());
    ++any_frames;
    if (info != nullptr) infos.push_back(*info);
  }
  void Unchecked(const check::UncheckedFrame& frame) override {
    events.push_back("unchecked " + std::to_string(frame.start) + " " +
                     std::string(frame.format->name));
  }
  void Stepped(std::int64_t next) override { events.push_back("step " + std::to_string(next)); }
  void Waiting() override {}

  std::vector<std::string> events;
  std::size_t any_frames = 0;
  std::vector<dv::FormatFrameInfo> infos;  // of the frames whose details the scan read
};

Bytes Damaged(int sta, int blocks, bool with_timecode) {
  Bytes frame = MakeFrame();
  for (int n = 0; n < blocks; ++n) SetSta(frame, VideoBlockOffset(n * 7 % 1620), sta);
  if (with_timecode) PutTimecodePack(frame, BlockOffset(0, 1), 0, {0x05, 0x30, 0x20, 0x10});
  return frame;
}

// Frame `n` of a camcorder's recording: its timecode and, but in every fifth, the recording
// date and time; now and then damaged video blocks, or an audio sample that is the error code.
Bytes Recorded(int n) {
  const auto bcd = [](int v) { return static_cast<std::uint8_t>(v / 10 * 16 + v % 10); };
  Bytes frame = MakeFrame();
  PutTimecodePack(frame, BlockOffset(0, 1), 0, {bcd(n % 25), bcd(n / 25 % 60), 0x20, 0x10});
  if (n % 5 != 4) {
    PutPack(frame, VauxPackOffset(0, 0, 2), {dv::kRecDatePack, 0xFF, 0x15, 0x06, 0x24});
    PutPack(frame, VauxPackOffset(0, 0, 3), {dv::kRecTimePack, 0xFF, bcd(n % 60), 0x30, 0x12});
  }
  if (n % 3 == 0) SetSample16(frame, AudioBlockOffset(n % 12, n % 9), 5, dv::kAudioError16Bit);
  for (int b = 0; n % 4 == 1 && b <= n; ++b) {
    SetSta(frame, VideoBlockOffset((n * 131 + b * 17) % 1620), 1 + n % 15);
  }
  return frame;
}

// Twelve frames of a recording, with gaps of every length between them: none, shorter than a
// block, a container's, a frame's less one, longer than a window.
Bytes Recording() {
  return Concat({Recorded(0), Junk(7), Recorded(1), Recorded(2), Junk(7696), Recorded(3), Junk(1),
                 Recorded(4), Junk(143999), Recorded(5), Recorded(6), Junk(200000), Recorded(7),
                 Recorded(8), Junk(80), Recorded(9), Recorded(10), Recorded(11)});
}

Bytes Zeros(std::size_t size) { return Bytes(size, 0); }

Bytes Repeat(const Bytes& part, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Frames back to back, each carrying the ID bytes of a second frame that starts 1500 bytes
// into it: the loop finds only the first, a thread starting just before a second one finds
// only those.
Bytes WithShadowFrames(int count) {
  Bytes out = Frames(count + 1);
  const Bytes frame = MakeFrame();
  for (int f = 0; f < count; ++f) {
    const std::size_t shadow = static_cast<std::size_t>(f) * kFrameSize + 1500;
    for (std::size_t block = 0; block < kFrameSize; block += dv::kBlockSize) {
      std::copy_n(frame.begin() + block, 3, out.begin() + shadow + block);
    }
  }
  return out;
}

// 525/60 frames of 25 and 50 Mbit/s and 1080-line HD, 720-line HD, then 625/50 DV25 frames
// among them.
// 625/50 frames of several channels among one-channel ones, and the last NTSC frame right
// before a PAL one, inside the PAL frame's window.
Bytes SeveralChannels() {
  return Concat({Frames(1), ReadSample("dvcpro50_625.dv"), Junk(3),
                 ReadSample("dvcprohd_1080i50.dv"), ReadSample("dvcprohd_720p50.dv"), Frames(1),
                 ReadSample("ntsc.dv"), Frames(1)});
}

// Frames the file itself damaged, as holes, misread IDs and lost bytes leave them.
Bytes FileDamaged() {
  Bytes hole = MakeFrame();
  std::fill(hole.begin() + 5000, hole.begin() + 5000 + 4096, 0);  // an unreadable sector
  Bytes hit = Damaged(7, 1, true);
  hit[VideoBlockOffset(30)] = 0x60;  // a video block's ID0 read as audio
  Bytes sequence = MakeFrame();
  std::fill(sequence.begin() + 3 * 12000, sequence.begin() + 4 * 12000, 0xFF);
  const Bytes frame = MakeFrame();
  const Bytes cut(frame.begin(), frame.begin() + 100000);
  const Bytes fifty = ReadSample("dvcpro50_625.dv");
  const Bytes first_channel(fifty.begin(), fifty.begin() + kFrameSize);
  return Concat({Frames(2), hole, hit, sequence, Junk(8), frame, cut, Frames(1), hit, hit,
                 Frames(1), first_channel, fifty, Junk(20), hole, cut});
}

Bytes DamagedAfterJunk() {
  Bytes headless = MakeFrame();
  std::fill(headless.begin(), headless.begin() + 4096, 0);
  Bytes hit = Damaged(2, 3, true);
  hit[VideoBlockOffset(40)] = 0x60;
  return Concat({Junk(250000), headless, Frames(1), hit, Junk(2 * kFrameSize + 5), hit, Frames(1),
                 headless, headless, Junk(kFrameSize), hit, hit, Junk(100), headless});
}

// Offsets that pass a frame's first two blocks and fail at the third, more of them than the
// search for frames of other formats tries in one window, then a 525/60 frame: a window that
// starts before them gives up its search before the frame, one that starts after them finds
// it. With segments of 300000 bytes the loop's window at 432000 starts after them, inside the
// segment whose thread's window at 300000 gave up.
Bytes FrameAfterFalseCandidates() {
  const Bytes ntsc = ReadSample("ntsc.dv");
  return Concat({Zeros(310000), NearFrames(480, 2, false), Zeros(129520),
                 Bytes(ntsc.begin(), ntsc.begin() + 120000), Zeros(340000)});
}

Bytes MixedFormats() {
  return Concat({Repeat(ReadSample("ntsc.dv"), 2), Junk(7), ReadSample("dvcprohd_1080i60.dv"),
                 Frames(2), ReadSample("dvcpro50_525.dv"), Junk(144001),
                 ReadSample("dvcprohd_720p60.dv"), Frames(1)});
}

struct Stream {
  const char* name;
  Bytes bytes;
};

std::vector<Stream> Streams() {
  const Bytes frame = MakeFrame();
  return {
      // Back to back, damage and timecodes here and there.
      {"back to back", Concat({Frames(3), Damaged(10, 5, true), Frames(2), Damaged(1, 1620, false),
                               Frames(4), Damaged(15, 1, true)})},
      // Container-like gaps between frames, short and long, so the threads' first steps in a
      // segment land at every kind of place.
      {"gapped", Concat({Junk(7), frame, Junk(7), frame, Junk(7696), Damaged(3, 2, true),
                         Junk(200000), frame, Junk(143999), frame, Junk(144001), frame})},
      // Runs of zero bytes pass the candidate test's first half everywhere.
      {"zeros",
       Concat({Zeros(300000), frame, Zeros(1000), Damaged(2, 9, false), Zeros(500000), frame})},
      // No frame at all.
      {"junk", Junk(1500000)},
      // The last frame cut short: a damaged frame.
      {"cut short", Concat({Frames(5), Bytes(frame.begin(), frame.end() - 1)})},
      // A frame beginning one byte into another that breaks off: windows overlap it.
      {"overlapping", Concat({Bytes(frame.begin(), frame.begin() + 1), Frames(3), Junk(80),
                              Bytes(frame.begin(), frame.begin() + 100000), Frames(3)})},
      // Gaps of exactly a frame: the next frame is found at a window's last offset.
      {"frame-long gaps", Concat({frame, Junk(kFrameSize), frame, Junk(kFrameSize), frame})},
      {"shadow frames", WithShadowFrames(6)},
      // A recording's details in every frame, with container-like gaps between them.
      {"recording", Recording()},
      // A real capture's frames in a real container.
      {"avi sample", Repeat(ReadSample("pal.avi"), 4)},
      // Frames the loop does not take, alone and among its own, with gaps: each other format
      // is found where the loop's windows find none, also across the threads' segments.
      {"other formats", MixedFormats()},
      {"several channels", SeveralChannels()},
      {"damaged in the file", FileDamaged()},
      // Frames laid out where the threads' windows find none: after junk, and with their first
      // blocks lost, found only right after a frame.
      {"damaged after junk", DamagedAfterJunk()},
      {"frame after false candidates", FrameAfterFalseCandidates()},
  };
}

using InMemory = std::function<bool(std::int64_t, std::int64_t)>;
bool AllCached(std::int64_t, std::int64_t) { return true; }

class FrameScanTest : public ::testing::Test {
 protected:
  // With `read_info`, the frames of every format are told too, each with its details.
  RecordingSink Scan(const Bytes& bytes, std::int64_t segment_size, unsigned threads,
                     bool read_info = false, InMemory in_memory = AllCached,
                     bool find_unchecked = true, bool all_formats = false) {
    check::ScanOptions options;
    options.find_unchecked = find_unchecked;
    options.all_formats = all_formats || read_info;
    options.segment_size = segment_size;
    options.threads = threads;
    options.in_memory = std::move(in_memory);
    options.read_info = read_info;
    const std::string path = dir_.path() + "/stream.dv";
    Put(path, bytes);
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
    EXPECT_TRUE(file) << error.message();
    RecordingSink sink;
    if (!file) return sink;
    EXPECT_FALSE(check::ScanFrames(*file, sink, options));
    return sink;
  }

  TempDir dir_;
};

TEST_F(FrameScanTest, SegmentsScannedByThreadsTakeTheFrontToBackSteps) {
  const std::vector<std::int64_t> segment_sizes = {
      1,           // every position a segment of its own
      80,          // a block
      100000,      // shorter than a frame
      kFrameSize,  // a frame: segments start on frame starts of back-to-back frames
      kFrameSize + 1,
      300000,   // longer than a window
      1 << 20,  // a reader's whole buffer
  };
  // Which segments are in memory already, and so taken by the threads.
  const struct {
    const char* what;
    InMemory in_memory;
  } caches[] = {
      {"all cached", AllCached},
      {"none cached", [](std::int64_t, std::int64_t) { return false; }},
      {"some cached", [](std::int64_t start, std::int64_t) { return start / 100000 % 3 != 1; }},
  };
  for (const Stream& stream : Streams()) {
    // The plain scan, and the one that reads each frame's details where it finds the frame.
    for (const bool read_info : {false, true}) {
      const RecordingSink alone = Scan(stream.bytes, 1 << 30, 1, read_info);
      ASSERT_GT(alone.events.size(), 1U) << stream.name;
      // The details come with every frame of every format, exactly when they are read.
      EXPECT_EQ(alone.infos.size(), read_info ? alone.any_frames : 0U) << stream.name;
      for (const std::int64_t segment_size : segment_sizes) {
        for (const unsigned threads : {2U, 3U}) {
          for (const auto& cache : caches) {
            const RecordingSink threaded =
                Scan(stream.bytes, segment_size, threads, read_info, cache.in_memory);
            const std::string context = std::string(stream.name) + ", segments of " +
                                        std::to_string(segment_size) + ", " +
                                        std::to_string(threads) + " threads, " + cache.what +
                                        (read_info ? ", details read" : "");
            EXPECT_EQ(threaded.events, alone.events) << context;
            // Field by field: every frame's timecode, recording date and time, and damage.
            EXPECT_TRUE(threaded.infos == alone.infos) << context;
          }
        }
      }
    }
  }
}

TEST_F(FrameScanTest, FindsEveryFrameOfBackToBackFrames) {
  const Bytes bytes = Concat({Frames(2), Damaged(10, 5, true), Frames(3)});
  const std::vector<std::string> events = Scan(bytes, 200000, 2).events;
  std::vector<std::string> frames;
  for (const std::string& event : events) {
    if (event.rfind("frame ", 0) == 0) frames.push_back(event.substr(0, event.find(" blocks")));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"frame 0", "frame 144000", "frame 288000",
                                              "frame 432000", "frame 576000", "frame 720000"}));
  EXPECT_EQ(events.back(), "step 864000");
}

// The details the threads read are each frame's own: its timecode, its recording date and time,
// and its damage in video and audio, per DIF sequence.
TEST_F(FrameScanTest, ThreadsReadEachFramesDetails) {
  const auto sum = [](const dv::FrameSequenceCounts& counts) {
    return std::accumulate(counts.begin(), counts.end(), 0U);
  };
  const std::vector<dv::FormatFrameInfo> infos = Scan(Recording(), 100000, 2, true).infos;
  ASSERT_EQ(infos.size(), 12U);
  for (int n = 0; n < 12; ++n) {
    const dv::FormatFrameInfo& info = infos[static_cast<std::size_t>(n)];
    ASSERT_TRUE(info.timecode) << n;
    EXPECT_EQ(info.timecode->value.frames, static_cast<unsigned>(n)) << n;
    EXPECT_EQ(info.recorded.date,
              n % 5 == 4 ? std::nullopt : std::optional(dv::RecDate{2024, 6, 15}))
        << n;
    EXPECT_EQ(info.recorded.time.has_value(), n % 5 != 4) << n;
    const unsigned damaged = n % 4 == 1 ? static_cast<unsigned>(n) + 1 : 0;
    EXPECT_EQ(info.video.damaged_blocks, damaged) << n;
    EXPECT_EQ(sum(info.damaged_video), damaged) << n;
    EXPECT_EQ(sum(info.damaged_audio), n % 3 == 0 ? 1U : 0U) << n;
  }
}

}  // namespace

namespace {

std::vector<std::string> Starting(const std::vector<std::string>& events, const std::string& kind) {
  std::vector<std::string> found;
  for (const std::string& event : events) {
    if (event.rfind(kind, 0) == 0) found.push_back(event.substr(0, event.find(" blocks")));
  }
  return found;
}

// Frames of every other format are told apart from the loop's own, each once, in file order;
// the loop's steps and frames stay what they are without the search.
TEST_F(FrameScanTest, FindsFramesOfOtherFormatsWhereTheLoopFindsNone) {
  const Bytes bytes = MixedFormats();
  const std::vector<std::string> events = Scan(bytes, 1 << 30, 1).events;
  EXPECT_EQ(Starting(events, "unchecked "),
            (std::vector<std::string>{
                "unchecked 0 DVCPRO25 525/60",  // ffmpeg's NTSC sample is DVCPRO25
                "unchecked 120000 DVCPRO25 525/60",
                "unchecked 240000 DVCPRO25 525/60",
                "unchecked 360000 DVCPRO25 525/60",
                "unchecked 480000 DVCPRO25 525/60",
                "unchecked 600000 DVCPRO25 525/60",
                "unchecked 720000 DVCPRO25 525/60",
                "unchecked 840000 DVCPRO25 525/60",
                "unchecked 960007 DVCPRO HD 1080i60",  // after 7 bytes of junk
                // The two 625/50 frames come between; then DVCPRO50 525/60 after them.
                "unchecked 1728007 DVCPRO50 525/60",
                "unchecked 1968007 DVCPRO50 525/60",
                "unchecked 2352008 DVCPRO HD 720p60",  // after a window's worth of junk
                "unchecked 2592008 DVCPRO HD 720p60",
            }));
  EXPECT_EQ(Starting(events, "frame "),
            (std::vector<std::string>{"frame 1440007", "frame 1584007", "frame 2832008"}));
  RecordingSink without = Scan(bytes, 1 << 30, 1, false, AllCached, /*find_unchecked=*/false);
  std::vector<std::string> expected = events;
  std::erase_if(expected, [](const std::string& e) { return e.rfind("unchecked ", 0) == 0; });
  EXPECT_EQ(without.events, expected);
}

// Asked for every format, the scan tells each frame once, a frame of several channels as one,
// in file order, while the loop's own frames stay what they are: the channels of a 625/50
// frame each a frame of the loop, nothing of the 525/60 system.
TEST_F(FrameScanTest, TellsFramesOfEveryFormat) {
  const Bytes bytes = SeveralChannels();
  const RecordingSink plain = Scan(bytes, 1 << 30, 1, false, AllCached, false, false);
  const RecordingSink all = Scan(bytes, 1 << 30, 1, false, AllCached, false, true);
  EXPECT_EQ(Starting(all.events, "any "),
            (std::vector<std::string>{
                "any 0 DVCPRO25 625/50",  // the test frames' APT is DVCPRO's
                "any 144000 DVCPRO50 625/50",
                "any 432000 DVCPRO50 625/50",
                "any 720003 DVCPRO HD 1080i50",
                "any 1296003 DVCPRO HD 720p50",
                "any 1584003 DVCPRO HD 720p50",
                "any 1872003 DVCPRO25 625/50",
                "any 2016003 DVCPRO25 525/60",
                "any 2136003 DVCPRO25 525/60",
                "any 2256003 DVCPRO25 525/60",
                "any 2376003 DVCPRO25 525/60",
                "any 2496003 DVCPRO25 625/50",
            }));
  EXPECT_EQ(Starting(all.events, "frame "), Starting(plain.events, "frame "));
  // Each sample holds 2 frames but the 1080i50 one: 1 + 2 × 2 + 4 + 2 × 2 + 1 + 1.
  EXPECT_EQ(Starting(plain.events, "frame ").size(), 15U);
  // The loop's windows step over the 525/60 frames one frame at a time, from the first window
  // that finds them.
  const std::vector<std::string> steps = Starting(all.events, "step ");
  for (const char* step : {"step 2136003", "step 2256003", "step 2376003", "step 2496003"}) {
    EXPECT_NE(std::find(steps.begin(), steps.end(), step), steps.end()) << step;
  }
  // "any" lines come before the loop's frames they hold.
  const auto first = [&](const std::string& start) {
    return std::find_if(all.events.begin(), all.events.end(),
                        [&](const std::string& e) { return e.rfind(start, 0) == 0; });
  };
  EXPECT_LT(first("any 144000 "), first("frame 144000 "));
}

// A frame the file holds is a frame: laid out as one with blocks lost or misread, or cut short,
// it is a damaged frame, its blocks not at their places lost, ending where the next whole frame
// starts; a frame of several channels that lost one is one frame of its format.
TEST_F(FrameScanTest, FramesTheFileDamagedAreDamagedFrames) {
  const Bytes bytes = FileDamaged();
  const RecordingSink all = Scan(bytes, 1 << 30, 1, true);
  const std::vector<std::string> frames = Starting(all.events, "frame ");
  std::vector<std::string> lost;
  for (const std::string& event : all.events) {
    if (event.rfind("any ", 0) != 0) continue;
    lost.push_back(
        event.substr(event.find(" blocks ") + 8, event.find(" size") - event.find(" blocks ") - 8));
  }
  EXPECT_EQ(frames.size(), 18U);  // every channel of the loop's: the DVCPRO50 ones two each
  EXPECT_EQ(lost, (std::vector<std::string>{
                      "1620/0 lost 0", "1620/0 lost 0",
                      "1620/48 lost 48",    // the hole: its video blocks
                      "1620/2 lost 1",      // one STA, one block misread
                      "1620/135 lost 135",  // a sequence of 0xFF
                      "1620/0 lost 0",      // after a container's 8 bytes
                      "1620/499 lost 499",  // cut short: ends where the next frame starts
                      "1620/0 lost 0", "1620/2 lost 1", "1620/2 lost 1",  // two in a row
                      "1620/0 lost 0",
                      "3240/1620 lost 1620",  // a DVCPRO50 frame that lost its second channel
                      "3240/0 lost 0", "3240/0 lost 0",
                      "1620/48 lost 48",    // after 20 bytes of junk
                      "1620/499 lost 499",  // cut short at the end of the file
                  }));
  EXPECT_EQ(all.infos[11].format, &dv::kDvcpro50_625);
  EXPECT_EQ(all.infos[11].damaged_video[12], dv::kVideoBlocksPerSequence);
  // Random data never makes a frame.
  EXPECT_EQ(Scan(Junk(3000000), 1 << 30, 1, true).infos.size(), 0U);
}

}  // namespace
