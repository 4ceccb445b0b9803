// Sealed boxes: XChaCha20-Poly1305 under a 32-byte key with a fresh random
// 24-byte nonce and no associated data. Box = nonce, ciphertext, 16-byte tag.
#pragma once

#include "crypto/bytes.hpp"
#include "crypto/result.hpp"

namespace kest::crypto {

inline constexpr std::size_t kSealNonceSize = 24;
inline constexpr std::size_t kSealTagSize = 16;

// Fails with "encryption failed" past the cipher's length limit.
Result<Bytes> seal_box(const Bytes32& key, ByteView plaintext);
// Fails with "too short" under 24 bytes, else "decryption/auth failed" for a
// box under 40 bytes or one whose tag does not match.
Result<Bytes> open_sealed_box(const Bytes32& key, ByteView box);

// The cipher itself with a given nonce and associated data: ciphertext
// followed by the tag.
Bytes xchacha20poly1305_encrypt(const Bytes32& key, ByteView nonce24, ByteView aad,
                                ByteView plaintext);

}  // namespace kest::crypto
