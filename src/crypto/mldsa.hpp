// ML-DSA-65 (FIPS 204): key generation from a 32-byte seed, signing of a
// message representative M' with given 32 bytes rnd, and verification.
// The pure interface with a context string builds M' = 0, len(ctx), ctx, M.
#pragma once

#include <optional>

#include "crypto/bytes.hpp"

namespace kest::crypto {

inline constexpr std::size_t kMlDsaPublicKeySize = 1952;
inline constexpr std::size_t kMlDsaSecretKeySize = 4032;
inline constexpr std::size_t kMlDsaSignatureSize = 3309;

using MlDsaPublicKey = std::array<std::uint8_t, kMlDsaPublicKeySize>;
using MlDsaSecretKey = Secret<kMlDsaSecretKeySize>;
using MlDsaSignature = std::array<std::uint8_t, kMlDsaSignatureSize>;

struct MlDsaKeys {
  MlDsaPublicKey public_key{};
  MlDsaSecretKey secret_key;
};

enum class MlDsaVerdict { valid, invalid_pubkey, invalid_signature, signature_invalid };

// The message of each verdict: "invalid pubkey", "invalid signature",
// "signature invalid"; "" for valid.
const char* mldsa_verdict_message(MlDsaVerdict verdict);

MlDsaKeys mldsa_keygen_internal(const Bytes32& seed);

// Sign_internal: deterministic when rnd is all zero.
MlDsaSignature mldsa_sign_internal(const MlDsaSecretKey& sk, ByteView message_rep,
                                   const Bytes32& rnd);
MlDsaVerdict mldsa_verify_internal(ByteView pk, ByteView message_rep, ByteView sig);

// M' = 0x00, len(ctx), ctx, message; nullopt for a context over 255 bytes.
std::optional<Bytes> mldsa_message_rep(ByteView message, ByteView context);

// Field arithmetic exposed for the accumulated field tests: Power2Round
// (d = 13) and Decompose for gamma2 = (q - 1) / 88 or (q - 1) / 32.
struct MlDsaSplit {
  std::int32_t high;
  std::int32_t low;
};
MlDsaSplit mldsa_power2round(std::int32_t r);
MlDsaSplit mldsa_decompose(std::int32_t r, std::int32_t gamma2);
std::int32_t mldsa_use_hint(bool hint, std::int32_t r, std::int32_t gamma2);

}  // namespace kest::crypto
