// The base of the program's file errors.
#include "platform/os/error.h"

namespace check::os {
namespace {

std::string WhatOf(const std::string& words, std::error_code os_error, FileError::Reason reason) {
  // The reason is left out of the text only: os_error() still returns the code.
  if (reason == FileError::Reason::kHidden) return words;
  return words + ": " + os_error.message();
}

}  // namespace

// The base is built before the members, so WhatOf reads `words` before it is moved into words_.
FileError::FileError(std::string words, std::string path, std::error_code os_error, Reason reason)
    : std::runtime_error(WhatOf(words, os_error, reason)),
      words_(std::move(words)),
      path_(std::move(path)),
      os_error_(os_error),
      reason_(reason) {}

}  // namespace check::os
