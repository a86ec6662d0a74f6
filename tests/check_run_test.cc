// The check run end to end: frames found wherever they lie, the report's exact bytes, the
// progress shown, options read at each use, and paths that are no file or fail.
#include "check/check_run.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// After windows.h, whose types it uses.
#include <winioctl.h>

#include "platform/os/wide.h"
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <clocale>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <utility>

#include "check/report/report_lines.h"
#include "check/report/report_log.h"
#include "platform/os/folder.h"
#include "platform/os/paths.h"
#include "platform/text/text_encoding.h"
#include "tests/frame_builder.h"
#include "tests/support/check_run_fakes.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;
using dv::kFrameSize;

std::string Cp(std::string_view utf8) { return check::Utf8ToCp1251(utf8); }

#ifdef _WIN32
// The wide calls with the \\?\ prefix, so that paths past MAX_PATH can be made.
bool MakeFolder(const std::string& path) {
  return ::CreateDirectoryW(check::os::WindowsPath(path).c_str(), nullptr) != 0;
}

void PutLong(const std::string& path, const Bytes& bytes) {
  const HANDLE file = ::CreateFileW(check::os::WindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << path;
  DWORD written = 0;
  ASSERT_TRUE(::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
  ::CloseHandle(file);
}

int OpenDescriptors() {
  DWORD count = 0;
  ::GetProcessHandleCount(::GetCurrentProcess(), &count);
  return static_cast<int>(count);
}

// Another program that holds a file open without sharing it: it cannot be opened meanwhile.
class Unopenable {
 public:
  explicit Unopenable(const std::string& path)
      : file_(::CreateFileW(check::os::WindowsPath(path).c_str(), GENERIC_READ, 0, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~Unopenable() { ::CloseHandle(file_); }
  bool held() const { return file_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE file_;
};
#else
bool MakeFolder(const std::string& path) { return ::mkdir(path.c_str(), 0700) == 0; }

int OpenDescriptors() {
  int count = 0;
  DIR* fds = ::opendir("/proc/self/fd");
  while (::readdir(fds) != nullptr) ++count;
  ::closedir(fds);
  return count;
}

// A file its owner may not read; root reads it all the same.
class Unopenable {
 public:
  explicit Unopenable(const std::string& path)
      : held_(::geteuid() != 0 && ::chmod(path.c_str(), 0) == 0) {}
  bool held() const { return held_; }

 private:
  bool held_;
};
#endif

// What the OS says of a path where nothing is.
std::error_code MissingReason() {
#ifdef _WIN32
  return {ERROR_FILE_NOT_FOUND, std::system_category()};
#else
  return std::make_error_code(std::errc::no_such_file_or_directory);
#endif
}

class CheckRunTest : public CheckRunFixture {
 protected:
  std::string log_dir() const { return dir_.path(); }
};

// Frame 1 damaged in two STA kinds with a recorded timecode, frame 3 damaged without one.
Bytes DamagedStream() {
  Bytes frames = Frames(4);
  Bytes f1(frames.begin() + kFrameSize, frames.begin() + 2 * kFrameSize);
  PutTimecodePack(f1, BlockOffset(0, 1), 0, {0x05, 0x30, 0x20, 0x10});
  SetSta(f1, VideoBlockOffset(0), 10);
  SetSta(f1, VideoBlockOffset(1619), 1);
  SetSta(f1, VideoBlockOffset(700), 1);
  std::copy(f1.begin(), f1.end(), frames.begin() + kFrameSize);
  SetSta(frames, 3 * kFrameSize + VideoBlockOffset(5), 15);
  return frames;
}

TEST_F(CheckRunTest, ReportBytesWithEveryOptionOn) {
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  const std::string clean = Put("clean.dv", Frames(2));
  const std::string damaged = Put("Плёнка.dv", DamagedStream());
  const std::string report = Run({clean, damaged, dir_.path() + "/missing.dv"});
  const std::string d = dir_.path();
  EXPECT_EQ(report, Cp("Файл " + clean +
                       " - нет ошибок\r\n"
                       "Файл " +
                       clean +
                       ". Длительность - 2 кадров (00:00:00:02)\r\n"
                       "Файл " +
                       damaged +
                       "\r\n"
                       " Обнаружена ошибка в кадре 1 / 00:00:00:01 (DV TC=10:20:30:05) Ошибочных 3 "
                       "из 1620 блоков. Виды ошибок:\r\n"
                       "  STA = 01h; ошибок - 2\r\n"
                       "  STA = 0Ah; ошибок - 1\r\n"
                       " Обнаружена ошибка в кадре 3 / 00:00:00:03 (нет DV TC) Ошибочных 1 из 1620 "
                       "блоков. Виды ошибок:\r\n"
                       "  STA = 0Fh; ошибок - 1\r\n"
                       "Файл " +
                       damaged +
                       ". Длительность - 4 кадров (00:00:00:04)\r\n"
                       "Файл " +
                       d + "/missing.dv - не удалось открыть: ") +
                        check::ReasonForReport(MissingReason()) +
                        Cp("\r\n"
                           "\r\n"
                           "ИТОГО ОБРАБОТАНО:\r\n"
                           "3 файлов. Из них 1 содержат ошибки (33.333333%)\r\n"
                           "6 кадров. Из них 2 содержат ошибки (33.333333%)\r\n"
                           "9720 DV макроблоков. Из них 4 содержат ошибки (0.041152%)\r\n"));
  EXPECT_EQ(totals_.FilesWithErrors, 1);
  EXPECT_EQ(totals_.BlocksTotal, 6 * 12 * 135);
}

TEST_F(CheckRunTest, ReportBytesWithDefaultOptions) {
  const std::string damaged = Put("d.dv", DamagedStream());
  EXPECT_EQ(Run({damaged, Put("c.dv", Frames(1))}),
            Cp("Файл " + damaged +
               "\r\n"
               " Обнаружена ошибка в кадре 1 / 00:00:00:01 (DV TC=10:20:30:05) Ошибочных 3 из 1620 "
               "блоков. Виды ошибок:\r\n"
               "  STA = 01h; ошибок - 2\r\n"
               "  STA = 0Ah; ошибок - 1\r\n"
               " Обнаружена ошибка в кадре 3 / 00:00:00:03 (нет DV TC) Ошибочных 1 из 1620 блоков. "
               "Виды ошибок:\r\n"
               "  STA = 0Fh; ошибок - 1\r\n"
               "\r\nИТОГО ОБРАБОТАНО:\r\n"
               "2 файлов. Из них 1 содержат ошибки (50.000000%)\r\n"
               "5 кадров. Из них 2 содержат ошибки (40.000000%)\r\n"
               "8100 DV макроблоков. Из них 4 содержат ошибки (0.049383%)\r\n"));
}

// A frame the file damaged (a hole, a misread block ID) is a damaged frame of its own number:
// the frames after it keep theirs, and a line after its STA lines tells its lost blocks, in
// both forms of the frame line.
TEST_F(CheckRunTest, FrameTheFileDamagedIsReportedWithItsLostBlocks) {
  Bytes hit = MakeFrame();
  SetSta(hit, VideoBlockOffset(3), 0xA);
  hit[VideoBlockOffset(30)] = 0x60;  // a video block's ID0 read as audio
  Bytes later = MakeFrame();
  SetSta(later, VideoBlockOffset(5), 1);
  const std::string path = Put("hit.dv", Concat({Frames(1), hit, Frames(1), later}));
  const std::string frames =
      " Обнаружена ошибка в кадре 1 / 00:00:00:01 (нет DV TC) Ошибочных 2 из 1620 блоков";
  const std::string after =
      " Обнаружена ошибка в кадре 3 / 00:00:00:03 (нет DV TC) Ошибочных 1 из 1620 блоков";
  const std::string totals =
      "\r\nИТОГО ОБРАБОТАНО:\r\n"
      "1 файлов. Из них 1 содержат ошибки (100.000000%)\r\n"
      "4 кадров. Из них 2 содержат ошибки (50.000000%)\r\n"
      "6480 DV макроблоков. Из них 3 содержат ошибки (0.046296%)\r\n";
  EXPECT_EQ(Run({path}), Cp("Файл " + path + "\r\n" + frames +
                            ". Виды ошибок:\r\n  STA = 0Ah; ошибок - 1\r\n"
                            "  не прочитано блоков - 1\r\n" +
                            after + ". Виды ошибок:\r\n  STA = 01h; ошибок - 1\r\n" + totals));
  std::filesystem::remove(Native(log_path()));
  options_.options.detailed = false;
  EXPECT_EQ(Run({path}), Cp("Файл " + path + "\r\n" + frames + "\r\n  не прочитано блоков - 1\r\n" +
                            after + "\r\n" + totals));
}

TEST_F(CheckRunTest, CleanRunWithLinesOffAndEmptyDrop) {
  options_.options = {.include_clean = false, .detailed = false, .duration = false};
  const std::string summary =
      Cp("\r\nИТОГО ОБРАБОТАНО:\r\n1 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
         "1 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
         "1620 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n");
  EXPECT_EQ(Run({Put("clean.dv", Frames(1))}), summary);
  // A second run in the same second writes a log of its own, never into the first.
  EXPECT_EQ(Run({}), Cp("\r\nИТОГО ОБРАБОТАНО:\r\n"));
  EXPECT_EQ(Slurp(log_path()), summary);
}

TEST_F(CheckRunTest, FramesFoundWhereverTheyLie) {
  const Bytes frame = MakeFrame();
  const struct {
    const char* what;
    Bytes data;
    std::int64_t frames;
  } cases[] = {
      {"back to back", Frames(5), 5},
      {"1 byte of junk first", Concat({Junk(1), Frames(3)}), 3},
      {"144000 bytes of junk first: the last candidate", Concat({Junk(kFrameSize), Frames(3)}), 3},
      {"more than a window's candidates of junk first", Concat({Junk(kFrameSize + 1), Frames(3)}),
       3},
      {"400000 bytes of junk first", Concat({Junk(400000), Frames(2)}), 2},
      {"frames apart by container-like gaps",
       Concat({Junk(9956), frame, Junk(7696), frame, Junk(150000), frame, Junk(300001), frame}), 4},
      // A frame must lie wholly inside the bytes read: no phantom from stale window bytes.
      {"two frames and 100 more bytes", Concat({Frames(2), Junk(100)}), 2},
      // Its last block lost: a damaged frame, never passed over.
      {"a frame cut short at the end", Concat({Frames(2), Bytes(frame.begin(), frame.end() - 1)}),
       3},
      {"junk only", Junk(500000), 0},
      {"all zeros", Bytes(300000, 0), 0},
      {"empty", Bytes{}, 0},
      {"ffmpeg raw DV", ReadSample("pal.dv"), 4},
      {"ffmpeg DV in AVI", ReadSample("pal.avi"), 4},
      {"ffmpeg DV in MOV", ReadSample("pal.mov"), 4},
      {"ffmpeg 525/60 DV is never recognised", ReadSample("ntsc.dv"), 0},
  };
  options_.options.duration = true;
  for (const auto& c : cases) {
    const std::string path = Put("f.dv", c.data);
    const std::string report = Run({path});
    EXPECT_EQ(totals_.FramesTotal, c.frames) << c.what;
    EXPECT_EQ(totals_.BlocksTotal, c.frames * 1620) << c.what;
    EXPECT_NE(report.find(Cp(fmt::format(". Длительность - {} кадров", c.frames))),
              std::string::npos)
        << c.what;
    std::filesystem::remove(Native(log_path()));
  }
}

TEST_F(CheckRunTest, ProgressShownForAFile) {
  Run({Put("name.dv", Concat({Junk(kFrameSize + 10), Frames(2)}))});
  EXPECT_EQ(display_.Of("file"), (std::vector<std::string>{"name.dv"}));
  EXPECT_EQ(display_.Of("bar"), (std::vector<std::string>{"shown", "hidden"}));
  // No frame in the first window; then one frame per window.
  EXPECT_EQ(display_.Of("frame"), (std::vector<std::string>{"-1", "0", "1"}));
  EXPECT_EQ(display_.Of("path ends").size(), 1u);
  EXPECT_EQ(display_.Of("progress"), (std::vector<std::string>{"33", "66", "100"}));
  EXPECT_EQ(display_.events_handled, 3);
}

TEST_F(CheckRunTest, EmptyFileShowsFullProgressWithoutReading) {
  Run({Put("empty.dv", {})});
  EXPECT_EQ(display_.Of("progress"), (std::vector<std::string>{"100"}));
  EXPECT_EQ(display_.events_handled, 0);
  EXPECT_EQ(totals_.FramesTotal, 0);
}

// A path that is not read is never called clean nor given a duration, whatever the options: it
// gets one line that says why. A folder with nothing in it to check says so.
TEST_F(CheckRunTest, PathsThatAreNoFile) {
  const std::string folder = dir_.path() + kSep + "folder";
  ASSERT_TRUE(MakeFolder(folder));
  const std::string missing = dir_.path() + kSep + "missing";
  const auto unopened = [](const std::string& path, const std::string& reason) {
    return Cp("Файл " + path + " - не удалось открыть: ") + reason;
  };
  struct Case {
    std::string path;
    std::string line;  // report bytes
  };
  std::vector<Case> cases = {
      // A folder that holds nothing: said so, not called clean.
      {folder, Cp("Папка " + folder + " - нет файлов для проверки")},
      // Nothing at all: the OS's reason.
      {missing, unopened(missing, check::ReasonForReport(MissingReason()))},
  };
#ifndef _WIN32
  const std::string fifo = dir_.path() + "/fifo";
  const std::string dangling = dir_.path() + "/dangling";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);  // opening it would hang the run
  ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
  // A FIFO and a device: what they are.
  cases.push_back({fifo, unopened(fifo, Cp("не обычный файл, а канал (FIFO)"))});
  cases.push_back({"/dev/null", unopened("/dev/null", Cp("не обычный файл, а устройство"))});
  // A dropped symlink is followed: to nothing here.
  cases.push_back({dangling, unopened(dangling, check::ReasonForReport(MissingReason()))});
#endif
  std::vector<std::string> paths;
  std::string lines;
  for (const Case& c : cases) {
    paths.push_back(c.path);
    lines += c.line + "\r\n";
  }
  for (const bool include_clean : {false, true}) {
    for (const bool duration : {false, true}) {
      options_.options = {.include_clean = include_clean, .detailed = true, .duration = duration};
      display_ = RecordingDisplay();
      std::filesystem::remove(Native(log_path()));
      EXPECT_EQ(Run(paths), lines + Cp("\r\nИТОГО ОБРАБОТАНО:\r\n" + std::to_string(paths.size()) +
                                       " файлов. Из них 0 содержат ошибки (0.000000%)\r\n"))
          << include_clean << duration;
      EXPECT_EQ(display_.Of("not a file"), paths);
      EXPECT_EQ(display_.Of("bar"),
                std::vector<std::string>(paths.size(), "hidden"));  // never shown
    }
  }
}

// A folder is checked file by file, each a path of the run: each folder's entries in byte order
// of their names, a subfolder's files in its place. An empty subfolder adds nothing; what is no
// file inside is told as a dropped one is; a symlink inside is never followed; the run's own log,
// lying there, is not checked.
TEST_F(CheckRunTest, FolderIsCheckedFileByFile) {
  options_.options = {.include_clean = true, .detailed = false, .duration = true};
  const std::string d = dir_.path();
  const std::string upper = Put("A.dv", Frames(1));
  ASSERT_TRUE(MakeFolder(d + kSep + "a"));
  ASSERT_TRUE(MakeFolder(d + kSep + "a" + kSep + "empty"));
  const std::string inner = Put(std::string("a") + kSep + "z.dv", Frames(2));
  const std::string damaged = Put("b.dv", DamagedStream());
  std::string others;
  int files = 3;
#ifndef _WIN32
  ASSERT_EQ(::mkfifo((d + "/f").c_str(), 0600), 0);
  ASSERT_EQ(::symlink("A.dv", (d + "/l").c_str()), 0);
  others = "Файл " + d + "/f - не удалось открыть: не обычный файл, а канал (FIFO)\r\n" + "Файл " +
           d + "/l - не удалось открыть: символическая ссылка (ссылки в папке не " +
           "открываются)\r\n";
  files = 5;
#endif
  const std::string report = Run({d});
  EXPECT_EQ(report,
            Cp("Файл " + upper + " - нет ошибок\r\n" +                            //
               "Файл " + upper + ". Длительность - 1 кадров (00:00:00:01)\r\n" +  //
               "Файл " + inner + " - нет ошибок\r\n" +                            //
               "Файл " + inner + ". Длительность - 2 кадров (00:00:00:02)\r\n" +  //
               "Файл " + damaged + "\r\n" +
               " Обнаружена ошибка в кадре 1 / 00:00:00:01 (DV TC=10:20:30:05) Ошибочных 3 из "
               "1620 блоков\r\n"
               " Обнаружена ошибка в кадре 3 / 00:00:00:03 (нет DV TC) Ошибочных 1 из 1620 "
               "блоков\r\n"
               "Файл " +
               damaged + ". Длительность - 4 кадров (00:00:00:04)\r\n" + others +
               "\r\nИТОГО ОБРАБОТАНО:\r\n" + std::to_string(files) +
               " файлов. Из них 1 содержат ошибки (" + (files == 5 ? "20.000000" : "33.333333") +
               "%)\r\n"
               "7 кадров. Из них 2 содержат ошибки (28.571429%)\r\n"
               "11340 DV макроблоков. Из них 4 содержат ошибки (0.035273%)\r\n"));
  // Each file of the folder is shown as it is checked, in the report's order.
  EXPECT_EQ(display_.Of("file"), (std::vector<std::string>{"A.dv", "z.dv", "b.dv"}));
}

// The OS's disk, which first calls `before` as the walk opens the file named `name`, once: to
// change the tree between its listing and its opening.
class ChangingDisk : public check::Disk {
 public:
  bool OpenInFolder(check::os::FileHandle folder, const std::string& name, const std::string& path,
                    check::os::FileHandle& file, std::int64_t& size, check::FileKind& kind,
                    std::error_code& error) override {
    if (name == when && before) std::exchange(before, nullptr)();
    if (during) during();
    return Disk::OpenInFolder(folder, name, path, file, size, kind, error);
  }
  std::string when;
  std::function<void()> before;
  std::function<void()> during;  // at every file the walk opens
};

// What is swapped in a walked folder after its listing is met as it is when opened: a link
// put in place of a folder or a file is told as a link, never followed out of the folder, and
// the walk goes on in the folders it opened whatever is done to their names. The folder
// outside holds damaged frames, which a followed link would report.
TEST_F(CheckRunTest, WhatIsSwappedDuringTheWalkIsMetAsItIsWhenOpened) {
  options_.options = {.include_clean = true, .detailed = false, .duration = false};
  namespace fs = std::filesystem;
  const std::string tape = dir_.path() + kSep + "tape";
  const std::string outside = dir_.path() + kSep + "outside";
  const auto make_tree = [&] {
    fs::remove_all(Native(tape));
    fs::remove_all(Native(outside));
    fs::remove_all(Native(tape + "-moved"));
    fs::create_directories(Native(tape + kSep + "b"));
    fs::create_directories(Native(outside));
    Put(std::string("tape") + kSep + "a.dv", Frames(1));
    Put(std::string("tape") + kSep + "b" + kSep + "in.dv", Frames(1));
    Put(std::string("tape") + kSep + "c.dv", Frames(1));
    Put(std::string("outside") + kSep + "in.dv", DamagedStream());
  };
  const std::string b = tape + kSep + "b";
  const std::string c = tape + kSep + "c.dv";
  const std::string clean = " - нет ошибок\r\n";
  const std::string link =
      " - не удалось открыть: символическая ссылка (ссылки в папке не "
      "открываются)\r\n";
  const std::string unchanged = "Файл " + b + kSep + "in.dv" + clean + "Файл " + c + clean;
  const struct {
    const char* what;
    std::function<void()> swap;  // as a.dv, the first entry, is opened
    std::string lines;           // of b and c.dv
  } cases[] = {
      {"nothing changed", [] {}, unchanged},
      {"a file made a folder: walked as one",
       [&] {
         fs::remove(Native(c));
         fs::create_directory(Native(c));
         Put(std::string("tape") + kSep + "c.dv" + kSep + "x.dv", Frames(1));
       },
       "Файл " + b + kSep + "in.dv" + clean + "Файл " + c + kSep + "x.dv" + clean},
      {"a folder made a file: checked as one",
       [&] {
         fs::remove_all(Native(b));
         Put(std::string("tape") + kSep + "b", Frames(1));
       },
       "Файл " + b + clean + "Файл " + c + clean},
#ifndef _WIN32
      {"a folder swapped for a link to a folder outside",
       [&] {
         fs::remove_all(Native(b));
         fs::create_directory_symlink(Native(outside), Native(b));
       },
       "Файл " + b + link + "Файл " + c + clean},
      {"a file swapped for a link to a file outside",
       [&] {
         fs::remove(Native(c));
         fs::create_symlink(Native(outside + "/in.dv"), Native(c));
       },
       "Файл " + b + kSep + "in.dv" + clean + "Файл " + c + link},
      {"a file swapped for a FIFO: told as one, never waited on",
       [&] {
         fs::remove(Native(c));
         ::mkfifo(c.c_str(), 0600);
       },
       "Файл " + b + kSep + "in.dv" + clean + "Файл " + c +
           " - не удалось открыть: не обычный файл, а канал (FIFO)\r\n"},
      {"the walked folder moved away, a link to the outside in its place",
       [&] {
         fs::rename(Native(tape), Native(tape + "-moved"));
         fs::create_directory_symlink(Native(outside), Native(tape));
       },
       unchanged},
#endif
  };
  for (const auto& c : cases) {
    make_tree();
    ChangingDisk disk;
    disk.when = "a.dv";
    disk.before = c.swap;
    std::filesystem::remove(Native(log_path()));
    const std::string report = Run({tape}, disk);
    EXPECT_EQ(report.substr(0, report.find("\r\n\r\n") + 2),
              Cp("Файл " + tape + kSep + "a.dv" + clean + c.lines))
        << c.what;
    EXPECT_EQ(totals_.FramesWithErrors, 0) << c.what;  // nothing of the outside read
  }
}

#ifndef _WIN32
// A tree deeper than the folders the walk holds open: each folder's file, which comes after
// its subfolder, is found once the folder is opened again, with no more descriptors than that;
// a folder put in place of one of those closed meanwhile is not taken for it.
TEST_F(CheckRunTest, DeepTreeWalkedWithFewDescriptors) {
  options_.options = {.include_clean = true, .detailed = false, .duration = false};
  constexpr int kDepth = 50;
  std::string folder = dir_.path() + "/tree";
  std::vector<std::string> folders;
  for (int i = 0; i < kDepth; ++i) {
    ASSERT_TRUE(MakeFolder(folder));
    folders.push_back(folder);
    testing_dv::Put(folder + "/z.dv", Frames(1));
    folder += "/a";
  }
  const int before = OpenDescriptors();
  int most = 0;
  ChangingDisk disk;
  disk.during = [&] { most = std::max(most, OpenDescriptors() - before); };
  // As the deepest file is opened, folder 40 is swapped for a copy: alike, though another.
  disk.when = "z.dv";
  disk.before = [&] {
    std::filesystem::rename(folders[40], folders[40] + "-old");
    ASSERT_TRUE(MakeFolder(folders[40]));
    testing_dv::Put(folders[40] + "/z.dv", Frames(1));
  };
  const std::string report = Run({dir_.path() + "/tree"}, disk);
  // Folders 40 to 48 lie below the one swapped: opened again from above, none is found.
  std::string lines;
  for (int i = kDepth - 1; i >= 0; --i) {
    lines += Cp("Файл " + folders[i] + "/z.dv") +
             (i >= 40 && i < kDepth - 1
                  ? Cp(" - не удалось открыть: ") + check::ReasonForReport(MissingReason())
                  : Cp(" - нет ошибок")) +
             "\r\n";
  }
  EXPECT_EQ(report.substr(0, report.find("\r\n\r\n") + 2), lines);
  EXPECT_LE(most, static_cast<int>(check::os::FoldersHeld()) + 4);
  EXPECT_EQ(OpenDescriptors(), before);
}
#endif

TEST_F(CheckRunTest, UnreadableFileShowsErrorAndRunGoesOn) {
  const std::string locked = Put("locked.dv", Frames(1));
  const Unopenable unopenable(locked);
  if (!unopenable.held()) GTEST_SKIP() << "root opens any file";
  options_.options = {.include_clean = true, .detailed = true, .duration = true};
  const std::string ok = Put("ok.dv", Frames(1));
  const std::string report = Run({locked, ok});
  EXPECT_EQ(display_.Of("error"), (std::vector<std::string>{"not opened " + locked}));
#ifdef _WIN32
  const std::error_code reason(ERROR_SHARING_VIOLATION, std::system_category());
#else
  const std::error_code reason = std::make_error_code(std::errc::permission_denied);
#endif
  // Never called clean nor given a duration: the report says why it was not read.
  EXPECT_EQ(report.find(Cp("Файл " + locked + " - не удалось открыть: ") +
                        check::ReasonForReport(reason) + Cp("\r\nФайл " + ok)),
            0u)
      << report;
  EXPECT_EQ(report.find(Cp("Файл " + locked + " - нет ошибок")), std::string::npos);
  EXPECT_EQ(totals_.FramesTotal, 1);
}

// With every format on, each frame is reported at its own block count and frame rate (525/60
// in drop-frame counting), a DVCPRO50 frame once with both its channels, and the totals sum
// them all; the damage lies where it was put.
TEST_F(CheckRunTest, AllFormatsReportsEachFrameAtItsOwnRate) {
  Bytes ntsc = ReadSample("ntsc.dv");  // DVCPRO25 525/60, 120000 bytes a frame
  for (int n = 0; n < 3; ++n) SetSta(ntsc, 120000 + VideoBlockOffset(n), 10);
  Bytes fifty = ReadSample("dvcpro50_625.dv");                  // two channels of 144000 bytes
  SetSta(fifty, 288000 + kFrameSize + VideoBlockOffset(7), 7);  // frame 1's second channel
  const std::string path = Put("mixed.dv", Concat({ntsc, fifty, Frames(1)}));
  options_.options = {.include_clean = true, .detailed = false, .duration = true};
  options_.options.all_formats = true;
  EXPECT_EQ(Run({path}),
            Cp("Файл " + path +
               "\r\n"
               " Обнаружена ошибка в кадре 1 / 00:00:00;01 (DV TC=00:00:00:01) Ошибочных 3 из 1350 "
               "блоков\r\n"
               " Обнаружена ошибка в кадре 5 / 00:00:00:05 (DV TC=01:02:03:05) Ошибочных 1 из 3240 "
               "блоков\r\n"
               "Файл " +
               path +
               ". Длительность - 7 кадров (00:00:00:07)\r\n"
               "\r\nИТОГО ОБРАБОТАНО:\r\n"
               "1 файлов. Из них 1 содержат ошибки (100.000000%)\r\n"
               "7 кадров. Из них 2 содержат ошибки (28.571429%)\r\n"
               "13500 DV макроблоков. Из них 4 содержат ошибки (0.029630%)\r\n"));
  EXPECT_EQ(problems_.unchecked, 0);
}

// Frames of formats the report does not check are never called clean: one line tells what
// was found, also beside the frames it checks; a 625/50 DV25 file's lines stay as they were.
TEST_F(CheckRunTest, FramesOfUncheckedFormatsAreNeverCalledClean) {
  options_.options.include_clean = true;
  const std::string ntsc = Put("ntsc.dv", ReadSample("ntsc.dv"));
  const std::string mixed = Put(
      "mixed.dv", Concat({ReadSample("ntsc.dv"), ReadSample("dvcprohd_1080i60.dv"), Frames(2)}));
  const std::string pal = Put("pal.dv", Frames(1));
  const std::string report = Run({ntsc, mixed, pal});
  EXPECT_EQ(
      report,
      Cp("Файл " + ntsc +
         " - найдено 4 кадров DVCPRO25 525/60, не проверены: проверяются только кадры DV25 "
         "625/50 (все форматы: allformats=1 в файле настроек или --all-formats)\r\n"
         "Файл " +
         mixed +
         " - найдено 4 кадров DVCPRO25 525/60, 1 кадров DVCPRO HD 1080i60, не проверены: "
         "проверяются только кадры DV25 625/50 (все форматы: allformats=1 в файле настроек или "
         "--all-formats)\r\n"
         "Файл " +
         pal +
         " - нет ошибок\r\n"
         "\r\nИТОГО ОБРАБОТАНО:\r\n"
         "3 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
         "3 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
         "4860 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n"));
  EXPECT_EQ(problems_.unchecked, 2);          // the exit status tells the run was not whole
  EXPECT_TRUE(display_.Of("error").empty());  // the line is enough: no box
  // A front end without the report (quorvel-check --no-log) can still say why.
  EXPECT_EQ(display_.Of("unchecked"),
            (std::vector<std::string>{
                ntsc + ": найдено 4 кадров DVCPRO25 525/60, не проверены: проверяются только "
                       "кадры DV25 625/50 (все форматы: allformats=1 в файле настроек или "
                       "--all-formats)",
                mixed + ": найдено 4 кадров DVCPRO25 525/60, 1 кадров DVCPRO HD 1080i60, не "
                        "проверены: проверяются только кадры DV25 625/50 (все форматы: "
                        "allformats=1 в файле настроек "
                        "или --all-formats)"}));
}

// A file in which no frame of any DV format is found is never called clean: a failed capture
// left empty, a file of another kind, bytes that only look like frames. It gets its own line
// whatever the options, a duration as they ask, and counts as a file without errors.
TEST_F(CheckRunTest, FileWithoutAnyDvFrameIsNeverCalledClean) {
  const Bytes frame = MakeFrame();
  // The first two blocks of a frame and then nothing of one: a frame test's near miss.
  Bytes near_miss = frame;
  near_miss.resize(2 * 80);
  near_miss.resize(300000, 0);
  const struct {
    const char* what;
    Bytes data;
  } cases[] = {
      {"empty", Bytes{}},
      {"text", Bytes{'h', 'e', 'l', 'l', 'o', '\n'}},
      {"junk longer than a window", Junk(500000)},
      {"all zeros", Bytes(300000, 0)},
      {"a frame's first blocks only", near_miss},
      // Fewer than half of its blocks: no frame (one cut shorter is a damaged frame).
      {"a frame cut to less than half", Bytes(frame.begin(), frame.begin() + 70000)},
  };
  for (const bool include_clean : {false, true}) {
    options_.options = {.include_clean = include_clean, .detailed = true, .duration = true};
    for (const auto& c : cases) {
      display_ = RecordingDisplay();
      const std::string path = Put("nothing.dv", c.data);
      const std::string clean = Put("clean.dv", Frames(1));
      const std::string report = Run({path, clean});
      EXPECT_EQ(report,
                Cp("Файл " + path + " - кадров DV не найдено\r\n" + "Файл " + path +
                   ". Длительность - 0 кадров (00:00:00:00)\r\n" +
                   (include_clean ? "Файл " + clean + " - нет ошибок\r\n" : "") + "Файл " + clean +
                   ". Длительность - 1 кадров (00:00:00:01)\r\n"
                   "\r\nИТОГО ОБРАБОТАНО:\r\n"
                   "2 файлов. Из них 0 содержат ошибки (0.000000%)\r\n"
                   "1 кадров. Из них 0 содержат ошибки (0.000000%)\r\n"
                   "1620 DV макроблоков. Из них 0 содержат ошибки (0.000000%)\r\n"))
          << c.what;
      EXPECT_EQ(problems_.no_frames, 1) << c.what;  // the exit status tells it
      EXPECT_EQ(problems_.unreadable + problems_.unopened + problems_.unchecked, 0) << c.what;
      EXPECT_EQ(display_.Of("no frames"), (std::vector<std::string>{path})) << c.what;
      EXPECT_TRUE(display_.Of("error").empty()) << c.what;  // the line is enough: no box
      std::filesystem::remove(Native(log_path()));
    }
  }
}

// Names: taken whole however long, opened by their real bytes, written in Windows-1251.
TEST_F(CheckRunTest, LongAndNonUtf8Names) {
  options_.options.duration = true;
  std::string deep = dir_.path();
  for (int i = 0; i < 20; ++i) {
    deep += std::string(1, kSep) + std::string(60, static_cast<char>('a' + i));
    ASSERT_TRUE(MakeFolder(deep));
  }
#ifdef _WIN32
  const std::string long_path = deep + "\\x.dv";
  PutLong(long_path, Frames(1));
  // Names outside Windows-1251 and the ANSI code page: "?" in the report, opened all the same.
  const std::string foreign = Put("Плёнка 漢字 ü.dv", Frames(3));
  const std::string report = Run({long_path, foreign});
  EXPECT_NE(
      report.find(Cp("Файл " + dir_.path() + kSep + "Плёнка ?? ?.dv. Длительность - 3 кадров")),
      std::string::npos)
      << report;
#else
  const std::string long_path = Put(deep.substr(dir_.path().size() + 1) + "/x.dv", Frames(1));
#endif
  ASSERT_GT(long_path.size(), 1000u);
#ifndef _WIN32
  const std::string latin1 = Put("caf\xE9.dv", Frames(2));
  const std::string report = Run({long_path, latin1});
  EXPECT_NE(report.find(Cp("Файл ") + latin1 + Cp(". Длительность - 2 кадров")), std::string::npos);
#endif
  EXPECT_NE(report.find(Cp("Файл " + long_path + ". Длительность - 1 кадров")), std::string::npos);
}

// The options are read where they are used: switching detailed errors during a run changes
// the frame error lines from the next damaged frame on.
TEST_F(CheckRunTest, OptionsReadAtEachUse) {
  Bytes frames = Frames(3);
  for (int f = 0; f < 3; ++f) SetSta(frames, f * kFrameSize + VideoBlockOffset(9), 2);
  options_.options.detailed = true;
  display_.on_events = [&](int windows) {
    if (windows == 1) options_.options.detailed = false;
    if (windows == 2) options_.options.duration = true;
  };
  const std::string report = Run({Put("d.dv", frames)});
  EXPECT_NE(report.find(Cp("кадре 0 / 00:00:00:00 (нет DV TC) Ошибочных 1 из 1620 блоков. Виды "
                           "ошибок:\r\n  STA = 02h")),
            std::string::npos);
  EXPECT_NE(report.find(Cp("кадре 1 / 00:00:00:01 (нет DV TC) Ошибочных 1 из 1620 блоков\r\n")),
            std::string::npos);
  EXPECT_NE(report.find(Cp(". Длительность - 3 кадров")), std::string::npos);
}

// A report that cannot be written ends the run at that line, with the input file closed.
// The program's own log folder is made at the first run that needs it, parents and all; a
// folder the user named must exist, and one that cannot be made fails as the log does.
TEST_F(CheckRunTest, LogFolderMadeWhenAsked) {
  const std::string input = Put("c.dv", Frames(1));
  const std::string logs = dir_.path() + "/Documents/DV quorvel";
  check::CheckRun named(logs, options_, display_, clock_);
  EXPECT_THROW(named.Run({input}), check::ReportFolderError);

  check::CheckRun own(logs, options_, display_, clock_);
  own.CreateLogDirWhenMissing(true);
  own.Run({input});
  EXPECT_TRUE(std::filesystem::is_regular_file(Native(own.LogFileName())));
  EXPECT_EQ(own.LogFileName(), check::LogFileName(logs, clock_.time));

  check::CheckRun blocked(input + "/logs", options_, display_, clock_);  // under a file
  blocked.CreateLogDirWhenMissing(true);
  try {
    blocked.Run({input});
    FAIL() << "no error";
  } catch (const check::ReportFolderError& error) {
    EXPECT_EQ(error.folder(), input + "/logs");
    EXPECT_TRUE(error.os_error()) << error.what();
  }
}

TEST_F(CheckRunTest, ReportFailureEndsTheRunAndClosesTheInput) {
  Bytes frames = Frames(3);
  SetSta(frames, kFrameSize + VideoBlockOffset(0), 1);
  const std::string input = Put("d.dv", frames);
  // The log's folder goes once the run has begun, before its first line.
  const std::string logs = dir_.path() + kSep + "logs";
  ASSERT_TRUE(MakeFolder(logs));
  display_.on_call = [&](std::string_view kind, std::string_view) {
    if (kind == "file") std::filesystem::remove(Native(logs));
  };
  const std::error_condition expected = std::errc::no_such_file_or_directory;
  const int before = OpenDescriptors();
  check::CheckRun run(logs, options_, display_, clock_);
  try {
    run.Run({input, input});
    FAIL() << "no error";
  } catch (const check::ReportWriteError& error) {
    EXPECT_EQ(error.os_error(), expected) << error.what();
  }
  EXPECT_EQ(OpenDescriptors(), before);
  EXPECT_EQ(run.Totals().FramesTotal, 2);       // stopped at the damaged frame's header line
  EXPECT_EQ(display_.Of("frame").back(), "0");  // the labels stay as they were
  EXPECT_TRUE(display_.Of("path ends").empty());
}

// Runs at once, begun in the same second (the window and the command line, say): each report
// stays whole and together in a log of its own, and no run waits for another.
TEST_F(CheckRunTest, RunsAtOnceEachWriteALogOfTheirOwn) {
  Bytes damaged = Frames(3);
  SetSta(damaged, VideoBlockOffset(0), 1);
  SetSta(damaged, 2 * kFrameSize + VideoBlockOffset(0), 1);
  const std::string first = Put("first.dv", damaged);
  const std::string second = Put("second.dv", damaged);
  const auto report_of = [](const std::string& path) {
    std::string frames;
    for (const char* frame : {"0 / 00:00:00:00", "2 / 00:00:00:02"}) {
      frames += " Обнаружена ошибка в кадре " + std::string(frame) +
                " (нет DV TC) Ошибочных 1 из 1620 блоков. Виды ошибок:\r\n"
                "  STA = 01h; ошибок - 1\r\n";
    }
    return Cp("Файл " + path + "\r\n" + frames +
              "\r\nИТОГО ОБРАБОТАНО:\r\n"
              "1 файлов. Из них 1 содержат ошибки (100.000000%)\r\n"
              "3 кадров. Из них 2 содержат ошибки (66.666667%)\r\n"
              "4860 DV макроблоков. Из них 2 содержат ошибки (0.041152%)\r\n");
  };
  RecordingDisplay inner_display;
  check::CheckRun inner(log_dir(), options_, inner_display, clock_);
  // The second run begins and ends while the first is between the lines of its file.
  display_.on_events = [&](int windows) {
    if (windows == 1) inner.Run({second});
  };
  check::CheckRun outer(log_dir(), options_, display_, clock_);
  outer.Run({first});
  EXPECT_EQ(outer.LogFileName(), log_path());
  EXPECT_EQ(inner.LogFileName(),
            check::os::JoinPath(log_dir(), check::NumberedLogName(check::LogName(clock_.time), 2)));
  EXPECT_EQ(Slurp(outer.LogFileName()), report_of(first));
  EXPECT_EQ(Slurp(inner.LogFileName()), report_of(second));
  EXPECT_TRUE(inner_display.Of("error").empty());
}

// A log folder that takes no file ends the run as it begins: before any input is read or
// anything shown, with the OS's reason and the folder.
TEST_F(CheckRunTest, LogFolderThatTakesNoFileEndsTheRunAtOnce) {
  const std::string input = Put("clean.dv", Frames(2));
  const std::string folder = dir_.path() + kSep + "missing";
  check::CheckRun run(folder, options_, display_, clock_);
  try {
    run.Run({input});
    FAIL() << "no error";
  } catch (const check::ReportFolderError& error) {
    EXPECT_EQ(error.folder(), folder);
    EXPECT_TRUE(error.os_error()) << error.what();
  }
  EXPECT_TRUE(display_.calls.empty());
  EXPECT_EQ(display_.events_handled, 0);
}

// Positions, sizes and frame numbers are 64-bit: frames on both sides of the 4 GiB mark of a
// sparse file are all found and numbered right.
TEST_F(CheckRunTest, SparseFileBeyondFourGiB) {
  const std::string path = dir_.path() + "/sparse.dv";
  Bytes late = Frames(3);
  SetSta(late, kFrameSize + VideoBlockOffset(0), 3);
  const Bytes early = Frames(1);
  const std::int64_t beyond = (std::int64_t{1} << 32) + 12345;
#ifdef _WIN32
  const HANDLE file = ::CreateFileW(check::os::WindowsPath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD done = 0;
  // Sparse, so that the gap takes no room on a disk; where it cannot be, zeros are written.
  ::DeviceIoControl(file, FSCTL_SET_SPARSE, nullptr, 0, nullptr, 0, &done, nullptr);
  using Piece = std::pair<std::int64_t, const Bytes*>;
  for (const auto& [at, bytes] : {Piece{0, &early}, Piece{beyond, &late}}) {
    LARGE_INTEGER position{};
    position.QuadPart = at;
    ASSERT_TRUE(::SetFilePointerEx(file, position, nullptr, FILE_BEGIN));
    ASSERT_TRUE(
        ::WriteFile(file, bytes->data(), static_cast<DWORD>(bytes->size()), &done, nullptr));
  }
  ::CloseHandle(file);
#else
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, early.data(), early.size(), 0), static_cast<ssize_t>(early.size()));
  ASSERT_EQ(::pwrite(fd, late.data(), late.size(), beyond), static_cast<ssize_t>(late.size()));
  ::close(fd);
#endif
  options_.options.duration = true;
  const std::string report = Run({path});
  EXPECT_NE(report.find(Cp("кадре 2 / 00:00:00:02")), std::string::npos);
  EXPECT_NE(report.find(Cp(". Длительность - 4 кадров")), std::string::npos);
  EXPECT_EQ(display_.Of("progress").back(), "100");
}

}  // namespace
