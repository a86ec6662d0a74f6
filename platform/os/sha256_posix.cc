// SHA-256 through OpenSSL's EVP interface.
#include <openssl/evp.h>

#include <array>
#include <stdexcept>

#include "platform/os/sha256.h"

namespace check::os {

// Hashes bytes through one OpenSSL digest context held from constructor to destructor: Update
// feeds it, then HexDigest finalizes it and spells the result in hex.
struct Sha256::State {
  EVP_MD_CTX* context = nullptr;
};

Sha256::Sha256() : state_(std::make_unique<State>()) {
  state_->context = EVP_MD_CTX_new();
  if (state_->context == nullptr ||
      EVP_DigestInit_ex(state_->context, EVP_sha256(), nullptr) != 1) {
    // ~Sha256 does not run when the constructor throws, so the context is freed here; a null one
    // is accepted.
    EVP_MD_CTX_free(state_->context);
    throw std::runtime_error("SHA-256 unavailable");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(state_->context); }

void Sha256::Update(const void* data, std::size_t size) {
  EVP_DigestUpdate(state_->context, data, size);
}

std::string Sha256::HexDigest() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  EVP_DigestFinal_ex(state_->context, digest.data(), &size);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  for (unsigned i = 0; i < size; ++i) {
    // High half first: 0x0A gives "0a".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

}  // namespace check::os
