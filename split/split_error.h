// Why the split stopped: the one error every part of it throws, so that the program tells each
// failure the same way, with the path it concerns.
#pragma once

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/os/error.h"

namespace split {

// Why the split stopped: `what` in the program's words, the path concerned, and the OS's error
// when there is one.
class SplitError : public check::os::FileError {
 public:
  SplitError(const std::string& what, std::string path, std::error_code os_error = {});
};

namespace detail {

// The capture at `path` lost bytes since the scan read them: byte `missing` is no longer there.
[[noreturn]] void ThrowShorter(const std::string& path, std::int64_t missing);

}  // namespace detail
}  // namespace split
