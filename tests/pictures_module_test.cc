// The pictures' module as the programs find and load it: a copy of the checker laid out as
// installed, or reached through a symlink, draws; a module only in the current folder or on the
// library path is never loaded, and the refusal names the places looked in; a library without
// the entry point, or a module of another interface, is named and refused; the module refuses a
// program of another interface.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "pictures/painter.h"
#include "tests/frame_builder.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
namespace fs = std::filesystem;

const std::string kInstalled = std::string(QUORVEL_PICTURES_DIR) + "/" + pictures::kModuleName;

struct LayoutCase {
  const char* what;
  const char* module_at;  // under the folder laid out; null: none
  const char* module;     // the library laid there
  const char* program;    // the checker as it is started, under the folder
  int status;             // of a run with --frames
  const char* told;       // in its one line of refusal, with the folder for "@"
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.what; }

class PicturesModuleTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  TempDir dir_;
};

TEST_P(PicturesModuleTest, FoundByTheProgramsPathAlone) {
  const LayoutCase& c = GetParam();
  const fs::path root = dir_.path();
  fs::create_directories(root / "bin");
  fs::copy_file(QUORVEL_CHECK_BINARY, root / "bin/quorvel-check");
  fs::create_directories(root / "link");
  fs::create_symlink("../bin/quorvel-check", root / "link/quorvel-check");
  if (c.module_at != nullptr) {
    fs::create_directories((root / c.module_at).parent_path());
    fs::copy_file(c.module, root / c.module_at);
  }
  // Planted where a search would find it: the current folder and the library path.
  fs::create_directories(root / "run/pics");
  fs::create_directories(root / "planted");
  fs::copy_file(QUORVEL_PICTURES_MODULE, root / "run" / pictures::kModuleName);
  fs::copy_file(QUORVEL_PICTURES_MODULE, root / "planted" / pictures::kModuleName);
  const Bytes sample = ReadSample("pal.dv");
  const Bytes frame(sample.begin(), sample.begin() + dv::kFrameSize);
  Bytes damaged = Concat({frame, frame});
  SetSta(damaged, dv::kFrameSize + VideoBlockOffset(5), 0x7);
  Put(dir_.path() + "/run/x.dv", damaged);
  const auto run = [&](const std::string& args) {
    return RunInFolder(dir_.path() + "/run",
                       "LD_LIBRARY_PATH='" + dir_.path() + "/planted' '" + dir_.path() + "/" +
                           c.program + "' --quiet " + args + " x.dv >out.txt",
                       dir_.path() + "/run/out.txt", dir_.path() + "/run/err.txt");
  };
  const Result frames = run("--log-dir . --frames pics");
  EXPECT_EQ(frames.status, c.status) << frames.err;
  const bool drawn = fs::exists(root / "run/pics/x_000001.png");
  EXPECT_EQ(drawn, c.status == 1);
  if (c.status == 2) {
    std::string told = c.told;
    for (std::size_t at; (at = told.find('@')) != std::string::npos;) {
      told.replace(at, 1, dir_.path());
    }
    EXPECT_NE(frames.err.find(told), std::string::npos) << frames.err;
    EXPECT_EQ(std::count(frames.err.begin(), frames.err.end(), '\n'), 1) << frames.err;
    EXPECT_TRUE(frames.out.empty()) << "a log written: " << frames.out;
  }
  // Without pictures the check is the same whatever lies where.
  EXPECT_EQ(run("--no-log --csv out.csv").status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, PicturesModuleTest,
    ::testing::Values(LayoutCase{"installed", kInstalled.c_str(), QUORVEL_PICTURES_MODULE,
                                 "bin/quorvel-check", 1, ""},
                      LayoutCase{"through_a_symlink", kInstalled.c_str(), QUORVEL_PICTURES_MODULE,
                                 "link/quorvel-check", 1, ""},
                      LayoutCase{"beside", "bin/quorvel-pictures.so", QUORVEL_PICTURES_MODULE,
                                 "bin/quorvel-check", 1, ""},
                      LayoutCase{
                          "planted_only", nullptr, nullptr, "link/quorvel-check", 2,
                          "модуль изображений не найден: нет ни @/bin/quorvel-pictures.so, ни @/"},
                      LayoutCase{"no_entry", "bin/quorvel-pictures.so", QUORVEL_NO_ENTRY_MODULE,
                                 "bin/quorvel-check", 2,
                                 "модуль изображений @/bin/quorvel-pictures.so без входа "
                                 "quorvel_pictures_painter"},
                      LayoutCase{"another_interface", kInstalled.c_str(),
                                 QUORVEL_OTHER_INTERFACE_MODULE, "bin/quorvel-check", 2,
                                 "/quorvel/quorvel-pictures.so: другой версии: интерфейс модуля"}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return info.param.what; });

// A module meets only a program of its own interface, and tells another one why, within the
// room it is given.
TEST(PicturesModule, RefusesAnotherInterface) {
  void* module = ::dlopen(QUORVEL_PICTURES_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  const auto entry =
      reinterpret_cast<pictures::PainterEntry>(::dlsym(module, pictures::kPainterEntry));
  ASSERT_NE(entry, nullptr);
  char why[200] = {};
  EXPECT_EQ(entry(pictures::kPainterInterface + 1, why, sizeof why), nullptr);
  EXPECT_NE(
      std::string(why).find("программе нужен " + std::to_string(pictures::kPainterInterface + 1)),
      std::string::npos)
      << why;
  char small[8] = {'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(entry(pictures::kPainterInterface + 1, small, 4), nullptr);
  EXPECT_EQ(small[3], '\0');
  EXPECT_EQ(small[4], 'x');
  void* made = entry(pictures::kPainterInterface, why, sizeof why);
  ASSERT_NE(made, nullptr) << why;
  delete static_cast<pictures::FramePainter*>(made);
}

}  // namespace
