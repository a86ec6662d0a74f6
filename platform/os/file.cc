// The file calls that are the same on every platform, made of the platform's own.
#include "platform/os/file.h"

#include <algorithm>
#include <memory>

namespace check::os {

std::int64_t CopyThroughBuffer(FileHandle from, std::int64_t position, FileHandle to,
                               std::size_t length, std::error_code& error) {
  // Small enough to stay in the processor's cache between the read and the write.
  constexpr std::size_t kBufferSize = std::size_t{1} << 18;
  const auto buffer = std::make_unique<std::uint8_t[]>(std::min(length, kBufferSize));
  std::size_t done = 0;
  while (done < length) {
    const std::size_t want = std::min(length - done, kBufferSize);
    const std::int64_t n =
        ReadAt(from, position + static_cast<std::int64_t>(done), buffer.get(), want, error);
    if (n < 0) return -1;
    if (n == 0) break;  // `from` ends here
    if ((error = WriteAll(to, buffer.get(), static_cast<std::size_t>(n)))) return -1;
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace check::os
