// Hybrid encapsulation and the key pairs scripts hold: sizes, round trips,
// failures and the derivation of the shared secret.
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/hex.hpp"
#include "crypto/hybrid.hpp"
#include "crypto/keccak.hpp"
#include "crypto/primitives.hpp"
#include "crypto/signatures.hpp"
#include "vectors.hpp"

namespace kest::crypto {
namespace {

using test::tohex;

TEST(Hybrid, SizesAndRoundTrip) {
  auto pair = generate_hybrid_key();
  // The 1216-byte public key is the receiver's 32-byte X25519 key followed by the 1184-byte
  // ML-KEM-768 encapsulation key, as the derivation test below splits it.
  EXPECT_EQ(encode_hex_lower(pair.public_key()).size(), 2432u);
  auto enc = hybrid_encapsulate_hex(pair.public_key());
  ASSERT_TRUE(enc.ok());
  // The 1120-byte ciphertext is 2240 hex digits, and the 32-byte shared secret is 64.
  EXPECT_EQ(enc.value().ciphertext.size(), 2240u);
  EXPECT_EQ(enc.value().shared_secret.size(), 64u);
  auto dec = pair.decapsulate(hex_to_bytes(enc.value().ciphertext));
  ASSERT_TRUE(dec.ok());
  EXPECT_EQ(encode_hex_lower(dec.value().bytes), enc.value().shared_secret);
  // Each call draws fresh randomness, so both ciphertext and secret change.
  auto again = hybrid_encapsulate_hex(pair.public_key());
  EXPECT_NE(again.value().ciphertext, enc.value().ciphertext);
  EXPECT_NE(again.value().shared_secret, enc.value().shared_secret);
}

TEST(Hybrid, AlteredCiphertextGivesAnotherSecret) {
  auto pair = generate_hybrid_key();
  auto enc = hybrid_encapsulate(pair.public_key());
  ASSERT_TRUE(enc.ok());
  // A flipped bit in the X25519 part (3), at the start of the ML-KEM part (32) or in the last byte
  // still decapsulates without error. It yields another secret, so tampering is never reported as
  // an error.
  for (std::size_t at : {std::size_t{3}, std::size_t{32}, kHybridCiphertextSize - 1}) {
    auto altered = enc.value().ciphertext;
    altered[at] ^= 1;
    auto dec = pair.decapsulate(altered);
    ASSERT_TRUE(dec.ok());
    EXPECT_NE(dec.value().bytes, enc.value().shared_secret.bytes) << at;
  }
  // A ciphertext one byte short of kHybridCiphertextSize is refused outright.
  EXPECT_EQ(pair.decapsulate(ByteView(enc.value().ciphertext).first(1119)).error(),
            "hybrid ciphertext wrong length");
}

TEST(Hybrid, EncapsulationFailures) {
  EXPECT_EQ(hybrid_encapsulate(hex_to_bytes("00")).error(), "hybrid public key wrong length");
  EXPECT_EQ(hybrid_encapsulate({}).error(), "hybrid public key wrong length");
  auto pk = generate_hybrid_key().public_key();
  pk[32] = 0xff;  // the first 12-bit value becomes 0x?ff with the next nibble
  // With the low nibble set too, that value is 0xfff, 4095, above the ML-KEM modulus 3329, so the
  // modulus check on the encapsulation key fails.
  pk[33] |= 0x0f;
  EXPECT_EQ(hybrid_encapsulate(pk).error(), "invalid encapsulation key");
}

// The shared secret is SHA3-256 over the label, K, ss_x, E and the
// receiver's X25519 key, with fixed randomness.
TEST(Hybrid, SecretDerivation) {
  Secret<32> x_secret, e;
  x_secret.bytes.fill(1);
  e.bytes.fill(2);
  Bytes32 d{}, z{}, m{};
  d.fill(3);
  z.fill(4);
  m.fill(5);
  // All randomness is fixed (X25519 secret, ephemeral e, ML-KEM seeds d and z, and message m), so
  // the secret can be rebuilt by hand.
  auto pair = HybridKeyPair::from_seeds(x_secret, d, z);
  auto enc = hybrid_encapsulate_with(pair.public_key(), e, m);
  ASSERT_TRUE(enc.ok());
  // ML-KEM runs on the key bytes after the first 32, with the same m.
  auto mlkem = mlkem_encaps_internal(ByteView(pair.public_key()).subspan(32), m);
  Bytes32 receiver;
  std::copy_n(pair.public_key().begin(), 32, receiver.begin());
  Secret<32> ss_x = x25519(e, receiver);
  // The label is taken without its terminating NUL, hence the end minus one.
  Bytes input(std::begin("kest-hybrid-x25519-mlkem768-v1"),
              std::end("kest-hybrid-x25519-mlkem768-v1") - 1);
  input.insert(input.end(), mlkem->shared_key.bytes.begin(), mlkem->shared_key.bytes.end());
  input.insert(input.end(), ss_x.bytes.begin(), ss_x.bytes.end());
  input.insert(input.end(), enc.value().ciphertext.begin(), enc.value().ciphertext.begin() + 32);
  input.insert(input.end(), receiver.begin(), receiver.end());
  // 30 label bytes plus four 32-byte parts in this order: K, ss_x, E and the receiver key. A
  // different order would give another hash.
  ASSERT_EQ(input.size(), 158u);
  EXPECT_EQ(enc.value().shared_secret.bytes, sha3_256(input));
  // The first 32 ciphertext bytes are the ephemeral public key E.
  EXPECT_EQ(tohex(ByteView(enc.value().ciphertext).first(32)), tohex(x25519_base(e)));
  EXPECT_EQ(pair.decapsulate(enc.value().ciphertext).value().bytes,
            enc.value().shared_secret.bytes);
}

TEST(SigningKeys, MlDsaSizesAndDeterminism) {
  Bytes32 seed{};
  seed[0] = 42;
  auto a = MlDsaKeyPair::from_seed(seed);
  auto b = MlDsaKeyPair::from_seed(seed);
  // 3904 hex digits is a 1952-byte public key, and 6618 is a 3309-byte signature; signing twice
  // gives the same signature.
  EXPECT_EQ(mldsa_public_key_hex(a).size(), 3904u);
  EXPECT_EQ(mldsa_public_key_hex(a), mldsa_public_key_hex(b));
  std::string sig = mldsa_sign_hex(a, bytes_of("message"));
  EXPECT_EQ(sig.size(), 6618u);
  EXPECT_EQ(sig, mldsa_sign_hex(a, bytes_of("message")));
  auto raw = a.sign(bytes_of("message"));
  EXPECT_EQ(verify_mldsa_signature(a.public_key(), bytes_of("message"), raw), MlDsaVerdict::valid);
  // One changed letter makes the signature invalid.
  EXPECT_EQ(verify_mldsa_signature(a.public_key(), bytes_of("messagE"), raw),
            MlDsaVerdict::signature_invalid);
  auto fresh = generate_mldsa_key();
  EXPECT_NE(mldsa_public_key_hex(fresh), mldsa_public_key_hex(a));
}

TEST(SigningKeys, Ed25519FromSeedAndFresh) {
  Bytes32 seed{};
  auto a = Ed25519SigningKey::from_seed(seed);
  auto b = Ed25519SigningKey::from_seed(seed);
  EXPECT_EQ(a.public_key(), b.public_key());
  // A 32-byte public key and a 64-byte signature.
  EXPECT_EQ(encode_hex_lower(a.public_key()).size(), 64u);
  EXPECT_EQ(ed25519_sign_hex(a, bytes_of("m")).size(), 128u);
  EXPECT_NE(Ed25519SigningKey::generate().public_key(), Ed25519SigningKey::generate().public_key());
}

// The secret of a released key buffer is zero afterwards.
TEST(SigningKeys, SecretsAreWipedOnRelease) {
  // Raw storage lets the bytes be read after the destructor ends the object's lifetime; the
  // destructor must leave all 64 bytes zero.
  alignas(Secret<64>) unsigned char storage[sizeof(Secret<64>)];
  auto* secret = new (storage) Secret<64>();
  secret->bytes.fill(0xab);
  secret->~Secret<64>();
  for (unsigned char c : storage) EXPECT_EQ(c, 0);
}

}  // namespace
}  // namespace kest::crypto
