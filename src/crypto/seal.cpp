/*
 * Encrypts with XChaCha20-Poly1305 through libsodium. seal_box draws the nonce into the first 24
 * bytes of the box and writes the ciphertext and tag after it; open_sealed_box reads the same
 * layout back.
 */
#include "crypto/seal.hpp"

#include "crypto/sodium_library.hpp"

namespace kest::crypto {

namespace {

// Plaintext bound for seal_box, checked before anything is allocated.
constexpr std::uint64_t kMaxPlaintext = (std::uint64_t{1} << 38) - 64;

}  // namespace

Bytes xchacha20poly1305_encrypt(const Bytes32& key, ByteView nonce24, ByteView aad,
                                ByteView plaintext) {
  Bytes out(plaintext.size() + kSealTagSize);
  unsigned long long len = 0;
  sodium().crypto_aead_xchacha20poly1305_ietf_encrypt(out.data(), &len, plaintext.data(),
                                                      plaintext.size(), aad.data(), aad.size(),
                                                      nullptr, nonce24.data(), key.data());
  // The buffer is cut to the length libsodium reports.
  out.resize(len);
  return out;
}

Result<Bytes> seal_box(const Bytes32& key, ByteView plaintext) {
  if (plaintext.size() >= kMaxPlaintext) return Result<Bytes>::failure("encryption failed");
  Bytes box(kSealNonceSize + plaintext.size() + kSealTagSize);
  random_fill(std::span(box).first(kSealNonceSize));
  unsigned long long len = 0;
  // box.data() passes the random nonce just written. The output goes after it, and ciphertext plus
  // tag exactly fill the rest of the box.
  if (sodium().crypto_aead_xchacha20poly1305_ietf_encrypt(
          box.data() + kSealNonceSize, &len, plaintext.data(), plaintext.size(), nullptr, 0,
          nullptr, box.data(), key.data()) != 0)
    return Result<Bytes>::failure("encryption failed");
  return Result<Bytes>::success(std::move(box));
}

Result<Bytes> open_sealed_box(const Bytes32& key, ByteView box) {
  if (box.size() < kSealNonceSize) return Result<Bytes>::failure("too short");
  // Below 40 bytes there is no room for the tag; the upper bound caps the length that reaches
  // libsodium.
  if (box.size() < kSealNonceSize + kSealTagSize || box.size() >= (std::uint64_t{1} << 38) - 24)
    return Result<Bytes>::failure("decryption/auth failed");
  Bytes plain(box.size() - kSealNonceSize - kSealTagSize);
  unsigned long long len = 0;
  // libsodium checks the tag in constant time before it decrypts anything.
  if (sodium().crypto_aead_xchacha20poly1305_ietf_decrypt(
          plain.data(), &len, nullptr, box.data() + kSealNonceSize, box.size() - kSealNonceSize,
          nullptr, 0, box.data(), key.data()) != 0)
    return Result<Bytes>::failure("decryption/auth failed");
  return Result<Bytes>::success(std::move(plain));
}

}  // namespace kest::crypto
