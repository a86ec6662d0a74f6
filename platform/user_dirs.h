// Where the program keeps its settings file and writes its report logs. A portable program (an
// unpacked zip, the build folder) keeps both in its own folder; an installed one cannot write
// there and keeps them in the user's folders as the desktop names them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace check {

// What the rule looks at, gathered from the system by FactsAbout() or made up by a test.
struct PlaceFacts {
  std::string program_dir;
  // The user may create files in the program's folder.
  bool program_dir_writable = true;
  // The program lies in the folder the build was configured to install programs into: an
  // installed program even for root, who may write everywhere.
  bool in_install_bindir = false;
  // Empty when unknown.
  std::string home;
  // $XDG_CONFIG_HOME; unset or relative means ~/.config.
  std::optional<std::string> config_home;
  // The desktop's documents folder (XDG_DOCUMENTS_DIR of user-dirs.dirs); none, relative, or
  // the home folder itself (the desktop's way of saying "no such folder") means ~/Documents.
  std::optional<std::string> documents_dir;
};

struct UserPlaces {
  std::string settings_dir;  // holds settings.ini
  std::string log_dir;       // gets the report logs
  bool installed = false;
};

// The one rule. Portable when the program's folder is writable and is not the configured
// install folder: both in the program's folder. Installed otherwise: settings in
// <config home>/quorvel, logs in <documents>/DV quorvel. An installed program without a
// known home keeps the program's folder, where a write then fails with the folder's name.
UserPlaces ChoosePlaces(const PlaceFacts& facts);

// The desktop's configuration folder: $XDG_CONFIG_HOME when absolute, or ~/.config.
std::string ConfigHomeOf(const PlaceFacts& facts);

// XDG_DOCUMENTS_DIR of the text of a user-dirs.dirs file, as xdg-user-dir reads it: "$HOME/..."
// with `home` put in, or an absolute path; backslashes quote the next character. None when
// the key is missing or its value is neither.
std::optional<std::string> DocumentsDirOf(std::string_view user_dirs, const std::string& home);

// The facts about the running program and its user, as the system tells them (os/user_env.h).
// Windows reports a writable folder: there the program is always the unpacked zip.
PlaceFacts FactsAbout(std::string program_dir);

// ChoosePlaces(FactsAbout(os::ProgramDir())): what both front ends use.
UserPlaces ProgramPlaces();

}  // namespace check
