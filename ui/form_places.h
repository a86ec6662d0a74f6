// What every main window is given: where it keeps its files and what names its logs, and the
// application's title and its own error text.
#pragma once

#include <string>

#include "check/check_run.h"

// The task-bar text and the caption of the general error box.
inline constexpr char kApplicationTitle[] = "DV quorvel";

// What the general error box says when memory ran out (UTF-8).
inline constexpr char kOutOfMemoryText[] = "Недостаточно памяти";

// The program's folder and the system clock in production; tests put both folders in a
// temporary one.
struct FormPlaces {
  std::string settings_dir;
  std::string log_dir;
  const check::Clock* clock = nullptr;  // nullptr: the system clock
};
