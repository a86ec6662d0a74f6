// The buffered reader hands out exactly the file's bytes, whether it reads itself or a thread
// reads ahead of it, across its refills and up to the end of the file or of what it may read.
#include "check/input_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <string>

#include "tests/frame_builder.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using check::BufferedReader;

constexpr std::size_t kMaxWant = BufferedReader::kMaxWant;

TEST(BufferedReader, HandsOutTheFileBytesReadingItselfOrReadingAhead) {
  const TempDir dir;
  const std::string path = dir.path() + kSep + "bytes";
  const Bytes bytes = Junk(3'500'000);
  std::ofstream(Native(path), std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  std::error_code error;
  const std::unique_ptr<check::InputFile> file = check::InputFile::Open(path, error);
  ASSERT_TRUE(file) << error.message();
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
