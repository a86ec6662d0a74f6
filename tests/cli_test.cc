// quorvel-check as scripts call it: exit status, the log's path on standard output, the
// options, and paths made absolute.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "check/program_dir.h"
#include "check/utf16.h"
#else
#include <sys/wait.h>
#endif

#include <fstream>
#include <iterator>

#include "check/text_encoding.h"
#include "tests/frame_builder.h"
#include "tests/temp_dir.h"

namespace {

using namespace testing_dv;

struct Result {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CliTest : public ::testing::Test {
 protected:
  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.path() + "/" + name;
    std::ofstream(Native(path), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
  }

#ifdef _WIN32
  // Runs the checker from the temporary folder, its output into files; its CR LF line ends
  // read as LF.
  Result Check(const std::string& args) {
    const std::string out = dir_.path() + "\\out.txt";
    const std::string err = dir_.path() + "\\err.txt";
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const auto create = [&](const std::string& path) {
      return ::CreateFileW(check::Widen(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    };
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = create(out);
    startup.hStdError = create(err);
    // Beside this test program. (Appended piece by piece: GCC 12 warns of an overlap that
    // cannot happen in "..." + std::string.)
    std::string line(1, '"');
    line.append(check::ProgramDir()).append("\\" QUORVEL_CHECK_BINARY "\" ").append(args);
    std::wstring command = check::Widen(line);
    PROCESS_INFORMATION process{};
    DWORD status = static_cast<DWORD>(-1);
    if (::CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         check::Widen(dir_.path()).c_str(), &startup, &process)) {
      ::WaitForSingleObject(process.hProcess, INFINITE);
      ::GetExitCodeProcess(process.hProcess, &status);
      ::CloseHandle(process.hProcess);
      ::CloseHandle(process.hThread);
    }
    ::CloseHandle(startup.hStdOutput);
    ::CloseHandle(startup.hStdError);
    const auto lf = [](std::string text) {
      for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
      return text;
    };
    return {static_cast<int>(status), lf(Slurp(out)), lf(Slurp(err))};
  }
#else
  // Runs the checker from the temporary folder with standard input closed.
  Result Check(const std::string& args) {
    const std::string out = dir_.path() + "/out.txt";
    const std::string err = dir_.path() + "/err.txt";
    const std::string command = "cd '" + dir_.path() + "' && LC_ALL=C '" QUORVEL_CHECK_BINARY "' " +
                                args + " >'" + out + "' 2>'" + err + "' </dev/null";
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  }
#endif

  TempDir dir_;
};

TEST_F(CliTest, ExitStatus) {
  Bytes damaged = Frames(2);
  SetSta(damaged, VideoBlockOffset(3), 4);
  Put("clean.dv", Frames(2));
  Put("damaged.dv", damaged);
  const struct {
    const char* what;
    std::string args;
    int status;
  } cases[] = {
      {"clean", "--log-dir . clean.dv", 0},
      {"damaged", "--log-dir . clean.dv damaged.dv", 1},
      {"no file outranks damage", "--log-dir . damaged.dv missing.dv", 2},
      {"a folder is no file", "--log-dir . .", 2},
      {"unknown option", "--log-dir . --frobnicate clean.dv", 2},
      {"no path", "--log-dir .", 2},
      {"--log-dir without a folder", "clean.dv --log-dir", 2},
      {"log folder missing", "--log-dir ./nowhere clean.dv", 2},
      {"help", "--help", 0},
      {"version", "-V", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(Check(c.args).status, c.status) << c.what;
}

TEST_F(CliTest, LogPathLastOnStdoutAndReportHasAbsolutePaths) {
  Put("clean.dv", Frames(3));
  const Result result =
      Check("--quiet --include-clean --duration --no-detailed --log-dir . ./clean.dv");
  ASSERT_EQ(result.status, 0) << result.err;
  ASSERT_FALSE(result.out.empty());
  const std::string log = result.out.substr(0, result.out.size() - 1);
  EXPECT_EQ(result.out.back(), '\n');
  EXPECT_EQ(log.find(dir_.path() + kSep + "quorvel - "), 0u) << log;
  const std::string path = dir_.path() + kSep + "clean.dv";
  EXPECT_EQ(Slurp(log).substr(0, Slurp(log).find("\r\n\r\n")),
            check::Utf8ToCp1251("Файл " + path + " - нет ошибок\r\nФайл " + path +
                                ". Длительность - 3 кадров (00:00:00:03)"));
  EXPECT_TRUE(result.err.empty()) << result.err;  // not a terminal: no progress
}

TEST_F(CliTest, MessagesOnStandardError) {
  const Result missing = Check("--log-dir . missing.dv");
  EXPECT_NE(missing.err.find(dir_.path() + kSep + "missing.dv"), std::string::npos) << missing.err;
  const Result unwritable = Check("--log-dir ./nowhere missing.dv");
  EXPECT_NE(unwritable.err.find("не удалось записать отчёт"), std::string::npos) << unwritable.err;
  EXPECT_TRUE(unwritable.out.empty());
  EXPECT_EQ(Check("--version").out, "quorvel-check 0.0.2.1\n");
  EXPECT_NE(Check("--help").out.find("--include-clean"), std::string::npos);
}

}  // namespace
