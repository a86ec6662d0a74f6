// Where settings and logs go: portable beside the program, installed in the user's folders, and
// the desktop's documents folder as user-dirs.dirs names it.
#include "platform/user_dirs.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/os/paths.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_dv::TempDir;

#ifndef _WIN32
// The rule's paths are POSIX ones: Windows keeps the portable places whatever the facts.

// A program in /opt/q/bin of user "u".
check::PlaceFacts Facts(bool writable, bool in_bindir = false,
                        std::optional<std::string> config_home = std::nullopt,
                        std::optional<std::string> documents_dir = std::nullopt,
                        std::string home = "/home/u") {
  return {"/opt/q/bin",
          writable,
          in_bindir,
          std::move(home),
          std::move(config_home),
          std::move(documents_dir)};
}

TEST(ChoosePlaces, PortableOrInstalled) {
  const check::UserPlaces installed{"/home/u/.config/quorvel", "/home/u/Documents/DV quorvel",
                                    true};
  const struct {
    const char* what;
    check::PlaceFacts facts;
    check::UserPlaces places;
  } cases[] = {
      // An unpacked program or the build folder: both files beside the program, as ever.
      {"writable folder", Facts(true), {"/opt/q/bin", "/opt/q/bin", false}},
      // A user's program in /usr/bin; no desktop settings at all.
      {"unwritable folder", Facts(false), installed},
      // Root may write to /usr/bin; the folder the build installs into tells it all the same.
      {"root in the install folder", Facts(true, true), installed},
      {"XDG_CONFIG_HOME set",
       Facts(false, false, "/cfg"),
       {"/cfg/quorvel", "/home/u/Documents/DV quorvel", true}},
      // The base directory rules ignore a relative XDG_CONFIG_HOME.
      {"XDG_CONFIG_HOME relative", Facts(false, false, "cfg"), installed},
      // The desktop's documents folder, in the user's language.
      {"documents folder named",
       Facts(false, false, std::nullopt, "/home/u/Документы"),
       {"/home/u/.config/quorvel", "/home/u/Документы/DV quorvel", true}},
      // A documents folder set to the home folder is the desktop's "none".
      {"documents folder is home", Facts(false, false, std::nullopt, "/home/u/"), installed},
      {"documents folder relative", Facts(false, false, std::nullopt, "Docs"), installed},
      // No home to put them in: the program's folder, whose write failure names it.
      {"no home",
       Facts(false, false, std::nullopt, std::nullopt, ""),
       {"/opt/q/bin", "/opt/q/bin", true}},
      // A relative home names no folder: it would be one below wherever the program started.
      {"home relative",
       Facts(false, false, std::nullopt, std::nullopt, "relhome"),
       {"/opt/q/bin", "/opt/q/bin", true}},
  };
  for (const auto& c : cases) {
    const check::UserPlaces places = check::ChoosePlaces(c.facts);
    EXPECT_EQ(places.settings_dir, c.places.settings_dir) << c.what;
    EXPECT_EQ(places.log_dir, c.places.log_dir) << c.what;
    EXPECT_EQ(places.installed, c.places.installed) << c.what;
  }
}

#endif

TEST(DocumentsDirOf, ReadsUserDirsAsTheShellWould) {
  const struct {
    const char* what;
    const char* text;
    std::optional<std::string> dir;
  } cases[] = {
      {"as xdg-user-dirs writes it",
       "# comment\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOCUMENTS_DIR=\"$HOME/Документы\"\n",
       "/home/u/Документы"},
      {"absolute", "XDG_DOCUMENTS_DIR=\"/srv/docs\"", "/srv/docs"},
      {"the home folder itself", "XDG_DOCUMENTS_DIR=\"$HOME\"\n", "/home/u"},
      {"escaped quote", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\"\"\n", "/home/u/My \"Docs\""},
      {"the last assignment wins", "XDG_DOCUMENTS_DIR=\"/a\"\nXDG_DOCUMENTS_DIR=\"/b\"\n", "/b"},
      {"commented out", "#XDG_DOCUMENTS_DIR=\"/a\"\n", std::nullopt},
      {"relative", "XDG_DOCUMENTS_DIR=\"Docs\"\n", std::nullopt},
      {"no closing quote", "XDG_DOCUMENTS_DIR=\"/a\n", std::nullopt},
      {"no file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(check::DocumentsDirOf(c.text, "/home/u"), c.dir) << c.what;
  }
}

TEST(CreateFolders, MakesTheMissingOnes) {
  TempDir home;  // a home without a Documents folder
  const std::string logs = home.path() + "/Documents/DV quorvel";
  EXPECT_FALSE(check::os::CreateFolders(logs));
  EXPECT_TRUE(std::filesystem::is_directory(testing_dv::Native(logs)));
  EXPECT_FALSE(check::os::CreateFolders(logs));  // there already
  std::ofstream(testing_dv::Native(home.path() + "/file")) << "x";
  EXPECT_TRUE(check::os::CreateFolders(home.path() + "/file/sub"));
}

// A program in a folder its user may write to, as the build folder or an unpacked zip is,
// keeps both files there; on Windows the program is always one such.
TEST(FactsAbout, AWritableProgramFolderKeepsBoth) {
  TempDir program;
  const check::UserPlaces places = check::ChoosePlaces(check::FactsAbout(program.path()));
  EXPECT_EQ(places.settings_dir, program.path());
  EXPECT_EQ(places.log_dir, program.path());
  EXPECT_FALSE(places.installed);
}

#ifndef _WIN32
// Sets an environment variable (or unsets it: nullopt) for one test.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  ~ScopedEnv() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

TEST(FactsAbout, ReadsTheEnvironmentAndUserDirs) {
  TempDir home;
  const std::string config = home.path() + "/.config";
  std::filesystem::create_directories(config);
  std::ofstream(config + "/user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n";
  TempDir other_config;
  const ScopedEnv home_env("HOME", home.path());
  {
    const ScopedEnv unset("XDG_CONFIG_HOME", std::nullopt);
    const check::PlaceFacts facts = check::FactsAbout(home.path());
    EXPECT_TRUE(facts.program_dir_writable);
    EXPECT_FALSE(facts.in_install_bindir);
    EXPECT_EQ(facts.home, home.path());
    EXPECT_EQ(facts.config_home, std::nullopt);
    EXPECT_EQ(facts.documents_dir, home.path() + "/Docs");
  }
  {
    // user-dirs.dirs is looked for in $XDG_CONFIG_HOME: none there.
    const ScopedEnv set("XDG_CONFIG_HOME", other_config.path());
    const check::PlaceFacts facts = check::FactsAbout(home.path());
    EXPECT_EQ(facts.config_home, other_config.path());
    EXPECT_EQ(facts.documents_dir, std::nullopt);
  }
  EXPECT_FALSE(check::FactsAbout("/nonexistent/bin").program_dir_writable);
}

// A relative HOME is taken as unset: the password database's home, or none; never a folder
// below the current one.
TEST(FactsAbout, RelativeHomeIsUnset) {
  for (const char* relative : {"relhome", "./relhome", "~"}) {
    const ScopedEnv home_env("HOME", relative);
    const std::string home = check::FactsAbout("/nonexistent/bin").home;
    EXPECT_TRUE(home.empty() || home.front() == '/') << relative << ": " << home;
  }
}

// A user-dirs.dirs that is a FIFO is not waited on for a writer: it names no folder.
TEST(FactsAbout, UserDirsThatIsAFifo) {
  TempDir config;
  ASSERT_EQ(::mkfifo((config.path() + "/user-dirs.dirs").c_str(), 0600), 0);
  const ScopedEnv set("XDG_CONFIG_HOME", config.path());
  EXPECT_EQ(check::FactsAbout(config.path()).documents_dir, std::nullopt);
}
#endif

}  // namespace
