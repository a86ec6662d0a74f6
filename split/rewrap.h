// The frames of one piece rewrapped into MOV or Matroska without re-encoding, through FFmpeg's
// libavformat: its DV demuxer reads the frames (the video as it is, the sound as PCM with the
// frame's channels, rate and sample size) and its muxer writes the container. Builds without
// libavformat (the Windows one) write raw DV only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/os/file.h"

namespace split {

enum class Container : std::uint8_t { kDv, kMov, kMkv };

// Whether this build can write kMov and kMkv.
bool CanRewrap();

struct RewrapInput {
  // The piece's frames back to back, `size` bytes: `read` fills `buffer` with `length` bytes
  // from `position` on (never past `size`), or returns the OS's error.
  std::int64_t size = 0;
  std::function<std::error_code(std::int64_t position, std::uint8_t* buffer, std::size_t length)>
      read;
};

struct RewrapMetadata {
  std::string timecode;       // "hh:mm:ss:ff", the first recorded one; empty: none
  std::string creation_time;  // "YYYY-MM-DDThh:mm:ss", the recording's; empty: none
  std::optional<bool> wide;   // 16:9 as the frames say; absent: as the demuxer reads it
};

// A failure inside libavformat, in its own words, or of the OS reading the piece's frames or
// writing its file (os_error set, with the side it met).
class RewrapError : public std::runtime_error {
 public:
  enum class Side { kLibrary, kReading, kWriting };
  explicit RewrapError(const std::string& what, Side side = Side::kLibrary,
                       std::error_code os_error = {})
      : std::runtime_error(what), side_(side), os_error_(os_error) {}
  Side side() const { return side_; }
  std::error_code os_error() const { return os_error_; }

 private:
  Side side_;
  std::error_code os_error_;
};

// Writes the container to `output`, a new empty file open for reading and writing, from its
// start. Throws RewrapError.
void Rewrap(Container container, const RewrapInput& input, const RewrapMetadata& metadata,
            check::os::FileHandle output);

}  // namespace split
