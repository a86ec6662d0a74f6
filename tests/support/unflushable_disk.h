// The OS's disk, except that no file written can be flushed to it: a disk failing under the
// write, which the tests cannot make a real one do.
#pragma once

#include <system_error>

#include "check/disk.h"

namespace testing_dv {

class UnflushableDisk : public check::Disk {
 public:
  std::error_code FlushToDisk(check::os::FileHandle) override {
    return std::make_error_code(std::errc::io_error);
  }
};

}  // namespace testing_dv
