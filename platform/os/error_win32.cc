// The OS's error on Windows.
#include <windows.h>

#include "platform/os/error.h"

namespace check::os {

std::error_code LastError() { return {static_cast<int>(::GetLastError()), std::system_category()}; }

}  // namespace check::os
