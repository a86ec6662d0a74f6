// The rule that picks the settings and log folders, the facts it looks at, and the reading of
// user-dirs.dirs.
#include "platform/user_dirs.h"

#include <system_error>

#include "platform/os/paths.h"
#include "platform/os/user_env.h"
#include "platform/os/whole_file.h"

namespace check {
namespace {

// Many times the largest user-dirs.dirs a desktop writes; a larger file names no folder.
constexpr std::size_t kMaxUserDirsSize = std::size_t{1} << 20;

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

bool IsAbsolute(const std::optional<std::string>& path) { return path && IsAbsolute(*path); }

std::string DocumentsDir(const PlaceFacts& facts) {
  const bool usable = IsAbsolute(facts.documents_dir) &&
                      os::JoinPath(*facts.documents_dir, "") != os::JoinPath(facts.home, "");
  return usable ? *facts.documents_dir : os::JoinPath(facts.home, "Documents");
}

// A line's value after `key=`, between double quotes, with its backslash escapes undone.
std::optional<std::string> QuotedValue(std::string_view line, std::string_view key) {
  while (line.starts_with(' ') || line.starts_with('\t')) line.remove_prefix(1);
  if (!line.starts_with(key) || !line.substr(key.size()).starts_with("=\"")) return std::nullopt;
  line.remove_prefix(key.size() + 2);
  std::string value;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') return value;
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    value += line[i];
  }
  return std::nullopt;  // no closing quote
}

}  // namespace

std::string ConfigHomeOf(const PlaceFacts& facts) {
  return IsAbsolute(facts.config_home) ? *facts.config_home : os::JoinPath(facts.home, ".config");
}

UserPlaces ChoosePlaces(const PlaceFacts& facts) {
  const bool installed = facts.in_install_bindir || !facts.program_dir_writable;
  // A relative home would put the files under whatever folder the program was started in.
  if (!installed || !IsAbsolute(facts.home)) {
    return {facts.program_dir, facts.program_dir, installed};
  }
  return {os::JoinPath(ConfigHomeOf(facts), "quorvel"),
          os::JoinPath(DocumentsDir(facts), "DV quorvel"), true};
}

std::optional<std::string> DocumentsDirOf(std::string_view user_dirs, const std::string& home) {
  std::optional<std::string> found;
  while (!user_dirs.empty()) {
    const std::size_t end = user_dirs.find('\n');
    const std::string_view line = user_dirs.substr(0, end);
    user_dirs.remove_prefix(end == std::string_view::npos ? user_dirs.size() : end + 1);
    // The file is sourced by a shell: the last assignment wins.
    if (std::optional<std::string> value = QuotedValue(line, "XDG_DOCUMENTS_DIR")) {
      found = std::move(value);
    }
  }
  if (!found) return std::nullopt;
  if (found->starts_with("$HOME/") || *found == "$HOME") return home + found->substr(5);
  if (found->starts_with('/')) return found;
  return std::nullopt;
}

PlaceFacts FactsAbout(std::string program_dir) {
  PlaceFacts facts;
  facts.program_dir_writable = os::WritableByUser(program_dir);
  facts.in_install_bindir = os::IsInstallFolder(program_dir);
  facts.program_dir = std::move(program_dir);
  facts.home = os::HomeDir();
  facts.config_home = os::Environment("XDG_CONFIG_HOME");
  // Without a home the places are the program's folder whatever the documents folder is (and
  // on Windows, which tells none, nothing is read).
  if (!IsAbsolute(facts.home)) return facts;
  // A user-dirs.dirs that is missing or cannot be read names no folder, like an empty one.
  std::error_code unread;
  const std::string user_dirs =
      os::ReadWhole(os::JoinPath(ConfigHomeOf(facts), "user-dirs.dirs"), kMaxUserDirsSize, unread)
          .value_or(std::string());
  facts.documents_dir = DocumentsDirOf(user_dirs, facts.home);
  return facts;
}

UserPlaces ProgramPlaces() { return ChoosePlaces(FactsAbout(os::ProgramDir())); }

}  // namespace check
