// Hashes and X25519 from the platform libraries: SHA-256 (libsodium),
// SHA3-256 and one-shot SHAKE256 (OpenSSL), and the program's domain-separated
// geo hash.
#pragma once

#include "crypto/bytes.hpp"

namespace kest::crypto {

Bytes32 sha256(ByteView in);
Bytes32 sha3_256(ByteView in);
Bytes shake256_bytes(ByteView in, std::size_t n);

// SHA3-256 over "kest-geo-holo-hash-v1" followed by the input.
Bytes32 geo_holo_hash(ByteView in);

// X25519 (RFC 7748, clamping included). A result that libsodium refuses
// because the point has small order is 32 zero bytes.
Secret<32> x25519(const Secret<32>& scalar, const Bytes32& point);
Bytes32 x25519_base(const Secret<32>& scalar);

}  // namespace kest::crypto
