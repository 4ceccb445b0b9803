// ML-KEM-768 against the FIPS 203 final vectors (ACVP and Wycheproof):
// key generation, encapsulation, decapsulation with implicit rejection and
// the modulus check of encapsulation keys.
#include <gtest/gtest.h>

#include <algorithm>

#include "crypto/keccak.hpp"
#include "crypto/mlkem.hpp"
#include "vectors.hpp"

namespace kest::crypto {
namespace {

using test::load_vectors;
using test::tohex;
using test::unhex;
using test::unhex_array;

const test::Json& vectors() {
  static const test::Json v = load_vectors("mlkem768.json");
  return v;
}

// Decapsulation keys are held in a Secret, so the vector hex is copied into one.
Secret<kMlKemDecapsKeySize> secret_dk(const std::string& hex) {
  Secret<kMlKemDecapsKeySize> dk;
  dk.bytes = unhex_array<kMlKemDecapsKeySize>(hex);
  return dk;
}

TEST(MlKem, KeyGenerationMatchesVectors) {
  for (const auto& c : vectors()["keygen"]["cases"].items) {
    // d and z are the two 32-byte key generation seeds.
    auto pair = mlkem_keygen_internal(unhex_array<32>(c["d"].str()), unhex_array<32>(c["z"].str()));
    EXPECT_EQ(tohex(pair.ek), c["ek"].str()) << c["tcId"].number;
    EXPECT_EQ(tohex(pair.dk.bytes), c["dk"].str()) << c["tcId"].number;
  }
}

TEST(MlKem, EncapsulationMatchesVectors) {
  for (const auto& c : vectors()["encapsulation"]["cases"].items) {
    auto ek = unhex(c["ek"].str());
    // A fixed message m makes encapsulation deterministic; a valid vector key must not be refused.
    auto out = mlkem_encaps_internal(ek, unhex_array<32>(c["m"].str()));
    ASSERT_TRUE(out.has_value());
    EXPECT_EQ(tohex(out->ciphertext), c["c"].str()) << c["tcId"].number;
    EXPECT_EQ(tohex(out->shared_key.bytes), c["K"].str()) << c["tcId"].number;
  }
}

TEST(MlKem, DecapsulationValidAndImplicitRejection) {
  auto dk = secret_dk(vectors()["decapsulation"]["dk"].str());
  int rejections = 0;
  for (const auto& c : vectors()["decapsulation"]["cases"].items) {
    auto key = mlkem_decaps_internal(dk, unhex_array<kMlKemCiphertextSize>(c["c"].str()));
    EXPECT_EQ(tohex(key.bytes), c["K"].str()) << c["tcId"].number;
    // Valid and implicit rejection cases must both give the vector key. The count ensures at least
    // one rejection case ran.
    rejections += c["kind"].str() == "implicit_rejection";
  }
  EXPECT_GE(rejections, 1);
}

TEST(MlKem, ImplicitRejectionKeyIsShakeOfZAndCiphertext) {
  auto dk = secret_dk(vectors()["decapsulation"]["dk"].str());
  for (const auto& c : vectors()["decapsulation"]["cases"].items) {
    if (c["kind"].str() != "implicit_rejection") continue;
    auto ct = unhex_array<kMlKemCiphertextSize>(c["c"].str());
    // On rejection, the key is SHAKE256 of z (the last 32 bytes of the decapsulation key) followed
    // by the ciphertext, squeezed to 32 bytes.
    Keccak j = shake256();
    j.absorb(ByteView(dk.bytes).last(32));
    j.absorb(ct);
    Bytes32 expected;
    j.squeeze(expected);
    EXPECT_EQ(tohex(mlkem_decaps_internal(dk, ct).bytes), tohex(expected));
  }
}

TEST(MlKem, DecapsulationFromSeed) {
  for (const auto& c : vectors()["decapsulation_from_seed"]["cases"].items) {
    auto seed = unhex(c["seed"].str());
    Bytes32 d, z;
    // The 64-byte seed is d followed by z.
    std::copy_n(seed.begin(), 32, d.begin());
    std::copy_n(seed.begin() + 32, 32, z.begin());
    auto pair = mlkem_keygen_internal(d, z);
    EXPECT_EQ(tohex(pair.ek), c["ek"].str());
    auto key = mlkem_decaps_internal(pair.dk, unhex_array<kMlKemCiphertextSize>(c["c"].str()));
    EXPECT_EQ(tohex(key.bytes), c["K"].str()) << c["comment"].str();
  }
}

TEST(MlKem, ModulusCheckRejectsKeys) {
  for (const auto& c : vectors()["encapsulation_key_check"]["cases"].items) {
    auto ek = unhex(c["ek"].str());
    // Every key in this group fails the modulus check, and encapsulation then returns nothing
    // instead of a ciphertext.
    EXPECT_FALSE(mlkem_encaps_key_valid(ek)) << c["tcId"].number;
    EXPECT_FALSE(mlkem_encaps_internal(ek, unhex_array<32>(c["m"].str())).has_value());
  }
  auto good = unhex(vectors()["encapsulation"]["cases"][0]["ek"].str());
  EXPECT_TRUE(mlkem_encaps_key_valid(good));
  // A valid key one byte short fails too, so length is part of the check.
  good.pop_back();
  EXPECT_FALSE(mlkem_encaps_key_valid(good));
}

TEST(MlKem, RoundTripAndAlteredCiphertext) {
  Bytes32 d{}, z{}, m{};
  d[0] = 1;
  z[0] = 2;
  m[0] = 3;
  auto pair = mlkem_keygen_internal(d, z);
  auto enc = mlkem_encaps_internal(pair.ek, m);
  ASSERT_TRUE(enc.has_value());
  EXPECT_EQ(tohex(mlkem_decaps_internal(pair.dk, enc->ciphertext).bytes),
            tohex(enc->shared_key.bytes));
  auto altered = enc->ciphertext;
  // One flipped bit leads to implicit rejection: the key differs, but no error comes back.
  altered[500] ^= 1;
  EXPECT_NE(tohex(mlkem_decaps_internal(pair.dk, altered).bytes), tohex(enc->shared_key.bytes));
}

}  // namespace
}  // namespace kest::crypto
