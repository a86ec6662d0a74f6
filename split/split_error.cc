// The split's error, and the failure both the raw and the rewrapped pieces can meet: a capture
// cut short while it is read.
#include "split/split_error.h"

#include <fmt/format.h>

#include "platform/text/language.h"

using check::Tr;

namespace split {

SplitError::SplitError(const std::string& what, std::string path, std::error_code os_error)
    : FileError(what, std::move(path), os_error, Reason::kHidden) {}

namespace detail {

void ThrowShorter(const std::string& path, std::int64_t missing) {
  throw SplitError(
      fmt::format(fmt::runtime(Tr("запись стала короче, пока её резали: байта {} в ней уже нет")),
                  missing),
      path);
}

}  // namespace detail
}  // namespace split
