// The OS's error on POSIX systems.
#include <cerrno>

#include "platform/os/error.h"

namespace check::os {

std::error_code LastError() { return {errno, std::generic_category()}; }

}  // namespace check::os
