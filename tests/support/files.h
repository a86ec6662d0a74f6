// Whole files for the tests: read back, written, appended; and on POSIX systems a socket,
// which no one can write a file's way. Paths are UTF-8, as the program takes them.
#pragma once

#ifndef _WIN32
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <stdexcept>
#endif

#include <cstdint>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/temp_dir.h"

namespace testing_dv {

// The file's bytes; empty when it cannot be read, so that a missing file compares unequal.
inline std::string Slurp(const std::string& path) {
  std::ifstream in(Native(path), std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::string_view AsText(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline std::vector<std::uint8_t> AsBytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Makes `bytes` the whole file; returns its path, so that a test names it once.
inline std::string Put(const std::string& path, std::string_view bytes) {
  std::ofstream(Native(path), std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return path;
}

inline std::string Put(const std::string& path, std::span<const std::uint8_t> bytes) {
  return Put(path, AsText(bytes));
}

// Adds `bytes` at the file's end, as a capture still being written grows.
inline void Append(const std::string& path, std::span<const std::uint8_t> bytes) {
  const std::string_view text = AsText(bytes);
  std::ofstream(Native(path), std::ios::binary | std::ios::app)
      .write(text.data(), static_cast<std::streamsize>(text.size()));
}

#ifndef _WIN32
// A listening-less AF_UNIX socket bound at `path`; closing it leaves the socket file behind.
inline void MakeSocket(const std::string& path) {
  sockaddr_un address{};
  if (path.size() >= sizeof address.sun_path) throw std::runtime_error("too long for a socket");
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  const bool bound =
      fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  if (!bound) throw std::runtime_error("no socket at " + path);
}
#endif

}  // namespace testing_dv
