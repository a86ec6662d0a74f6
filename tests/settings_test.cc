// settings.ini: the values users may have typed, names in any case, saves that leave the rest
// of a hand-edited file alone, and files a crash or another program left full of garbage.
#include "settings/settings.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <span>

#include "platform/os/whole_file.h"
#include "tests/frame_builder.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using testing_dv::kSep;
using testing_dv::Put;
using testing_dv::Slurp;
using testing_dv::TempDir;

std::ptrdiff_t Entries(const std::string& dir) {
  return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

enum Expect { kOff, kOn, kDefault };

// A settings.ini's text and the options it loads as.
struct LoadCase {
  const char* what;
  std::string text;
  bool include_clean, detailed, duration;
};

void ExpectLoads(std::span<const LoadCase> cases) {
  for (const LoadCase& c : cases) {
    TempDir dir;
    Put(dir.path() + kSep + "settings.ini", c.text);
    const check::CheckOptions options = settings::LoadOptions(dir.path());
    EXPECT_EQ(options.include_clean, c.include_clean) << c.what;
    EXPECT_EQ(options.detailed, c.detailed) << c.what;
    EXPECT_EQ(options.duration, c.duration) << c.what;
  }
}

// Each value is given to all three keys, whose defaults differ (off, on, off), so a value
// that falls back to the default shows as off/on/off and one that parses as on/on/on.
TEST(SettingsLoad, ValuesAsUsersWriteThem) {
  const struct {
    const char* value;
    Expect expect;
  } cases[] = {
      {"2", kOn},                 // any non-zero integer
      {"-1", kOn},                // a sign
      {"0x10", kOn},              // C-style hexadecimal
      {"$10", kOn},               // Pascal-style hexadecimal
      {"x1", kOn},                // bare x prefix
      {"$0", kOff},               // hexadecimal zero
      {"-0", kOff},               // negative zero is zero
      {"0", kOff},                // what the program writes for a clear box
      {"abc", kDefault},          // no integer at all
      {"99999999999", kDefault},  // decimal beyond 32 bits
      {"", kDefault},             // key present, no value
      {"1 2", kDefault},          // inner blank
      {"1;on", kDefault},         // no comments after a value
      {"$", kDefault},            // prefix without digits
      {"\"0\"", kOff},            // enclosing quotes removed, as the profile functions do
  };
  for (const auto& c : cases) {
    TempDir dir;
    Put(dir.path() + "/settings.ini", std::string("[common]\nincludenormal=") + c.value +
                                          "\ndetailed=" + c.value + "\nfilesize=" + c.value + "\n");
    const check::CheckOptions options = settings::LoadOptions(dir.path());
    const bool on = c.expect == kOn;
    const bool defaulted = c.expect == kDefault;
    EXPECT_EQ(options.include_clean, on) << c.value;
    EXPECT_EQ(options.detailed, on || defaulted) << c.value;
    EXPECT_EQ(options.duration, on) << c.value;
  }
}

TEST(SettingsLoad, IntegerLimits) {
  const struct {
    const char* text;
    bool parses;
    int value;
  } cases[] = {
      {"   +7", true, 7},                // leading spaces, then one sign
      {"2147483647", true, INT32_MAX},   // largest decimal
      {"-2147483648", true, INT32_MIN},  // smallest decimal
      {"2147483648", false, 0},          // one past the largest
      {"-2147483649", false, 0},         // one past the smallest
      {"$FFFFFFFF", true, -1},           // hexadecimal may use all 32 bits
      {"0X7fffffff", true, INT32_MAX},   // either case of digits and prefix
      {"-$1", true, -1},                 // sign before the prefix
      {"$123456789", false, 0},          // nine hexadecimal digits
      {"--1", false, 0},                 // one sign only
      {"\t1", false, 0},                 // only spaces are skipped
      {"0x", false, 0},                  // prefix without digits
      {"$g", false, 0},                  // not a hexadecimal digit
  };
  for (const auto& c : cases) {
    int value = 0;
    EXPECT_EQ(settings::ParseProfileInt(c.text, value), c.parses) << c.text;
    if (c.parses) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

TEST(SettingsLoad, WhereTheKeysAre) {
  const LoadCase cases[] = {
      {"names in any case", "[COMMON]\r\nIncludeNormal=1\r\nDETAILED = 0\r\nFileSize=1\r\n", true,
       false, true},
      {"keys of other sections ignored", "includenormal=1\n[other]\ndetailed=0\n[common]\n", false,
       true, false},
      {"first section and first key win",
       "[common]\nfilesize=1\nfilesize=0\n[common]\ndetailed=0\n", false, true, true},
      {"comments and stray lines", "[common]\n;includenormal=1\njunk\n  filesize = 1  \n", false,
       true, true},
      {"byte-order mark", "\xEF\xBB\xBF[common]\nincludenormal=1\n", true, true, false},
  };
  ExpectLoads(cases);
  TempDir empty;
  const check::CheckOptions defaults = settings::LoadOptions(empty.path());
  EXPECT_FALSE(defaults.include_clean);
  EXPECT_TRUE(defaults.detailed);
  EXPECT_FALSE(defaults.duration);
}

TEST(SettingsSave, KeepsEverythingElse) {
  const check::CheckOptions options{.include_clean = true, .detailed = false, .duration = true};
  const struct {
    const char* what;
    const char* before;  // nullptr: no file
    const char* after;
  } cases[] = {
      {"no file", nullptr, "[common]\nincludenormal=1\ndetailed=0\nfilesize=1\n"},
      {"hand-edited, CR LF, keys in other case, missing keys after the section's last entry",
       "; options\r\n[Other]\r\nx = 5\r\n\r\n[COMMON]\r\n; keep me\r\nIncludeNormal = 0\r\n"
       "extra=abc\r\n\r\n[last]\r\ny=1",
       "; options\r\n[Other]\r\nx = 5\r\n\r\n[COMMON]\r\n; keep me\r\nIncludeNormal = 1\r\n"
       "extra=abc\r\ndetailed=0\r\nfilesize=1\r\n\r\n[last]\r\ny=1"},
      {"section missing, last line without an end", "[other]\na=1",
       "[other]\na=1\n\n[common]\nincludenormal=1\ndetailed=0\nfilesize=1\n"},
      {"empty section at the end without a line end", "[common]",
       "[common]\nincludenormal=1\ndetailed=0\nfilesize=1\n"},
      {"CR LF file cut before its last LF", "[common]\r\nmine=1\r",
       "[common]\r\nmine=1\r\nincludenormal=1\r\ndetailed=0\r\nfilesize=1\r\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + "/settings.ini";
    if (c.before != nullptr) Put(path, c.before);
    settings::SaveOptions(dir.path(), options);
    EXPECT_EQ(Slurp(path), c.after) << c.what;
    // The temporary file the new text went through is gone.
    EXPECT_EQ(Entries(dir.path()), 1) << c.what;
  }
}

// The fourth key, allformats, is read as the others, kept and written where it is on or was
// named; a file that never named it keeps its three keys.
TEST(SettingsAllFormats, ReadKeptAndWritten) {
  const struct {
    const char* what;
    const char* before;  // nullptr: no file
    bool loads;
    bool saved;  // what the window saves
    const char* after;
  } cases[] = {
      {"no file, off", nullptr, false, false,
       "[common]\nincludenormal=0\ndetailed=1\nfilesize=0\n"},
      {"no file, on", nullptr, false, true,
       "[common]\nincludenormal=0\ndetailed=1\nfilesize=0\nallformats=1\n"},
      {"on in the file, kept", "[common]\nallformats=1\n", true, true,
       "[common]\nallformats=1\nincludenormal=0\ndetailed=1\nfilesize=0\n"},
      {"on in the file, turned off", "[common]\nAllFormats = 1\n", true, false,
       "[common]\nAllFormats = 0\nincludenormal=0\ndetailed=1\nfilesize=0\n"},
      {"a value users write", "[common]\nallformats=$1\n", true, true,
       "[common]\nallformats=1\nincludenormal=0\ndetailed=1\nfilesize=0\n"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + kSep + "settings.ini";
    if (c.before != nullptr) Put(path, c.before);
    EXPECT_EQ(settings::LoadOptions(dir.path()).all_formats, c.loads) << c.what;
    check::CheckOptions options;
    options.all_formats = c.saved;
    settings::SaveOptions(dir.path(), options);
    EXPECT_EQ(Slurp(path), c.after) << c.what;
    EXPECT_EQ(settings::LoadOptions(dir.path()).all_formats, c.saved) << c.what;
  }
}

#ifdef _WIN32
TEST(SettingsSave, ReadOnlyFileIsRefused) {
  TempDir dir;
  const std::string path = dir.path() + "\\settings.ini";
  Put(path, "[common]\r\ndetailed=1\r\n");
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::remove);
  EXPECT_THROW(settings::SaveOptions(dir.path(), {}), settings::WriteError);
  EXPECT_EQ(Slurp(path), "[common]\r\ndetailed=1\r\n");
  fs::permissions(path, fs::perms::owner_write, fs::perm_options::add);
}
#else
TEST(SettingsSave, KeepsModeAndFollowsLinks) {
  TempDir dir;
  const std::string real = dir.path() + "/real.ini";
  Put(real, "[common]\ndetailed=1\n");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink(real, dir.path() + "/settings.ini");
  settings::SaveOptions(dir.path(), {});
  EXPECT_TRUE(fs::is_symlink(dir.path() + "/settings.ini"));
  EXPECT_EQ(Slurp(real), "[common]\ndetailed=1\nincludenormal=0\nfilesize=0\n");
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}
#endif

// A settings file of the most bytes read, and one byte more: the first is read, the second
// gives the defaults and is left as it was by a save, which has no text to keep its lines from.
TEST(SettingsFile, SizeLimit) {
  const std::string keys = "[common]\nincludenormal=1\n;";
  const std::string at_limit = keys + std::string(settings::kMaxFileSize - keys.size(), 'x');
  const check::CheckOptions changed{.include_clean = false, .detailed = false};
  TempDir dir;
  const std::string path = dir.path() + kSep + "settings.ini";
  Put(path, at_limit);
  EXPECT_TRUE(settings::LoadOptions(dir.path()).include_clean);
  settings::SaveOptions(dir.path(), changed);
  EXPECT_FALSE(settings::LoadOptions(dir.path()).include_clean);

  Put(path, at_limit + "x");
  EXPECT_FALSE(settings::LoadOptions(dir.path()).include_clean);
  EXPECT_THROW(settings::SaveOptions(dir.path(), changed), settings::WriteError);
  EXPECT_EQ(Slurp(path), at_limit + "x");
}

#ifndef _WIN32
// Runs `call` and returns what it returns; should it still run after a while, it is stuck on
// the FIFO at `fifo`: the test fails and the FIFO is given a writer that closes at once, so
// that the call sees its end.
template <typename Call>
auto Bounded(const char* what, const std::string& fifo, Call call) {
  auto result = std::async(std::launch::async, call);
  if (result.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << what << ": still waiting after 10 s";
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  }
  return result.get();
}

// What may lie at settings.ini other than a file: it loads as the defaults at once, without
// waiting for a FIFO's writer or reading a device without end; a save refuses it and leaves
// it as it was.
TEST(SettingsFile, NoRegularFileGivesTheDefaults) {
  const struct {
    const char* what;
    std::function<void(const std::string& path, const std::string& dir)> make;
  } cases[] = {
      {"a FIFO", [](const std::string& path, const std::string&) { ::mkfifo(path.c_str(), 0600); }},
      {"a link to a FIFO",
       [](const std::string& path, const std::string& dir) {
         ::mkfifo((dir + "/fifo").c_str(), 0600);
         fs::create_symlink(dir + "/fifo", path);
       }},
      {"a link to /dev/zero",
       [](const std::string& path, const std::string&) { fs::create_symlink("/dev/zero", path); }},
      {"a folder", [](const std::string& path, const std::string&) { fs::create_directory(path); }},
  };
  const check::CheckOptions changed{.include_clean = true, .detailed = false, .duration = true};
  for (const auto& c : cases) {
    TempDir dir;
    const std::string path = dir.path() + "/settings.ini";
    c.make(path, dir.path());
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0) << c.what;
    const std::string fifo = fs::is_symlink(path) ? dir.path() + "/fifo" : path;
    const auto entries = Entries(dir.path());

    const check::CheckOptions loaded =
        Bounded(c.what, fifo, [&] { return settings::LoadOptions(dir.path()); });
    EXPECT_FALSE(loaded.include_clean) << c.what;
    EXPECT_TRUE(loaded.detailed) << c.what;
    EXPECT_FALSE(loaded.duration) << c.what;

    const bool refused = Bounded(c.what, fifo, [&] {
      try {
        settings::SaveOptions(dir.path(), changed);
      } catch (const settings::WriteError& error) {
        return error.path() == path;
      }
      return false;
    });
    EXPECT_TRUE(refused) << c.what;
    struct stat after {};
    ASSERT_EQ(::lstat(path.c_str(), &after), 0) << c.what;
    EXPECT_EQ(after.st_mode, before.st_mode) << c.what;
    EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
    EXPECT_EQ(Entries(dir.path()), entries) << c.what;  // no temporary file left
  }
}

// A save that finds a FIFO where a file was a moment before replaces nothing: a rename would
// put a file in its place, and through a link that could be a device of the system's.
TEST(SettingsFile, ReplaceLeavesWhatIsNoRegularFile) {
  TempDir dir;
  const std::string fifo = dir.path() + "/fifo";
  const std::string path = dir.path() + "/settings.ini";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_symlink(fifo, path);
  for (const bool existed : {false, true}) {
    EXPECT_TRUE(check::os::ReplaceWhole(path, "[common]\n", existed)) << existed;
    EXPECT_TRUE(fs::is_fifo(fifo)) << existed;
    EXPECT_TRUE(fs::is_symlink(path)) << existed;
  }
}
#endif

TEST(SettingsSave, FailureNamesTheFile) {
  TempDir dir;
  const std::string path = dir.path() + kSep + "settings.ini";
  fs::create_directory(path);  // unwritable even for root
  try {
    settings::SaveOptions(dir.path(), {});
    FAIL() << "no error";
  } catch (const settings::WriteError& error) {
    EXPECT_STREQ(error.what(), ("Unable to write to " + path).c_str());
  }
  // Nor can a folder that cannot be made: its parent is a file.
  const std::string file = dir.path() + kSep + "plain";
  Put(file, "");
  const std::string under_file = file + kSep + "sub";
  try {
    settings::SaveOptions(under_file, {});
    FAIL() << "no error";
  } catch (const settings::WriteError& error) {
    EXPECT_EQ(error.path(), under_file + kSep + "settings.ini");
  }
}

// An installed program's first save makes its settings folder, parents and all.
TEST(SettingsSave, MakesAMissingFolder) {
  TempDir home;
  const std::string dir = home.path() + kSep + ".config" + kSep + "quorvel";
  settings::SaveOptions(dir, {});
  EXPECT_EQ(Slurp(settings::SettingsPath(dir)),
            "[common]\nincludenormal=0\ndetailed=1\nfilesize=0\n");
}

// settings.ini as a crash, another program or a careless edit may leave it: loading gives
// the defaults or the values that are there, and saving keeps every byte it does not own.
TEST(SettingsFileFaults, GarbageLoadsAsDefaultsOrTheValuesThere) {
  // As long as a line can be in a file that is still read.
  const std::string huge(settings::kMaxFileSize - 64, 'h');
  std::string binary;
  for (int i = 0; i < 4096; ++i) binary += static_cast<char>(i * 131 % 256);
  const LoadCase cases[] = {
      {"binary bytes only", binary, false, true, false},
      {"binary bytes around the section",
       binary + "\n[common]\nincludenormal=1\ndetailed=0\n" + binary, true, false, false},
      {"NUL inside a value: no integer", std::string("[common]\nfilesize=1\0\n", 21), false, true,
       false},
      {"a line of nearly 1 MiB before the section", huge + "\r\n[common]\r\nfilesize=1\r\n", false,
       true, true},
      {"a value of nearly 1 MiB", "[common]\nincludenormal=" + huge + "\nfilesize=1\n", false, true,
       true},
      {"a line of nearly 1 MiB without an end", "[common]\nfilesize=1\n" + huge, false, true, true},
      {"16 MiB: too large a file to be read, whatever it holds",
       "[common]\nfilesize=1\n" + std::string(16 << 20, 'h'), false, true, false},
      {"CR-only line ends: one line, the section header, holding no key",
       "[common]\rincludenormal=1\r", false, true, false},
      {"duplicate section: the first wins, even when empty",
       "[common]\r\n[common]\r\nincludenormal=1\r\n", false, true, false},
  };
  ExpectLoads(cases);
}

TEST(SettingsFileFaults, SaveKeepsBinaryAndHugeLines) {
  std::string binary;
  for (int i = 1; i < 256; ++i) binary += i == '\n' ? '.' : static_cast<char>(i);
  // Two such lines make a file just below the most that is read.
  const std::string huge(settings::kMaxFileSize / 2 - 1024, 'h');
  const std::string head = binary + "\r\n" + huge + "\r\n[common]\r\n";
  const std::string tail = "\r\n[x]\r\n" + huge + "=" + binary;
  TempDir dir;
  Put(dir.path() + kSep + "settings.ini", head + "detailed = 1" + tail);
  settings::SaveOptions(dir.path(), {.include_clean = true, .detailed = false, .duration = true});
  EXPECT_EQ(Slurp(dir.path() + kSep + "settings.ini"),
            head + "detailed = 0\r\nincludenormal=1\r\nfilesize=1" + tail);
}

// A recording saved by mistake under the settings' name is left as it is.
TEST(SettingsSave, RecordingIsNeverReplaced) {
  TempDir dir;
  const std::string path = dir.path() + kSep + "settings.ini";
  const std::string recording = Slurp(testing_dv::SamplePath("ntsc.dv"));
  Put(path, recording);
  EXPECT_THROW(settings::SaveOptions(dir.path(), {}), settings::WriteError);
  EXPECT_EQ(Slurp(path), recording);
  EXPECT_EQ(Entries(dir.path()), 1);
}

}  // namespace
