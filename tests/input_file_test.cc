// The buffered reader hands out exactly the file's bytes, whether it reads itself or a thread
// reads ahead of it, across its refills and up to the end of the file or of what it may read;
// the OS calls under it copy and tell a file's bytes as they are.
#include "platform/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "platform/os/file.h"
#include "platform/os/output.h"
#include "tests/frame_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using check::BufferedReader;

constexpr std::size_t kMaxWant = BufferedReader::kMaxWant;

// `bytes` written to the file `name` in `dir`, opened for reading.
std::unique_ptr<check::InputFile> WrittenInput(const TempDir& dir, const std::string& name,
                                               const Bytes& bytes) {
  const std::string path = dir.path() + kSep + name;
  std::ofstream(Native(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::error_code error;
  std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
  EXPECT_TRUE(file) << error.message();
  return file;
}

TEST(BufferedReader, HandsOutTheFileBytesReadingItselfOrReadingAhead) {
  const TempDir dir;
  const Bytes bytes = Junk(3'500'000);
  const std::unique_ptr<check::InputFile> file = WrittenInput(dir, "bytes", bytes);
  ASSERT_TRUE(file);
  const auto size = static_cast<std::int64_t>(bytes.size());

  const struct {
    const char* what;
    std::int64_t start;
    std::size_t capacity;
    std::int64_t stop;
    std::int64_t leave_at;  // the reader is dropped at this position, its reads unfinished
  } cases[] = {
      {"reads of a window, to the end", 0, kMaxWant, INT64_MAX, size},
      {"reads just over a window, from inside the file", 12345, kMaxWant + 1, INT64_MAX, size},
      {"reads of a megabyte, to the end", 0, BufferedReader::kDefaultCapacity, INT64_MAX, size},
      {"stopped inside the file", 1000, kMaxWant, size - 400000, size},
      {"stopped at a read's end", 0, kMaxWant, 2 * kMaxWant, size},
      {"dropped part way", 0, kMaxWant, INT64_MAX, 1'000'000},
  };
  for (const auto& c : cases) {
    for (const bool read_ahead : {false, true}) {
      const std::string what = std::string(c.what) + (read_ahead ? ", reading ahead" : "");
      const std::int64_t end = std::min(size, c.stop);
      std::mt19937 random(3);
      BufferedReader reader(*file, c.start, c.capacity, c.stop, read_ahead);
      // Positions advance by at most the bytes asked for before, as the window loop's do.
      std::size_t want = kMaxWant;
      for (std::int64_t position = c.start; position < c.leave_at;) {
        const auto span = reader.BytesAt(position, want);
        const std::int64_t expected = std::max<std::int64_t>(0, end - position);
        ASSERT_GE(static_cast<std::int64_t>(span.size()),
                  std::min(static_cast<std::int64_t>(want), expected))
            << what << " at " << position;
        ASSERT_LE(static_cast<std::int64_t>(span.size()), expected) << what << " at " << position;
        ASSERT_TRUE(std::equal(span.begin(), span.end(), bytes.begin() + position))
            << what << " at " << position;
        if (span.empty()) break;
        position += static_cast<std::int64_t>(random() % (want + 1));
        want = 1 + random() % kMaxWant;
      }
    }
  }
}

}  // namespace

namespace {

// A piece's frames are copied from the capture by the OS where it can, else through a buffer:
// each way copies exactly the bytes asked for, onto the end of what is written, and stops where
// the input ends.
TEST(CopyRange, CopiesTheBytesAskedForAndStopsAtTheInputsEnd) {
  using check::os::FileHandle;
  using CopyCall =
      std::int64_t (*)(FileHandle, std::int64_t, FileHandle, std::size_t, std::error_code&);
  const TempDir dir;
  const Bytes bytes = Junk(400'000);
  const std::unique_ptr<check::InputFile> input = WrittenInput(dir, "capture", bytes);
  ASSERT_TRUE(input);
  std::error_code error;
  const struct {
    const char* way;
    CopyCall copy;
  } ways[] = {
      {"by the OS", &check::os::CopyRange},
      {"through a buffer", &check::os::CopyThroughBuffer},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    FileHandle out{};
    std::string written;
    ASSERT_FALSE(check::os::CreateAside(dir.path() + kSep + "piece", out, written));
    // A stretch from the middle, then one that runs past the end: 100000 bytes left of it.
    EXPECT_EQ(way.copy(input->handle(), 5000, out, 300'000, error), 300'000);
    EXPECT_EQ(way.copy(input->handle(), 300'000, out, 250'000, error), 100'000);
    EXPECT_EQ(way.copy(input->handle(), 400'000, out, 10, error), 0);
    ASSERT_FALSE(check::os::CloseWritten(out));
    std::ifstream in(Native(written), std::ios::binary);
    const std::string copied((std::istreambuf_iterator<char>(in)), {});
    Bytes expected(bytes.begin() + 5000, bytes.begin() + 305'000);
    expected.insert(expected.end(), bytes.begin() + 300'000, bytes.end());
    EXPECT_TRUE(copied == std::string(expected.begin(), expected.end()));
    check::os::RemoveQuietly(written);
  }
}

#ifndef _WIN32
// A file just written is in the page cache, all of it; a range past its end is not.
TEST(InPageCache, TellsAFileJustWrittenFromBytesItDoesNotHave) {
  const TempDir dir;
  const std::unique_ptr<check::InputFile> file = WrittenInput(dir, "cached", Junk(1'000'000));
  ASSERT_TRUE(file);
  EXPECT_TRUE(check::os::InPageCache(file->handle(), 0, 1'000'000));
  EXPECT_TRUE(check::os::InPageCache(file->handle(), 123'457, 500'000));
  EXPECT_TRUE(check::os::InPageCache(file->handle(), 0, 0));
  EXPECT_FALSE(check::os::InPageCache(file->handle(), 500'000, 2'000'000));
}
#endif

}  // namespace
