// What every main window is given: where it keeps its files and what names its logs, and the
// application's and the window's titles and its own error text.
#pragma once

#include <string>
#include <utility>

#include "check/check_run.h"
#include "platform/text/language.h"
#include "platform/user_dirs.h"

// The task-bar text, the window's icon text and the caption of the general error box.
inline constexpr char kApplicationTitle[] = "DV quorvel";
// The window's title.
inline constexpr char kFormTitle[] = "DV quorvel " QUORVEL_VERSION;
// After the window's title from a close request until the last drop is checked.
inline constexpr const char* kClosingWords = check::Mark(" — завершается…");

// What the general error box says when memory ran out (UTF-8).
inline constexpr const char* kOutOfMemoryText = check::Mark("Недостаточно памяти");

// The program's own places and the system clock in production; tests put both folders in a
// temporary one.
struct FormPlaces {
  std::string settings_dir;
  std::string log_dir;
  const check::Clock* clock = nullptr;  // nullptr: the system clock
  // The logs go to a folder of the user's, not the program's own: the hint names it.
  bool user_log_dir = false;
};

// Where the window keeps its files in production: the same rule as the command line's.
inline FormPlaces ProgramFormPlaces() {
  check::UserPlaces places = check::ProgramPlaces();
  return {std::move(places.settings_dir), std::move(places.log_dir), nullptr, places.installed};
}
