// The window loop run by several threads over segments of a file must take exactly the steps
// and find exactly the frames of the loop run front to back, whatever the segment size.
#include "check/frame_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

// Everything the scan hands on, in order, as text that a failed comparison shows readably.
class RecordingSink : public check::ScanSink {
 public:
  void Frame(const check::ScannedFrame& frame) override {
    std::ostringstream line;
    line << "frame " << frame.start << " blocks " << frame.count.video_blocks << "/"
         << frame.count.damaged_blocks << " sta";
    for (const std::uint32_t n : frame.count.sta) line << " " << n;
    if (frame.has_timecode) line << " tc " << frame.timecode.view();
    events.push_back(line.str());
  }
  void Stepped(std::int64_t next) override { events.push_back("step " + std::to_string(next)); }
  void Waiting() override {}

  std::vector<std::string> events;
};

Bytes Damaged(int sta, int blocks, bool with_timecode) {
  Bytes frame = MakeFrame();
  for (int n = 0; n < blocks; ++n) SetSta(frame, VideoBlockOffset(n * 7 % 1620), sta);
  if (with_timecode) PutTimecodePack(frame, BlockOffset(0, 1), 0, {0x05, 0x30, 0x20, 0x10});
  return frame;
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
      // The last frame cut short: not a frame.
      {"cut short", Concat({Frames(5), Bytes(frame.begin(), frame.end() - 1)})},
      // A frame beginning one byte into another that breaks off: windows overlap it.
      {"overlapping", Concat({Bytes(frame.begin(), frame.begin() + 1), Frames(3), Junk(80),
                              Bytes(frame.begin(), frame.begin() + 100000), Frames(3)})},
      // Gaps of exactly a frame: the next frame is found at a window's last offset.
      {"frame-long gaps", Concat({frame, Junk(kFrameSize), frame, Junk(kFrameSize), frame})},
      {"shadow frames", WithShadowFrames(6)},
      // A real capture's frames in a real container.
      {"avi sample", Repeat(ReadSample("pal.avi"), 4)},
  };
}

using InMemory = std::function<bool(std::int64_t, std::int64_t)>;
bool AllCached(std::int64_t, std::int64_t) { return true; }

class FrameScanTest : public ::testing::Test {
 protected:
  std::vector<std::string> Scan(const Bytes& bytes, std::int64_t segment_size, unsigned threads,
                                InMemory in_memory = AllCached) {
    check::ScanOptions options;
    options.segment_size = segment_size;
    options.threads = threads;
    options.in_memory = std::move(in_memory);
    const std::string path = dir_.path() + "/stream.dv";
    Put(path, bytes);
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
    EXPECT_TRUE(file) << error.message();
    if (!file) return {};
    RecordingSink sink;
    EXPECT_FALSE(check::ScanFrames(*file, sink, options));
    return sink.events;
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
    const std::vector<std::string> alone = Scan(stream.bytes, 1 << 30, 1);
    ASSERT_GT(alone.size(), 1U) << stream.name;
    for (const std::int64_t segment_size : segment_sizes) {
      for (const unsigned threads : {2U, 3U}) {
        for (const auto& cache : caches) {
          EXPECT_EQ(Scan(stream.bytes, segment_size, threads, cache.in_memory), alone)
              << stream.name << ", segments of " << segment_size << ", " << threads << " threads, "
              << cache.what;
        }
      }
    }
  }
}

TEST_F(FrameScanTest, FindsEveryFrameOfBackToBackFrames) {
  const Bytes bytes = Concat({Frames(2), Damaged(10, 5, true), Frames(3)});
  const std::vector<std::string> events = Scan(bytes, 200000, 2);
  std::vector<std::string> frames;
  for (const std::string& event : events) {
    if (event.rfind("frame ", 0) == 0) frames.push_back(event.substr(0, event.find(" blocks")));
  }
  EXPECT_EQ(frames, (std::vector<std::string>{"frame 0", "frame 144000", "frame 288000",
                                              "frame 432000", "frame 576000", "frame 720000"}));
  EXPECT_EQ(events.back(), "step 864000");
}

}  // namespace
