// Hybrid key encapsulation: X25519 and ML-KEM-768, joined by SHA3-256 under
// the label "kest-hybrid-x25519-mlkem768-v1".
// Public key: X25519 public key (32) then the ML-KEM encapsulation key (1184).
// Ciphertext: ephemeral X25519 public key (32) then the ML-KEM ciphertext (1088).
#pragma once

#include <string>

#include "crypto/bytes.hpp"
#include "crypto/mlkem.hpp"
#include "crypto/result.hpp"

namespace kest::crypto {

inline constexpr std::size_t kHybridPublicKeySize = 1216;
inline constexpr std::size_t kHybridCiphertextSize = 1120;

using HybridPublicKey = std::array<std::uint8_t, kHybridPublicKeySize>;
using HybridCiphertext = std::array<std::uint8_t, kHybridCiphertextSize>;

class HybridKeyPair {
 public:
  // From given secrets (X25519 secret key, ML-KEM seeds d and z).
  static HybridKeyPair from_seeds(const Secret<32>& x25519_secret, const Bytes32& d,
                                  const Bytes32& z);

  const HybridPublicKey& public_key() const { return public_; }
  // Fails with "hybrid ciphertext wrong length" unless 1120 bytes; an
  // altered ciphertext gives a different secret, not a failure.
  Result<Secret<32>> decapsulate(ByteView ciphertext) const;

 private:
  HybridKeyPair() = default;
  HybridPublicKey public_{};
  Secret<32> x25519_secret_;
  MlKemKeyPair mlkem_;
};

HybridKeyPair generate_hybrid_key();

struct HybridEncapsulation {
  HybridCiphertext ciphertext{};
  Secret<32> shared_secret;
};

// Fails with "hybrid public key wrong length" or "invalid encapsulation key".
Result<HybridEncapsulation> hybrid_encapsulate(ByteView public_key);
// The same with the ephemeral X25519 secret e and the ML-KEM randomness m given.
Result<HybridEncapsulation> hybrid_encapsulate_with(ByteView public_key, const Secret<32>& e,
                                                    const Bytes32& m);

// Ciphertext and shared secret as hexadecimal text, in this order.
struct HybridEncapsulationHex {
  std::string ciphertext;
  std::string shared_secret;
};
Result<HybridEncapsulationHex> hybrid_encapsulate_hex(ByteView public_key);

// SHA3-256 over the label, K, ss_x, the ephemeral and the receiver's X25519
// public keys (158 bytes).
Secret<32> hybrid_kdf(ByteView mlkem_key, ByteView x25519_shared, ByteView ephemeral_public,
                      ByteView receiver_public);

}  // namespace kest::crypto
