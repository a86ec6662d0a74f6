// quorvel-merge as scripts call it: exit status, refusals that leave every file as it was, and
// the report files.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <system_error>

#include "tests/frame_builder.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

class MergeCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Bytes a = ReadSample("pal.dv");
    SetSta(a, VideoBlockOffset(10), 3);
    Bytes b = ReadSample("pal.dv");
    SetSta(b, dv::kFrameSize + VideoBlockOffset(20), 3);
    Bytes both = b;
    SetSta(both, VideoBlockOffset(10), 3);
    Put("a.dv", a);
    Put("b.dv", b);
    Put("both.dv", both);
    std::filesystem::create_directory(dir_.path() + "/folder");
  }

  void Put(const std::string& name, const Bytes& bytes) {
    testing_dv::Put(dir_.path() + "/" + name, bytes);
  }

  // Runs the merger in the temporary folder with standard input closed; its standard output
  // goes to `stdout_to` (a redirection) when given. `command` is run in the merger's place
  // when given; `runner_` is put before it.
  Result Merge(const std::string& args, std::string stdout_to = {},
               std::string command = "'" QUORVEL_MERGE_BINARY "'") {
    const std::string out = dir_.path() + "/../" + Name() + ".out";
    const std::string err = dir_.path() + "/../" + Name() + ".err";
    if (stdout_to.empty()) stdout_to = ">'" + out + "'";
    Result result =
        RunInFolder(dir_.path(), runner_ + command + " " + args + " " + stdout_to, out, err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
  }

  // Runs `commands` with sh in the temporary folder, $QUORVEL_MERGE standing for the merger.
  Result Script(const std::string& commands) {
    testing_dv::Put(dir_.path() + "/../" + Name() + ".sh", commands);
    return Merge("", "", "QUORVEL_MERGE='" QUORVEL_MERGE_BINARY "' sh '../" + Name() + ".sh'");
  }

  std::string Name() const { return std::filesystem::path(dir_.path()).filename().string(); }

  // The files of the folder, by name.
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  std::string runner_;  // put before the merger's command
  TempDir dir_;
};

const std::set<std::string> kInputs = {"a.dv", "b.dv", "both.dv", "folder"};

TEST_F(MergeCliTest, ExitStatusAndWhatIsLeft) {
  ASSERT_EQ(::symlink("a.dv", (dir_.path() + "/symlink.dv").c_str()), 0);
  ASSERT_EQ(::link((dir_.path() + "/a.dv").c_str(), (dir_.path() + "/hardlink.dv").c_str()), 0);
  std::set<std::string> inputs = kInputs;
  inputs.insert({"symlink.dv", "hardlink.dv"});
  const std::string a = Slurp(dir_.path() + "/a.dv");
  const std::string both = Slurp(dir_.path() + "/both.dv");
  const struct {
    const char* what;
    std::string args;
    int status;
    bool output;  // out.dv is left
  } cases[] = {
      {"disjoint damage: clean", "-o out.dv a.dv b.dv", 0, true},
      {"damage in both: some left", "--output=out.dv a.dv both.dv", 1, true},
      {"no output named", "a.dv b.dv", 2, false},
      {"one capture", "-o out.dv a.dv", 2, false},
      {"unknown option", "-o out.dv --frobnicate a.dv b.dv", 2, false},
      {"a capture missing", "-o out.dv a.dv missing.dv", 2, false},
      {"a capture that is a folder", "-o out.dv a.dv folder", 2, false},
      {"output into a missing folder", "-o nowhere/out.dv a.dv b.dv", 2, false},
      {"output is a capture", "--force -o a.dv a.dv b.dv", 2, false},
      {"output is a capture by another name", "--force -o ./folder/../a.dv a.dv b.dv", 2, false},
      {"output is a symbolic link to a capture", "--force -o symlink.dv a.dv b.dv", 2, false},
      {"output is a hard link to a capture", "--force -o hardlink.dv a.dv b.dv", 2, false},
      {"the report is a capture", "--report b.dv -o out.dv a.dv b.dv", 2, false},
      {"the report is the output", "-o out.dv --report out.dv a.dv b.dv", 2, false},
      {"the output and the report both to standard output", "-o - --report - a.dv b.dv", 2, false},
      {"the JSON is the output by its absolute name",
       "-o out.dv --json '" + dir_.path() + "/out.dv' a.dv b.dv", 2, false},
      {"the report and the JSON one file", "-o out.dv --report r.txt --json ./r.txt a.dv b.dv", 2,
       false},
      {"the report is a recording, not a capture", "--report both.dv -o out.dv a.dv b.dv", 2,
       false},
      {"help", "--help", 0, false},
      {"version", "-V", 0, false},
  };
  for (const auto& c : cases) {
    const Result result = Merge(c.args);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    std::set<std::string> expected = inputs;
    if (c.output) expected.insert("out.dv");
    EXPECT_EQ(Files(), expected) << c.what;  // no temporary file left, no output on failure
    EXPECT_EQ(Slurp(dir_.path() + "/a.dv"), a) << c.what;
    EXPECT_EQ(Slurp(dir_.path() + "/both.dv"), both) << c.what;
    std::filesystem::remove(dir_.path() + "/out.dv");
  }
}

// A capture that is no regular file is told as what it is, as the checker tells it, not by the
// OS's "Invalid argument"; a missing one by the OS's reason.
TEST_F(MergeCliTest, CaptureThatIsNoFileIsToldByItsKind) {
  ASSERT_EQ(::mkfifo((dir_.path() + "/fifo").c_str(), 0600), 0);
  const struct {
    const char* capture;
    std::string told;
  } cases[] = {
      {"folder", "folder: не удалось открыть запись: не обычный файл, а папка\n"},
      {"fifo", "fifo: не удалось открыть запись: не обычный файл, а канал (FIFO)\n"},
      {"/dev/null", "/dev/null: не удалось открыть запись: не обычный файл, а устройство\n"},
      {"missing.dv",
       "missing.dv: не удалось открыть запись (" + std::generic_category().message(ENOENT) + ")\n"},
  };
  for (const auto& c : cases) {
    const Result result = Merge(std::string("-o out.dv a.dv ") + c.capture);
    EXPECT_EQ(result.status, 2) << c.capture;
    EXPECT_EQ(result.err, "quorvel-merge: " + c.told) << c.capture;
  }
}

// An output or a report that cannot be made is told before any capture is read: here the
// capture without a timecode, which cannot be aligned, would otherwise be told after reading
// them all (minutes on tape-sized captures). Nothing is left behind.
TEST_F(MergeCliTest, OutputsCheckedBeforeAnyCaptureIsRead) {
  Put("untimed.dv", Frames(1));
  ASSERT_EQ(::mkdir((dir_.path() + "/read-only").c_str(), 0555), 0);
  MakeSocket(dir_.path() + "/socket");
  std::set<std::string> inputs = kInputs;
  inputs.insert({"untimed.dv", "read-only", "socket"});
  // Root writes into any folder unless it gives up that right.
  if (::geteuid() == 0) runner_ = "setpriv --bounding-set=-dac_override,-dac_read_search ";
  const bool read_only_binds = std::system(("cd '" + dir_.path() + "' && " + runner_ +
                                            "sh -c '! touch read-only/x 2>/dev/null'")
                                               .c_str()) == 0;
  const struct {
    const char* what;
    std::string args;
    std::string told;  // on standard error, after "quorvel-merge: "
  } cases[] = {
      {"output in a missing folder", "-o nowhere/x.dv",
       "nowhere/x.dv: не удалось записать выходной файл (No such file or directory)"},
      {"output in a read-only folder", "-o read-only/x.dv",
       "read-only/x.dv: не удалось записать выходной файл (Permission denied)"},
      {"output that is a folder, with --force", "--force -o folder",
       "folder: не удалось записать выходной файл (Is a directory)"},
      {"output that is a socket", "-o socket",
       "socket: не удалось записать выходной файл (not a regular file)"},
      {"report in a missing folder", "-o out.dv --report nowhere/r.txt",
       "nowhere/r.txt: не удалось записать отчёт (No such file or directory)"},
      {"JSON that is a folder", "-o out.dv --json folder",
       "folder: не удалось записать отчёт (Is a directory)"},
  };
  for (const auto& c : cases) {
    if (std::string(c.what).find("read-only") != std::string::npos && !read_only_binds) continue;
    const Result result = Merge(c.args + " a.dv untimed.dv");
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "quorvel-merge: " + c.told + "\n") << c.what;
    EXPECT_EQ(Files(), inputs) << c.what;
  }
}

// Names as long as the folder takes are names the output and a report take: their temporary
// files' names do not grow with them.
TEST_F(MergeCliTest, OutputsNamedAsLongAsTheFolderTakes) {
  const std::string output = std::string(252, 'o') + ".dv";  // 255 bytes, the most allowed
  const std::string report = std::string(251, 'r') + ".txt";
  const Result result = Merge("-o " + output + " --report " + report + " a.dv b.dv");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(Slurp(dir_.path() + "/" + output), Slurp(SamplePath("pal.dv")));
  EXPECT_EQ(Slurp(dir_.path() + "/" + report), result.out);
}

// Outputs with nothing to rename over are written in place: a pipe by its descriptor's name
// (as bash's >(...) gives it), a named FIFO (whose reader gives up after 10 s, should the
// FIFO be renamed over), a character device; the device stays one. A socket takes no output.
TEST_F(MergeCliTest, OutputsThatAreNoRegularFile) {
  const bool devices = ::mknod((dir_.path() + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
  MakeSocket(dir_.path() + "/socket");
  ASSERT_EQ(::mkfifo((dir_.path() + "/fifo").c_str(), 0666), 0);
  const struct {
    const char* what;
    std::string script;
    int status;
    bool report;  // got.txt holds the report
  } cases[] = {
      {"the report to a pipe by its descriptor",
       "{ \"$QUORVEL_MERGE\" -o out.dv --report /dev/fd/3 a.dv b.dv 3>&1 >/dev/null; "
       "echo $? >status; } | cat >got.txt; exit $(cat status)",
       0, true},
      {"the report to a named FIFO",
       "timeout 10 cat fifo >got.txt & \"$QUORVEL_MERGE\" -o out.dv --report fifo a.dv b.dv "
       ">/dev/null; "
       "s=$?; wait; exit $s",
       0, true},
      {"the output to a device", "exec \"$QUORVEL_MERGE\" -o null a.dv b.dv", 0, false},
      {"the output to a device, with --force", "exec \"$QUORVEL_MERGE\" --force -o null a.dv b.dv",
       0, false},
      {"the report to a device", "exec \"$QUORVEL_MERGE\" -o out.dv --report null a.dv b.dv", 0,
       false},
      {"the report to a socket", "exec \"$QUORVEL_MERGE\" -o out.dv --report socket a.dv b.dv", 2,
       false},
  };
  for (const auto& c : cases) {
    if (!devices && c.script.find(" null ") != std::string::npos) continue;  // not root
    const Result result = Script(c.script);
    EXPECT_EQ(result.status, c.status) << c.what << ": " << result.err;
    if (c.report) {
      EXPECT_EQ(Slurp(dir_.path() + "/got.txt").find("Запись 1: a.dv\n"), 0u) << c.what;
    }
    struct stat st {};
    if (devices) {
      EXPECT_TRUE(::lstat((dir_.path() + "/null").c_str(), &st) == 0 && S_ISCHR(st.st_mode))
          << c.what;
    }
    for (const std::string& name : Files()) {
      EXPECT_EQ(name.find(".part"), std::string::npos) << c.what << ": " << name;
    }
    std::filesystem::remove(dir_.path() + "/out.dv");
    std::filesystem::remove(dir_.path() + "/got.txt");
  }
}

TEST_F(MergeCliTest, ExistingOutputReplacedOnlyWithForce) {
  Put("out.dv", Bytes(10, 1));
  const Result refused = Merge("-o out.dv a.dv b.dv");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("out.dv: выходной файл уже есть; заменить его: --force"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Slurp(dir_.path() + "/out.dv"), std::string(10, '\1'));
  EXPECT_EQ(Merge("--force -o out.dv a.dv b.dv").status, 0);
  const std::string pal = Slurp(SamplePath("pal.dv"));
  EXPECT_EQ(Slurp(dir_.path() + "/out.dv"), pal);
}

// A recording of any format is never replaced by the output or a report, --force or not:
// nothing tells an earlier merge's output from a capture.
TEST_F(MergeCliTest, RecordingIsNeverReplaced) {
  const struct {
    const char* what;
    const char* args;    // the output or report named x
    const char* sample;  // what x holds before
  } cases[] = {
      {"the output over a 525/60 recording", "-o x", "ntsc.dv"},
      {"the output with --force over a DVCPRO50 recording", "--force -o x", "dvcpro50_525.dv"},
      {"the output with --force over an earlier merge's output", "--force -o x", "pal.dv"},
      {"a report over a DVCPRO HD recording", "-o out.dv --report x", "dvcprohd_1080i60.dv"},
      {"the JSON report over a 720p recording", "-o out.dv --json x", "dvcprohd_720p60.dv"},
  };
  for (const auto& c : cases) {
    const std::string recording = Slurp(SamplePath(c.sample));
    testing_dv::Put(dir_.path() + "/x", recording);
    const Result result = Merge(std::string(c.args) + " a.dv b.dv");
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_NE(result.err.find("x: это DV-запись; "), std::string::npos) << c.what << result.err;
    EXPECT_EQ(Slurp(dir_.path() + "/x"), recording) << c.what;
    std::set<std::string> left = kInputs;
    left.insert("x");
    EXPECT_EQ(Files(), left) << c.what;
  }
}

TEST_F(MergeCliTest, ReportOnStandardOutputInFilesAndAsJson) {
  const Result result = Merge("--report report.txt --json report.json -o out.dv a.dv both.dv");
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_EQ(Slurp(dir_.path() + "/report.txt"), result.out);
  EXPECT_NE(result.out.find("осталось повреждённых кадров: 1 (блоков видео: 1, блоков звука: 0)"),
            std::string::npos)
      << result.out;
  // ffmpeg writes a recording date and time of 1970-01-01 00:00:00.
  EXPECT_NE(result.out.find("  10:20:30:04 (запись 1970-01-01 00:00:00) - 10:20:30:04 (запись "
                            "1970-01-01 00:00:00); кадры 0-0"),
            std::string::npos)
      << result.out;
  const nlohmann::json json = nlohmann::json::parse(Slurp(dir_.path() + "/report.json"));
  EXPECT_EQ(json["captures"][1]["path"], "both.dv");
  EXPECT_EQ(json["captures"][1]["damaged_frames"], 2);
  EXPECT_EQ(json["output"]["frames"], 4);
  EXPECT_EQ(json["output"]["whole"], 4);  // frame 0 damaged alike in both
  EXPECT_EQ(json["output"]["still_damaged"], 1);
  EXPECT_EQ(json["recapture"][0]["first_timecode"], "10:20:30:04");
  EXPECT_EQ(json["recapture"][0]["last_frame"], 0);
  EXPECT_EQ(json["recapture"][0]["first_recorded"], "1970-01-01 00:00:00");
  EXPECT_NE(result.out.find("  формат кадров: DV25 625/50\n"), std::string::npos) << result.out;
  EXPECT_EQ(json["captures"][0]["formats"], nlohmann::json::array({"DV25 625/50"}));
  EXPECT_EQ(json["output"]["formats_disagree"], 0);
}

// The output on standard output, by any name of it, with and without --quiet: the DV stream
// there is the one a file gets, byte for byte, and the report goes to standard error; a report
// file there takes it as well, and a second output there is refused before anything is read.
TEST_F(MergeCliTest, StandardOutputCarriesOneOutputAndNoReport) {
  ASSERT_EQ(Merge("-o file.dv a.dv b.dv").status, 0);
  const std::string dv = Slurp(dir_.path() + "/file.dv");
  const struct {
    std::string args;
    std::string stdout_to;  // a redirection; the default when empty
  } streams[] = {
      {"-o -", ""},
      {"--quiet -o -", ""},
      {"-o /dev/stdout", ""},
      {"--quiet -o /dev/stdout", ""},
      {"-o /dev/fd/1", ""},
      {"--quiet -o - --report report.txt", ""},
      {"-o -", "| cat >piped.dv; exit $(cat status)"},  // a pipe
  };
  for (const auto& c : streams) {
    const Result result = c.stdout_to.empty()
                              ? Merge(c.args + " a.dv b.dv")
                              : Script("{ \"$QUORVEL_MERGE\" " + c.args +
                                       " a.dv b.dv; echo $? >status; } " + c.stdout_to);
    const std::string out = c.stdout_to.empty() ? result.out : Slurp(dir_.path() + "/piped.dv");
    EXPECT_EQ(result.status, 0) << c.args << ": " << result.err;
    EXPECT_TRUE(out == dv) << c.args << ": " << out.size() << " bytes, not " << dv.size();
    EXPECT_EQ(result.err.find("Запись 1: a.dv\n"), 0u) << c.args << ": " << result.err;
  }
  EXPECT_EQ(Slurp(dir_.path() + "/report.txt").find("Запись 1: a.dv\n"), 0u);
  // A report file on standard output: only its JSON there.
  const Result json = Merge("-o out.dv --json - a.dv b.dv");
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(nlohmann::json::parse(json.out)["output"]["frames"], 4);
  EXPECT_EQ(json.err.find("Запись 1: a.dv\n"), 0u) << json.err;
  const struct {
    std::string args;
    std::string told;
  } refused[] = {
      {"-o - --report -", "--report -: в стандартный вывод уже пишет -o -"},
      {"-o /dev/stdout --json -", "--json -: в стандартный вывод уже пишет -o /dev/stdout"},
      {"-o x.dv --report - --json /dev/fd/1",
       "--json /dev/fd/1: в стандартный вывод уже пишет --report -"},
  };
  for (const auto& c : refused) {
    const Result result = Merge(c.args + " a.dv b.dv");
    EXPECT_EQ(result.status, 2) << c.args;
    EXPECT_TRUE(result.out.empty()) << c.args;
    EXPECT_NE(result.err.find(c.told), std::string::npos) << c.args << ": " << result.err;
    EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/x.dv")) << c.args;
  }
}

// Captures of a 525/60 drop-frame tape, damaged alike in one block of frame 2: the re-capture
// list gives its timecode at 30 frames a second, drop-frame, as the checker's exports write it
// (00:00:59;28 is frame 0, so frame 2 is 00:01:00;02).
TEST_F(MergeCliTest, DropFrameTimecodeInTheReport) {
  Bytes ntsc = ReadSample("ntsc_drop_frame.dv");
  SetSta(ntsc, 2 * 120000 + BlockOffset(3, 7), 5);
  Put("c.dv", ntsc);
  Put("d.dv", ntsc);
  const Result result = Merge("--json report.json -o out.dv c.dv d.dv");
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.out.find("  формат кадров: DVCPRO25 525/60\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("  00:01:00;02 (запись 1970-01-01 00:00:00) - 00:01:00;02 (запись "
                            "1970-01-01 00:00:00); кадры 2-2\n"),
            std::string::npos)
      << result.out;
  const nlohmann::json json = nlohmann::json::parse(Slurp(dir_.path() + "/report.json"));
  EXPECT_EQ(json["recapture"][0]["first_timecode"], "00:01:00;02");
}

// A capture whose name holds a line end and ESC: the reports show the name escaped, so it
// adds no line of its own and sends no control sequence to a terminal; the JSON the same.
TEST_F(MergeCliTest, ControlCharactersInNamesAreEscapedInTheReport) {
  const std::string name = "a\n\x1b[2Jforged.dv";
  std::filesystem::rename(dir_.path() + "/a.dv", dir_.path() + "/" + name);
  const Result result = Merge(
      "--report report.txt --json report.json -o out.dv \"$(printf 'a\\n\\033[2Jforged.dv')\" "
      "both.dv");
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.out.find("Запись 1: a\\n\\x1b[2Jforged.dv\n"), std::string::npos) << result.out;
  EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
  EXPECT_EQ(Slurp(dir_.path() + "/report.txt"), result.out);
  const nlohmann::json json = nlohmann::json::parse(Slurp(dir_.path() + "/report.json"));
  EXPECT_EQ(json["captures"][0]["path"], "a\\n\\x1b[2Jforged.dv");
}

// Names that are not UTF-8 (two captures that differ in one such byte, and the output): the
// text report and the JSON are UTF-8 throughout (a strict reader takes them) and keep the
// names apart, written as the terminal shows them.
TEST_F(MergeCliTest, NamesThatAreNotUtf8StayApartInValidUtf8) {
  std::filesystem::rename(dir_.path() + "/a.dv", dir_.path() + "/a\xfe.dv");
  std::filesystem::rename(dir_.path() + "/both.dv", dir_.path() + "/a\xff.dv");
  const Result result = Merge(
      "--report report.txt --json report.json -o \"$(printf 'out\\376.dv')\" "
      "\"$(printf 'a\\376.dv')\" \"$(printf 'a\\377.dv')\"");
  ASSERT_EQ(result.status, 1) << result.err;
  EXPECT_NE(result.out.find("Запись 1: a\\xfe.dv\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Запись 2: a\\xff.dv\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("Результат: out\\xfe.dv\n"), std::string::npos) << result.out;
  EXPECT_EQ(Slurp(dir_.path() + "/report.txt"), result.out);
  // Parsing is strict: a byte that is not UTF-8 throws.
  const auto json = nlohmann::ordered_json::parse(Slurp(dir_.path() + "/report.json"));
  EXPECT_EQ(json["captures"][0]["path"], "a\\xfe.dv");
  EXPECT_EQ(json["captures"][1]["path"], "a\\xff.dv");
  EXPECT_EQ(json["output"]["path"], "out\\xfe.dv");
}

// The JSON's keys come in the order the manual page, quorvel-merge(1), shows them.
TEST_F(MergeCliTest, JsonKeysInTheReadmeOrder) {
  ASSERT_EQ(Merge("--json report.json -o out.dv a.dv both.dv").status, 1);
  const auto json = nlohmann::ordered_json::parse(Slurp(dir_.path() + "/report.json"));
  const auto keys = [](const nlohmann::ordered_json& object) {
    std::vector<std::string> names;
    for (const auto& item : object.items()) names.push_back(item.key());
    return names;
  };
  using Keys = std::vector<std::string>;
  EXPECT_EQ(keys(json), (Keys{"captures", "output", "recapture", "format_disagreements",
                              "recordings", "frames"}));
  EXPECT_EQ(keys(json["captures"][0]),
            (Keys{"path", "frames", "damaged_frames", "damaged_video_blocks",
                  "damaged_audio_blocks", "blocks_used", "formats", "sha256"}));
  EXPECT_EQ(keys(json["output"]),
            (Keys{"path", "frames", "whole", "rebuilt", "still_damaged", "damaged_video_blocks",
                  "damaged_audio_blocks", "partial", "formats_disagree"}));
  EXPECT_EQ(keys(json["recapture"][0]), (Keys{"first_frame", "last_frame", "first_timecode",
                                              "last_timecode", "first_recorded", "last_recorded"}));
  EXPECT_EQ(
      keys(json["recordings"][0]),
      (Keys{"first_frame", "last_frame", "first_timecode", "last_timecode", "first_recorded",
            "last_recorded", "whole", "rebuilt", "missing_video_blocks", "missing_audio_blocks"}));
  EXPECT_EQ(keys(json["frames"][0]), (Keys{"frame", "capture", "capture_frame", "offset", "taken",
                                           "missing_video_blocks", "missing_audio_blocks"}));
}

// Each capture's SHA-256 is that of the whole file, the bytes before, between and after its
// frames too: an AVI (headers, chunk heads, the index at its end) and a raw capture with junk
// longer than a frame before its frames and some after them, against sha256sum.
TEST_F(MergeCliTest, CaptureChecksumsAreTheWholeFiles) {
  Bytes padded = Junk(300000, 7);
  const Bytes frames = ReadSample("pal.dv");
  padded.insert(padded.end(), frames.begin(), frames.end());
  const Bytes tail = Junk(1000, 8);
  padded.insert(padded.end(), tail.begin(), tail.end());
  Put("padded.dv", padded);
  std::filesystem::copy_file(SamplePath("pal.avi"), dir_.path() + "/pal.avi");
  const Result result = Merge("--json report.json -o out.dv pal.avi padded.dv");
  ASSERT_EQ(result.status, 0) << result.err;
  const Result sums = Script("sha256sum pal.avi padded.dv | cut -c1-64");
  ASSERT_EQ(sums.status, 0) << sums.err;
  const std::string avi = sums.out.substr(0, 64);
  const std::string raw = sums.out.substr(65, 64);
  const nlohmann::json json = nlohmann::json::parse(Slurp(dir_.path() + "/report.json"));
  EXPECT_EQ(json["captures"][0]["sha256"], avi);
  EXPECT_EQ(json["captures"][1]["sha256"], raw);
  EXPECT_NE(result.out.find("SHA-256 записи 1: " + avi + "\nSHA-256 записи 2: " + raw + "\n"),
            std::string::npos)
      << result.out;
  // Without the JSON report, which lists them, no capture is read again to be hashed.
  const Result plain = Merge("--force -o out2.dv pal.avi padded.dv");
  ASSERT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out.find("SHA-256"), std::string::npos) << plain.out;
}

// Standard output that cannot take the report, the help or the version: status 2 and the
// reason on standard error. The output file was complete before the report was printed, so it
// stays: only the report was not shown.
TEST_F(MergeCliTest, StdoutThatCannotBeWritten) {
  const std::string pal = Slurp(SamplePath("pal.dv"));
  // Names of the same files, long enough that the report outgrows standard output's buffer.
  std::string far = ".";
  for (int i = 0; i < 1000; ++i) far += "/.";
  const struct {
    const char* what;
    std::string args;
    std::string stdout_to;
    int error;
    bool output;  // out.dv is left, whole
  } cases[] = {
      {"the report on a full disk", "-o out.dv --report report.txt a.dv b.dv", ">/dev/full", ENOSPC,
       true},
      {"a report longer than the buffer on a full disk",
       "-o " + far + "/out.dv --report report.txt " + far + "/a.dv " + far + "/b.dv", ">/dev/full",
       ENOSPC, true},
      {"the help on a full disk", "--help", ">/dev/full", ENOSPC, false},
      {"the version on a full disk", "--version", ">/dev/full", ENOSPC, false},
      {"closed", "-o out.dv a.dv b.dv", ">&-", EBADF, true},
  };
  for (const auto& c : cases) {
    const Result result = Merge(c.args, c.stdout_to);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_EQ(result.err, "quorvel-merge: не удалось записать в стандартный вывод: " +
                              std::generic_category().message(c.error) + "\n")
        << c.what;
    std::set<std::string> expected = kInputs;
    if (c.output) expected.insert("out.dv");
    if (c.args.find("--report") != std::string::npos) expected.insert("report.txt");
    EXPECT_EQ(Files(), expected) << c.what;
    if (c.output) {
      EXPECT_EQ(Slurp(dir_.path() + "/out.dv"), pal) << c.what;
    }
    std::filesystem::remove(dir_.path() + "/out.dv");
    std::filesystem::remove(dir_.path() + "/report.txt");
  }
}

}  // namespace
