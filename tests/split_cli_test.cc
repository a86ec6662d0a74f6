// quorvel-split as scripts call it: exit status, the usage errors, and what it prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "tests/frame_builder.h"
#include "tests/support/command.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace testing_dv;

// Runs the built quorvel-split binary through a shell and checks its exit status, its output and
// the files it leaves. Each test gets its own temporary folder, where SetUp puts the sample
// capture before the test body runs. Split then runs the program inside that folder, so arguments
// can name files without a path. Files made by one call stay for later calls in the same test.
class SplitCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing_dv::Put(dir_.path() + "/recordings.dv", AsText(ReadSample("recordings.dv")));
  }

  // `args` goes into the command unquoted, so the shell splits it into words; an argument with
  // spaces needs its own quotes.
  Result Split(const std::string& args) {
    // The captured output goes beside the temporary folder, not in it, so that tests can count the
    // folder's entries. The folder's own name as prefix keeps these files apart from those of
    // other folders.
    const std::string out = dir_.path() + "/../" + Name() + ".out";
    const std::string err = dir_.path() + "/../" + Name() + ".err";
    Result result = RunInFolder(dir_.path(),
                                "'" QUORVEL_SPLIT_BINARY "' " + args + " >'" + out + "'", out, err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
  }

  std::string Name() const { return std::filesystem::path(dir_.path()).filename().string(); }

  TempDir dir_;
};

TEST_F(SplitCliTest, UsageErrorsExitTwoAndWriteNothing) {
  testing_dv::Put(dir_.path() + "/junk.bin", AsText(Junk(300000)));
  const struct {
    std::string args;
    std::string message;
  } cases[] = {
      {"", "не указана ни одна запись"},                             // no capture
      {"--at rec_start,nope recordings.dv", "неизвестное правило"},  // a rule that is none
      {"--to avi recordings.dv", "нужно dv, mov или mkv"},           // no such container
      {"--table t.txt recordings.dv", ".csv или .json"},             // a table of no kind
      {"-o recordings.dv recordings.dv", "это не папка"},            // the folder is a file
      {"--bogus recordings.dv", "неизвестный параметр"},
      {"recordings.dv junk.bin", "нет кадров DV"},  // a capture without frames
  };
  for (const auto& c : cases) {
    const Result result = Split(c.args);
    EXPECT_EQ(result.status, 2) << c.args;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << c.args << ": " << result.err;
  }
  // Only recordings.dv and junk.bin remain after all the cases; a piece or table written by any of
  // them would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2);
}

TEST_F(SplitCliTest, PrintsOneLinePerPieceAndRefusesToOverwrite) {
  // The sample's two recordings: 10:20:30:05 recorded 2024-12-14, then 23:59:59:24.
  const std::string first = "recordings_001_2024-12-14_13-37-05.dv";
  const std::string second = "recordings_002_2024-12-31_23-59-59.dv";
  Result dry = Split("--dry-run recordings.dv");
  EXPECT_EQ(dry.status, 0);
  EXPECT_EQ(dry.out.rfind(first, 0), 0u) << dry.out;
  EXPECT_NE(dry.out.find("\n" + second), std::string::npos) << dry.out;
  EXPECT_FALSE(std::filesystem::exists(dir_.path() + "/" + first));

  EXPECT_EQ(Split("--table t.json recordings.dv").status, 0);
  EXPECT_EQ(Slurp(dir_.path() + "/" + second),
            AsText(ReadSample("recordings.dv")).substr(2 * 144000));
  EXPECT_NE(Slurp(dir_.path() + "/t.json").find("\"output\": \"" + second + "\""),
            std::string::npos);
  // The pieces are recordings now: a second split replaces them neither without nor with
  // --force, and the table written as the run's report stays as it was.
  const std::string table = Slurp(dir_.path() + "/t.json");
  for (const char* force : {"", "--force "}) {
    const Result again = Split(std::string(force) + "--table t.json recordings.dv");
    EXPECT_EQ(again.status, 2) << force;
    EXPECT_NE(again.err.find(first + ": это DV-запись; кусок не пишется поверх записей"),
              std::string::npos)
        << again.err;
  }
  EXPECT_EQ(Slurp(dir_.path() + "/t.json"), table);
  std::filesystem::remove(dir_.path() + "/" + first);
  std::filesystem::remove(dir_.path() + "/" + second);
  EXPECT_EQ(Split("--force recordings.dv").status, 0);
}

// A recording of any format is never replaced by a piece or the table, --force or not.
TEST_F(SplitCliTest, RecordingOfAnyFormatIsNeverReplaced) {
  const std::string piece = "recordings_001_2024-12-14_13-37-05.dv";
  const struct {
    const char* what;
    const char* args;
    std::string name;    // the file there before
    const char* sample;  // what it holds
  } cases[] = {
      {"a piece over a 525/60 recording", "--force recordings.dv", piece, "ntsc.dv"},
      {"a piece over a DVCPRO50 recording", "--force recordings.dv", piece, "dvcpro50_525.dv"},
      {"the table over a DVCPRO HD recording", "--force --table t.csv recordings.dv", "t.csv",
       "dvcprohd_1080i60.dv"},
  };
  for (const auto& c : cases) {
    const std::string recording = Slurp(SamplePath(c.sample));
    testing_dv::Put(dir_.path() + "/" + c.name, recording);
    const Result result = Split(c.args);
    EXPECT_EQ(result.status, 2) << c.what;
    EXPECT_NE(result.err.find(c.name + ": это DV-запись; "), std::string::npos)
        << c.what << ": " << result.err;
    EXPECT_EQ(Slurp(dir_.path() + "/" + c.name), recording) << c.what;
    // Nothing else written: the capture and that file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 2) << c.what;
    std::filesystem::remove(dir_.path() + "/" + c.name);
  }
}

// The table on standard output ("-", CSV) is the table a file gets, alone there: the pieces'
// lines go to standard error then.
TEST_F(SplitCliTest, TableOnStandardOutputTakesItAlone) {
  std::filesystem::create_directory(dir_.path() + "/a");
  std::filesystem::create_directory(dir_.path() + "/b");
  const Result file = Split("-o a --table a/t.csv recordings.dv");
  ASSERT_EQ(file.status, 0) << file.err;
  const Result stream = Split("--quiet -o b --table - recordings.dv");
  ASSERT_EQ(stream.status, 0) << stream.err;
  EXPECT_EQ(stream.out, Slurp(dir_.path() + "/a/t.csv"));
  EXPECT_EQ(stream.err, file.out);
  EXPECT_EQ(stream.err.find("recordings_001_2024-12-14_13-37-05.dv  кадры 0-1"), 0u) << stream.err;
}

// The sample's second recording (frames 2-3: 23:59:59:24, 00:00:00:00, recorded 2024-12-31
// 23:59:59) with its first frame's recording date, time and timecode unreadable: the cut stays
// at that frame, and its piece is named and stamped with the values inferred from the frame
// after it, the timecode counted back across midnight (not that frame's as it is).
TEST_F(SplitCliTest, AFirstFrameWithoutDateOrTimecodeTakesInferredOnes) {
  Bytes capture = ReadSample("recordings.dv");
  Bytes frame(capture.begin() + 2 * dv::kFrameSize, capture.begin() + 3 * dv::kFrameSize);
  for (const std::uint8_t header : {dv::kRecDatePack, dv::kRecTimePack, dv::kTimecodePack}) {
    Restamp(frame, {header, 0xFF, 0xFF, 0xFF, 0xFF});
  }
  std::copy(frame.begin(), frame.end(), capture.begin() + 2 * dv::kFrameSize);
  testing_dv::Put(dir_.path() + "/damaged.dv", AsText(capture));
  const bool ffprobe = std::system("ffprobe -version >/dev/null 2>&1") == 0;
  for (const std::string to : {"dv", "mov", "mkv"}) {
    const Result result = Split("--quiet --to " + to + " --table t.csv damaged.dv");
    ASSERT_EQ(result.status, 0) << to << ": " << result.err;
    const std::string piece = "damaged_002_2024-12-31_23-59-59." + to;
    EXPECT_NE(Slurp(dir_.path() + "/t.csv")
                  .find(",2,2,3,288000,576000,23:59:59:24,00:00:00:00,2024-12-31 23:59:59,"
                        "2024-12-31 23:59:59,DV25 625/50 4:3 PCM 2x48000 16bit,rec_start," +
                        piece + ",true,true,false,false\r\n"),
              std::string::npos)
        << to << ": " << Slurp(dir_.path() + "/t.csv");
    if (to == "dv") {
      EXPECT_EQ(Slurp(dir_.path() + "/" + piece), AsText(capture).substr(2 * dv::kFrameSize));
    } else if (ffprobe) {
      const std::string out = dir_.path() + "/../" + Name() + ".tc";
      RunInFolder(dir_.path(),
                  "ffprobe -v error -show_entries format_tags=timecode:stream_tags=timecode -of "
                  "default=nw=1:nk=1 '" +
                      piece + "' >'" + out + "'",
                  out, "/dev/null");
      EXPECT_EQ(Slurp(out).substr(0, 12), "23:59:59:24\n") << to << ": " << Slurp(out);
      std::filesystem::remove(out);
    }
  }
}

TEST_F(SplitCliTest, VersionAndHelp) {
  EXPECT_EQ(Split("-V").out, "quorvel-split " QUORVEL_VERSION "\n");
  const Result help = Split("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("--checksums"), std::string::npos);
}

}  // namespace
