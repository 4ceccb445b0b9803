// Signing keys that scripts hold by handle: Ed25519 (RFC 8032) and
// ML-DSA-65 (FIPS 204, deterministic, empty context). Secret material is
// wiped when a key is destroyed.
#pragma once

#include <string>

#include "crypto/bytes.hpp"
#include "crypto/mldsa.hpp"

namespace kest::crypto {

using Ed25519Signature = std::array<std::uint8_t, 64>;

class Ed25519SigningKey {
 public:
  static Ed25519SigningKey generate();
  static Ed25519SigningKey from_seed(const Bytes32& seed);

  const Bytes32& public_key() const { return public_; }
  Ed25519Signature sign(ByteView message) const;

 private:
  Ed25519SigningKey() = default;
  Secret<64> secret_;  // seed followed by the public key, as libsodium signs
  Bytes32 public_{};
};

std::string ed25519_sign_hex(const Ed25519SigningKey& key, ByteView message);
// True only for a 32-byte key, a 64-byte signature with canonical S and the
// cofactorless equation; small-order keys are not rejected (OpenSSL).
bool ed25519_verify_hex(ByteView public_key, ByteView signature, ByteView message);

class MlDsaKeyPair {
 public:
  static MlDsaKeyPair from_seed(const Bytes32& seed);

  const MlDsaPublicKey& public_key() const { return keys_.public_key; }
  // Deterministic: M' = 0, 0, message and rnd = 32 zero bytes.
  MlDsaSignature sign(ByteView message) const;

 private:
  MlDsaKeyPair() = default;
  MlDsaKeys keys_;
};

MlDsaKeyPair generate_mldsa_key();
std::string mldsa_public_key_hex(const MlDsaKeyPair& key);
std::string mldsa_sign_hex(const MlDsaKeyPair& key, ByteView message);
// Empty context; see mldsa_verdict_message for the failure texts.
MlDsaVerdict verify_mldsa_signature(ByteView public_key, ByteView message, ByteView signature);

}  // namespace kest::crypto
