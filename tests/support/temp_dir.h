// A temporary folder for a test, removed with everything in it when the test ends; and the
// few file operations the tests need that differ between the platforms. Paths are UTF-8, as
// the program takes them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace testing_dv {

#ifdef _WIN32
inline constexpr char kSep = '\\';
#else
inline constexpr char kSep = '/';
#endif

// A UTF-8 path as the standard library's file functions take it (on Windows a narrow string
// would be read in the ANSI code page).
inline std::filesystem::path Native(std::string_view utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

class TempDir {
 public:
  TempDir() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
      const std::filesystem::path path = base / ("quorvel-test-" + std::to_string(random()));
      if (std::filesystem::create_directory(path)) {
        path_ = Utf8(path);
        return;
      }
    }
    throw std::runtime_error("no temporary folder");
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(Native(path_), ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace testing_dv
