// SHA-256 through the system's CNG (bcrypt.dll), on every Windows since Vista.
#include <windows.h>
// After windows.h, which it needs.
#include <bcrypt.h>

#include <array>
#include <stdexcept>

#include "platform/os/sha256.h"

namespace check::os {

// Hashes bytes through a CNG provider and a hash object created from it, both held until the
// destructor: Update feeds the hash, then HexDigest finishes it and spells it in hex.
struct Sha256::State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  if (BCryptOpenAlgorithmProvider(&state_->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0 ||
      BCryptCreateHash(state_->algorithm, &state_->hash, nullptr, 0, nullptr, 0, 0) != 0) {
    // ~Sha256 does not run after this throw; the handle is still null when opening the provider is
    // what failed.
    if (state_->algorithm != nullptr) BCryptCloseAlgorithmProvider(state_->algorithm, 0);
    throw std::runtime_error("SHA-256 unavailable");
  }
}

Sha256::~Sha256() {
  // The hash goes before the provider it was created from.
  BCryptDestroyHash(state_->hash);
  BCryptCloseAlgorithmProvider(state_->algorithm, 0);
}

void Sha256::Update(const void* data, std::size_t size) {
  auto* bytes = static_cast<UCHAR*>(const_cast<void*>(data));
  while (size > 0) {  // ULONG lengths
    // At most 1 GiB a call: 2.5 GiB goes as 1, 1 and 0.5.
    const ULONG part = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    BCryptHashData(state_->hash, bytes, part, 0);
    bytes += part;
    size -= part;
  }
}

std::string Sha256::HexDigest() {
  std::array<UCHAR, 32> digest{};
  // The length passed must be exactly the digest's, 32 bytes.
  BCryptFinishHash(state_->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (const UCHAR byte : digest) {
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0F];
  }
  return text;
}

}  // namespace check::os
