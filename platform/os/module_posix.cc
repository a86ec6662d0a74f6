// Modules on POSIX systems: dlopen by path.
#include <dlfcn.h>

#include "platform/os/module.h"

namespace check::os {

void* LoadModule(const std::string& path, std::string& error) {
  void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* text = ::dlerror();
    error = text != nullptr ? text : path;
  }
  return module;
}

void* ModuleFunction(void* module, const char* name) { return ::dlsym(module, name); }

}  // namespace check::os
