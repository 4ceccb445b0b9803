// ML-KEM-768 (FIPS 203): key generation from the seeds d and z,
// encapsulation with a given 32-byte m, and decapsulation with implicit
// rejection. Arithmetic on secrets has no secret-dependent branches or
// table indexes.
#pragma once

#include <optional>

#include "crypto/bytes.hpp"

namespace kest::crypto {

inline constexpr std::size_t kMlKemEncapsKeySize = 1184;
inline constexpr std::size_t kMlKemDecapsKeySize = 2400;
inline constexpr std::size_t kMlKemCiphertextSize = 1088;

using MlKemEncapsKey = std::array<std::uint8_t, kMlKemEncapsKeySize>;
using MlKemCiphertext = std::array<std::uint8_t, kMlKemCiphertextSize>;

struct MlKemKeyPair {
  MlKemEncapsKey ek{};
  Secret<kMlKemDecapsKeySize> dk;  // s-hat, ek, H(ek), z
};

struct MlKemEncapsulation {
  MlKemCiphertext ciphertext{};
  Secret<32> shared_key;
};

MlKemKeyPair mlkem_keygen_internal(const Bytes32& d, const Bytes32& z);

// The modulus check: every 12-bit value of the packed vector is below q.
bool mlkem_encaps_key_valid(ByteView ek);

// nullopt when ek is not 1184 bytes or fails the modulus check.
std::optional<MlKemEncapsulation> mlkem_encaps_internal(ByteView ek, const Bytes32& m);

// dk must be 2400 bytes and c 1088 bytes; an altered c gives the
// implicit-rejection key J(z, c), chosen without a branch.
Secret<32> mlkem_decaps_internal(const Secret<kMlKemDecapsKeySize>& dk, const MlKemCiphertext& c);

}  // namespace kest::crypto
