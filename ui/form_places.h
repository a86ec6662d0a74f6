// What every main window is given: where it keeps its files and what names its logs, and the
// application's and the window's titles and its own error text.
#pragma once

#include <string>

#include "check/check_run.h"

// The task-bar text, the window's icon text and the caption of the general error box.
inline constexpr char kApplicationTitle[] = "DV quorvel";
// The window's title, and what it says from a close request until the last drop is checked.
inline constexpr char kFormTitle[] = "DV quorvel " QUORVEL_VERSION;
inline constexpr char kClosingTitle[] = "DV quorvel " QUORVEL_VERSION " — завершается…";

// What the general error box says when memory ran out (UTF-8).
inline constexpr char kOutOfMemoryText[] = "Недостаточно памяти";

// The program's folder and the system clock in production; tests put both folders in a
// temporary one.
struct FormPlaces {
  std::string settings_dir;
  std::string log_dir;
  const check::Clock* clock = nullptr;  // nullptr: the system clock
};
