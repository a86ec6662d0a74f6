// What every main window is given: where it keeps its files and what names its logs, and the
// application's title.
#pragma once

#include <string>

#include "check/check_run.h"

// The task-bar text and the caption of the general error box.
inline constexpr char kApplicationTitle[] = "DV quorvel";

// The program's folder and the system clock in production; tests put both folders in a
// temporary one.
struct FormPlaces {
  std::string settings_dir;
  std::string log_dir;
  const check::Clock* clock = nullptr;  // nullptr: the system clock
};
