// Report log naming and line appending.
#include "check/report_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace check {
namespace {

std::string FormatTime(const char* format, const std::tm& t) {
  char text[256];
  const std::size_t n = std::strftime(text, sizeof text, format, &t);
  return std::string(text, n);
}

// Closes the descriptor on every path out of WriteLogLine.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now and reports the OS's answer: a close can be the first to report a failed write.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

}  // namespace

std::string LogFileName(const std::string& dir, const std::tm& local_time) {
  std::string text = FormatTime("%x", local_time);
  if (local_time.tm_hour != 0 || local_time.tm_min != 0 || local_time.tm_sec != 0) {
    text += ' ';
    text += FormatTime("%X", local_time);
  }
  std::replace(text.begin(), text.end(), ':', '-');
  std::replace(text.begin(), text.end(), '/', '-');
  std::string name = dir;
  if (!name.empty() && name.back() != '/') name += '/';
  return name + "quorvel - " + text + ".log";
}

ReportWriteError::ReportWriteError(int os_error, const std::string& log_file_name)
    : std::system_error(os_error, std::generic_category(), log_file_name),
      log_file_name_(log_file_name) {}

void WriteLogLine(const std::string& log_file_name, std::string_view line) {
  Descriptor file(::open(log_file_name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
  if (file.get() < 0) throw ReportWriteError(errno, log_file_name);
  std::string bytes;
  bytes.reserve(line.size() + 2);
  bytes.append(line).append("\r\n");
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(file.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw ReportWriteError(n < 0 ? errno : EIO, log_file_name);
    done += static_cast<std::size_t>(n);
  }
  if (file.Close() != 0 && errno != EINTR) throw ReportWriteError(errno, log_file_name);
}

}  // namespace check
