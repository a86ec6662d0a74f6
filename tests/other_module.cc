// Shared libraries laid where the pictures' module belongs, that the checker must refuse and
// name: one without the painter's entry point, and (QUORVEL_OTHER_INTERFACE) a module of another
// interface, which refuses the program as every module refuses one not of its interface.
#include <cstdio>

#include "pictures/painter.h"

#ifdef QUORVEL_OTHER_INTERFACE
extern "C" __attribute__((visibility("default"))) void* quorvel_pictures_painter(
    int interface, char* why, std::size_t why_size) {
  std::snprintf(why, why_size, "другой версии: интерфейс модуля %d, а программе нужен %d",
                pictures::kPainterInterface + 1, interface);
  return nullptr;
}
#else
extern "C" __attribute__((visibility("default"))) int quorvel_something_else() { return 0; }
#endif
