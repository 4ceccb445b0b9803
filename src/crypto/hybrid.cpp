/*
 * Combines an X25519 exchange with an ML-KEM-768 encapsulation and hashes both shared secrets,
 * together with the ephemeral and receiver X25519 public keys, into one 32-byte secret.
 * Encapsulation and decapsulation call hybrid_kdf with the same four values in the same order: the
 * ML-KEM key, the X25519 shared secret, the first 32 bytes of the ciphertext and the first 32
 * bytes of the receiver's public key. Matching inputs are how both sides reach the same secret.
 * The random entry points draw their secrets from the system source and pass them to the
 * deterministic forms.
 */
#include "crypto/hybrid.hpp"

#include <cstring>
#include <string_view>

#include "crypto/hex.hpp"
#include "crypto/primitives.hpp"

namespace kest::crypto {

namespace {

constexpr std::string_view kLabel = "kest-hybrid-x25519-mlkem768-v1";

Bytes32 first32(ByteView bytes) {
  Bytes32 out;
  // Both callers check the full length first, so at least 32 bytes are present here.
  std::memcpy(out.data(), bytes.data(), 32);
  return out;
}

}  // namespace

Secret<32> hybrid_kdf(ByteView mlkem_key, ByteView x25519_shared, ByteView ephemeral_public,
                      ByteView receiver_public) {
  // The 30-byte label followed by four 32-byte values gives 30 + 4 * 32 = 158 bytes. The buffer is
  // a Secret, so it is wiped on return. Each view must hold at least 32 bytes; only the first 32
  // are read.
  Secret<158> input;
  std::uint8_t* p = input.data();
  std::memcpy(p, kLabel.data(), kLabel.size());
  std::memcpy(p + 30, mlkem_key.data(), 32);
  std::memcpy(p + 62, x25519_shared.data(), 32);
  std::memcpy(p + 94, ephemeral_public.data(), 32);
  std::memcpy(p + 126, receiver_public.data(), 32);
  Secret<32> out;
  out.bytes = sha3_256(input.bytes);
  return out;
}

HybridKeyPair HybridKeyPair::from_seeds(const Secret<32>& x25519_secret, const Bytes32& d,
                                        const Bytes32& z) {
  HybridKeyPair pair;
  pair.x25519_secret_ = x25519_secret;
  Bytes32 x_public = x25519_base(x25519_secret);
  pair.mlkem_ = mlkem_keygen_internal(d, z);
  std::memcpy(pair.public_.data(), x_public.data(), 32);
  std::memcpy(pair.public_.data() + 32, pair.mlkem_.ek.data(), kMlKemEncapsKeySize);
  return pair;
}

HybridKeyPair generate_hybrid_key() {
  Secret<32> x25519_secret;
  Secret<64> seeds;
  random_fill(x25519_secret.bytes);
  random_fill(seeds.bytes);
  Secret<32> d, z;
  // The 64 random bytes are split, first half to d and second half to z, for ML-KEM key
  // generation.
  std::memcpy(d.data(), seeds.data(), 32);
  std::memcpy(z.data(), seeds.data() + 32, 32);
  return HybridKeyPair::from_seeds(x25519_secret, d.bytes, z.bytes);
}

Result<Secret<32>> HybridKeyPair::decapsulate(ByteView ciphertext) const {
  if (ciphertext.size() != kHybridCiphertextSize)
    return Result<Secret<32>>::failure("hybrid ciphertext wrong length");
  Secret<32> shared_x = x25519(x25519_secret_, first32(ciphertext));
  MlKemCiphertext c;
  std::memcpy(c.data(), ciphertext.data() + 32, kMlKemCiphertextSize);
  Secret<32> k = mlkem_decaps_internal(mlkem_.dk, c);
  return Result<Secret<32>>::success(
      hybrid_kdf(k.bytes, shared_x.bytes, ciphertext.first(32), ByteView(public_).first(32)));
}

Result<HybridEncapsulation> hybrid_encapsulate_with(ByteView public_key, const Secret<32>& e,
                                                    const Bytes32& m) {
  if (public_key.size() != kHybridPublicKeySize)
    return Result<HybridEncapsulation>::failure("hybrid public key wrong length");
  // The ML-KEM half of the key is checked before any X25519 work, so an invalid key fails before e
  // is used.
  auto mlkem = mlkem_encaps_internal(public_key.subspan(32), m);
  if (!mlkem) return Result<HybridEncapsulation>::failure("invalid encapsulation key");
  HybridEncapsulation out;
  Bytes32 ephemeral = x25519_base(e);
  Secret<32> shared_x = x25519(e, first32(public_key));
  std::memcpy(out.ciphertext.data(), ephemeral.data(), 32);
  std::memcpy(out.ciphertext.data() + 32, mlkem->ciphertext.data(), kMlKemCiphertextSize);
  out.shared_secret =
      hybrid_kdf(mlkem->shared_key.bytes, shared_x.bytes, ephemeral, public_key.first(32));
  return Result<HybridEncapsulation>::success(std::move(out));
}

Result<HybridEncapsulation> hybrid_encapsulate(ByteView public_key) {
  Secret<32> e;
  Secret<32> m;
  random_fill(e.bytes);
  random_fill(m.bytes);
  return hybrid_encapsulate_with(public_key, e, m.bytes);
}

Result<HybridEncapsulationHex> hybrid_encapsulate_hex(ByteView public_key) {
  auto r = hybrid_encapsulate(public_key);
  if (!r.ok()) return Result<HybridEncapsulationHex>::failure(r.error());
  return Result<HybridEncapsulationHex>::success(
      {encode_hex_lower(r.value().ciphertext), encode_hex_lower(r.value().shared_secret.bytes)});
}

}  // namespace kest::crypto
