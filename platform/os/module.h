// A shared object of the program's own, loaded while it runs (the pictures of frames): opened by
// its full path alone, never searched for, so that no library of the current folder or of the
// user's library path is ever loaded in its place.
#pragma once

#include <string>

namespace check::os {

// The module at `path` (absolute), its symbols kept to itself and bound at once; or null with
// `error` in the system's words. A module is never unloaded.
void* LoadModule(const std::string& path, std::string& error);

// The address of the C function `name` in `module`, or null.
void* ModuleFunction(void* module, const char* name);

}  // namespace check::os
