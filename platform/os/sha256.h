// SHA-256 of the bytes given, for fixity: the split's SHA256SUMS file, the merge's captures.
// OpenSSL's libcrypto on POSIX systems (sha256_posix.cc), the system's CNG on Windows
// (sha256_win32.cc).
#pragma once

#include <cstddef>
#include <memory>
#include <string>

namespace check::os {

class Sha256 {
 public:
  Sha256();  // throws std::bad_alloc, or std::runtime_error when the library refuses
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  ~Sha256();

  void Update(const void* data, std::size_t size);
  // The digest as 64 lowercase hex digits; the object takes no more bytes after it.
  std::string HexDigest();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace check::os
