// The window loop's step rules alone, over bytes in memory: where one window finds the loop's
// frames and where the next window starts. The scan tests compare whole scans with one another;
// these pin down what a single step answers, whatever thread takes it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/disk.h"
#include "platform/input_file.h"
#include "scan/step.h"
#include "tests/frame_builder.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

// A file that lies in memory: no file is opened, and every read is a copy.
class MemoryDisk : public check::Disk {
 public:
  explicit MemoryDisk(Bytes bytes) : bytes_(std::move(bytes)) {}

  bool OpenForReading(const std::string&, check::os::FileHandle& file, std::int64_t& size,
                      std::error_code&) override {
    file = check::os::kNoFile;
    size = static_cast<std::int64_t>(bytes_.size());
    return true;
  }
  std::int64_t ReadAt(check::os::FileHandle, std::int64_t position, void* buffer,
                      std::size_t length, std::error_code&) override {
    const auto from = static_cast<std::size_t>(
        std::min<std::int64_t>(position, static_cast<std::int64_t>(bytes_.size())));
    const std::size_t n = std::min(length, bytes_.size() - from);
    std::memcpy(buffer, bytes_.data() + from, n);
    return static_cast<std::int64_t>(n);
  }

 private:
  const Bytes bytes_;
};

// A frame as the step tells it, readably in a failed comparison.
std::string Describe(const check::ScannedFrame& frame) {
  return std::to_string(frame.start) + "+" + std::to_string(frame.size) +
         (frame.laid_out ? " laid out" : "") + " damaged " +
         std::to_string(frame.count.damaged_blocks) + " lost " +
         std::to_string(frame.count.lost_blocks);
}

// A frame whose first 4096 bytes a hole in the file zeroed: its header and first blocks gone,
// so that no frame test takes it and only its layout tells it.
Bytes Headless() {
  Bytes frame = MakeFrame();
  std::fill(frame.begin(), frame.begin() + 4096, 0);
  return frame;
}

TEST(FrameScanStep, FindsTheLoopsFramesOfOneWindowAndWhereTheNextStarts) {
  const struct {
    const char* what;
    Bytes bytes;
    std::int64_t position;
    bool frame_ended;  // a frame of the loop's ended at the position
    std::int64_t next;
    std::vector<std::string> frames;
  } cases[] = {
      {"a clean frame at the position",
       Frames(2),
       0,
       true,
       kFrameSize,
       {"0+144000 damaged 0 lost 0"}},
      {"a frame after a container's bytes, among the near offsets searched first",
       Concat({Junk(7696), Frames(1)}),
       0,
       false,
       7696 + kFrameSize,
       {"7696+144000 damaged 0 lost 0"}},
      {"a frame past the near offsets",
       Concat({Junk(20000), Frames(1)}),
       0,
       false,
       20000 + kFrameSize,
       {"20000+144000 damaged 0 lost 0"}},
      {"a frame at the window's last offset",
       Concat({Junk(kFrameSize), Frames(1)}),
       0,
       false,
       2 * kFrameSize,
       {"144000+144000 damaged 0 lost 0"}},
      // The next window finds it at its offset 1.
      {"a frame one byte past the window's last offset",
       Concat({Junk(kFrameSize + 1), Frames(1)}),
       0,
       false,
       kFrameSize,
       {}},
      {"no frame at all", Junk(3 * kFrameSize), 0, false, kFrameSize, {}},
      // Its 43 video blocks in the hole lost, ending where the whole frame after it starts.
      {"a frame laid out whose first blocks are lost, after a frame ended there",
       Concat({Headless(), Frames(1)}),
       0,
       true,
       2 * kFrameSize,
       {"0+144000 laid out damaged 43 lost 43", "144000+144000 damaged 0 lost 0"}},
      // Without a frame's end before it, nothing tells that a frame starts at the window's
      // start: junk as often starts there.
      {"the same bytes where no frame ended",
       Concat({Headless(), Frames(1)}),
       0,
       false,
       2 * kFrameSize,
       {"144000+144000 damaged 0 lost 0"}},
      {"a window starting inside the file",
       Concat({Frames(1), Junk(100), Frames(1)}),
       kFrameSize,
       true,
       kFrameSize + 100 + kFrameSize,
       {"144100+144000 damaged 0 lost 0"}},
  };
  for (const auto& c : cases) {
    MemoryDisk disk(c.bytes);
    std::error_code error;
    const std::unique_ptr<check::InputFile> file = check::InputFile::Open("memory", error, disk);
    ASSERT_TRUE(file) << c.what;
    check::BufferedReader reader(*file, c.position);
    check::scan::StepFinds finds;
    check::scan::LoopFrames loop;
    const std::int64_t next = check::scan::Step(reader, c.position, c.frame_ended, {}, finds, loop);
    std::vector<std::string> frames;
    for (int i = 0; i < loop.count; ++i) {
      frames.push_back(Describe(loop.frames[static_cast<std::size_t>(i)]));
    }
    EXPECT_EQ(next, c.next) << c.what;
    EXPECT_EQ(frames, c.frames) << c.what;
    EXPECT_EQ(loop.EndAt(next), !c.frames.empty()) << c.what;
  }
}

}  // namespace
