// Hashes, X25519, Ed25519 and sealed boxes against published vectors and
// the sizes and examples the builtins promise.
#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>

#include "crypto/blake3.hpp"
#include "crypto/hex.hpp"
#include "crypto/keccak.hpp"
#include "crypto/primitives.hpp"
#include "crypto/seal.hpp"
#include "crypto/signatures.hpp"
#include "vectors.hpp"

namespace kest::crypto {
namespace {

using test::load_vectors;
using test::tohex;
using test::unhex;
using test::unhex_array;

TEST(Hashes, PublishedValuesForAbc) {
  // Known digests: "abc" under SHA-256 and BLAKE3, and the empty input under SHA3-256 and SHAKE256
  // at 32 bytes.
  EXPECT_EQ(encode_hex_lower(sha256(bytes_of("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(encode_hex_lower(blake3_digest("abc")),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
  EXPECT_EQ(encode_hex_lower(sha3_256(bytes_of(""))),
            "a7ffc6f8bf1ed76651c14756a061d662f580ff4de43b49fa82d80a4b80f8434a");
  EXPECT_EQ(encode_hex_lower(shake256_bytes(bytes_of(""), 32)),
            "46b9dd2b0ba88d13233b3feb743eeb243fcd52ea62b81b82b50c27646ed5762f");
}

TEST(Hashes, GeoHashIsLabelledSha3) {
  // The geo hash prefixes its input with a fixed label before SHA3-256, so the empty input hashes
  // the label alone.
  EXPECT_EQ(geo_holo_hash(bytes_of("")), sha3_256(bytes_of("kest-geo-holo-hash-v1")));
  EXPECT_NE(geo_holo_hash(bytes_of("")), sha3_256(bytes_of("")));
  EXPECT_EQ(geo_holo_hash(bytes_of("x")), sha3_256(bytes_of("kest-geo-holo-hash-v1x")));
}

TEST(Hashes, ShakePrefixesAgree) {
  auto long_out = shake256_bytes(bytes_of("text"), 32);
  auto short_out = shake256_bytes(bytes_of("text"), 3);
  // SHAKE output is a stream, so 3 bytes equal the first 6 hex digits of 32 bytes; asking for 0
  // bytes gives an empty result.
  EXPECT_EQ(encode_hex_lower(short_out), encode_hex_lower(long_out).substr(0, 6));
  EXPECT_TRUE(shake256_bytes(bytes_of("text"), 0).empty());
}

// Our own Keccak, read in pieces, against OpenSSL's one-shot forms.
TEST(Hashes, IncrementalKeccakMatchesOpenSsl) {
  std::string input(1000, '\0');
  // Bytes are i × 7 modulo 256, so the input is not uniform.
  for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<char>(i * 7);
  // Lengths 0, 1, 135, 136, 137 and 1000 sit around the 136-byte rate of SHA3-256 and SHAKE256,
  // where block handling changes.
  for (std::size_t len : {0u, 1u, 135u, 136u, 137u, 1000u}) {
    ByteView in = bytes_of(std::string_view(input).substr(0, len));
    EXPECT_EQ(sha3_256_of(in), sha3_256(in));
    Keccak k = shake256();
    // Absorbing is split at a third of the length; for lengths 0 and 1 the first piece is empty.
    k.absorb(in.first(len / 3));
    k.absorb(in.subspan(len / 3));
    Bytes out(500);
    // Squeezing uses 37-byte pieces (thirteen full pieces, then one of 19 bytes), crossing block
    // edges at odd offsets.
    for (std::size_t at = 0; at < out.size(); at += 37)
      k.squeeze(std::span(out).subspan(at, std::min<std::size_t>(37, out.size() - at)));
    EXPECT_EQ(out, shake256_bytes(in, 500)) << len;
  }
}

TEST(X25519, Rfc7748) {
  auto v = load_vectors("x25519_ed25519.json")["x25519"];
  for (const auto& c : v["scalar_mult"].items) {
    Secret<32> k;
    k.bytes = unhex_array<32>(c["scalar"].str());
    EXPECT_EQ(tohex(x25519(k, unhex_array<32>(c["u"].str())).bytes), c["out"].str());
  }
  for (const auto& c : v["iterated"].items) {
    int n = c["iterations"].integer();
    // Longer iteration counts in the vectors are skipped to keep the run short.
    if (n > 1000) continue;
    Secret<32> k;
    Bytes32 u{};
    k.bytes[0] = 9;
    u[0] = 9;
    // Each round computes r = X25519(k, u); then u takes the old k and k takes r.
    for (int i = 0; i < n; ++i) {
      Secret<32> r = x25519(k, u);
      u = k.bytes;
      k = r;
    }
    EXPECT_EQ(tohex(k.bytes), c["k"].str()) << n;
  }
  const auto& dh = v["diffie_hellman"];
  Secret<32> alice, bob;
  alice.bytes = unhex_array<32>(dh["alice_private"].str());
  bob.bytes = unhex_array<32>(dh["bob_private"].str());
  EXPECT_EQ(tohex(x25519_base(alice)), dh["alice_public"].str());
  EXPECT_EQ(tohex(x25519_base(bob)), dh["bob_public"].str());
  // Alice's private key with Bob's public key must give the vector's shared secret.
  EXPECT_EQ(tohex(x25519(alice, x25519_base(bob)).bytes), dh["shared"].str());
}

TEST(X25519, SmallOrderPointGivesZeros) {
  Secret<32> k;
  k.bytes.fill(7);
  Bytes32 zero_point{};
  // A zero u coordinate yields an all-zero result rather than an error.
  EXPECT_EQ(x25519(k, zero_point).bytes, Bytes32{});
}

TEST(Ed25519, Rfc8032) {
  auto v = load_vectors("x25519_ed25519.json");
  for (const auto& c : v["ed25519"]["cases"].items) {
    auto key = Ed25519SigningKey::from_seed(unhex_array<32>(c["secret_key"].str()));
    EXPECT_EQ(tohex(key.public_key()), c["public_key"].str()) << c["name"].str();
    auto message = unhex(c["message"].str());
    // Signing is deterministic, so the vector signature must come out exactly.
    EXPECT_EQ(ed25519_sign_hex(key, message), c["signature"].str()) << c["name"].str();
    EXPECT_TRUE(ed25519_verify_hex(key.public_key(), unhex(c["signature"].str()), message));
  }
}

TEST(Ed25519, VerificationRefusals) {
  auto key = Ed25519SigningKey::from_seed(Bytes32{});
  auto msg = bytes_of("message");
  auto sig = key.sign(msg);
  ByteView pk(key.public_key());
  EXPECT_TRUE(ed25519_verify_hex(pk, sig, msg));
  // Signing the same message twice gives the same bytes.
  EXPECT_EQ(key.sign(msg), sig);
  Bytes longer_pk(pk.begin(), pk.end());
  longer_pk.push_back(0);
  // Public keys must be exactly 32 bytes and signatures exactly 64; one byte less or more is
  // refused.
  EXPECT_FALSE(ed25519_verify_hex(pk.first(31), sig, msg));
  EXPECT_FALSE(ed25519_verify_hex(longer_pk, sig, msg));
  EXPECT_FALSE(ed25519_verify_hex(pk, ByteView(sig).first(63), msg));
  EXPECT_FALSE(ed25519_verify_hex(pk, sig, bytes_of("massage")));
  // S + L: the same point equation, but S is not canonical.
  static const std::uint8_t kOrder[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58,
                                          0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
                                          0,    0,    0,    0,    0,    0,    0,    0,
                                          0,    0,    0,    0,    0,    0,    0,    0x10};
  auto bumped = sig;
  unsigned carry = 0;
  // Adds the group order to S, the second half of the signature, as a little-endian 32-byte number
  // with carry; the final carry is dropped.
  for (int i = 0; i < 32; ++i) {
    unsigned s = bumped[32 + i] + kOrder[i] + carry;
    bumped[32 + i] = static_cast<std::uint8_t>(s);
    carry = s >> 8;
  }
  EXPECT_FALSE(ed25519_verify_hex(pk, bumped, msg));
}

// A small-order public key (the identity) with a signature that satisfies
// the cofactorless equation is accepted, as the system requires.
TEST(Ed25519, SmallOrderKeyIsNotRejected) {
  Bytes32 identity{};
  // The compressed point with y = 1 and x = 0 is the identity, little-endian.
  identity[0] = 1;
  // R = identity and S = 0: [0]B - [k]identity = identity.
  Ed25519Signature sig{};
  sig[0] = 1;
  EXPECT_TRUE(ed25519_verify_hex(identity, sig, bytes_of("anything")));
}

// Other spellings of the identity and of its neighbours, which the library
// would reduce and accept, are refused: y of p or more, and x = 0 (y = 1 or
// p - 1) with the sign bit set.
TEST(Ed25519, NonCanonicalKeysAreRejected) {
  Ed25519Signature sig{};
  sig[0] = 1;
  // 60 repeated digits fill the 30 middle bytes between the first and last byte of each 32-byte
  // key.
  const std::string ones(60, 'f'), zeros(60, '0');
  const std::string keys[] = {
      "ee" + ones + "7f",   // 1 + p
      "ed" + ones + "7f",   // p
      "ff" + ones + "7f",   // 2^255 - 1
      "01" + zeros + "80",  // y = 1, sign bit set
      "ec" + ones + "ff",   // y = p - 1, sign bit set
  };
  for (const std::string& key : keys)
    EXPECT_FALSE(ed25519_verify_hex(unhex(key), sig, bytes_of("anything"))) << key;
}

TEST(SealedBox, XChaChaDraftVector) {
  auto v = load_vectors("xchacha20poly1305.json");
  const auto& c = v["aead"][0];
  auto out = xchacha20poly1305_encrypt(unhex_array<32>(c["key"].str()), unhex(c["nonce"].str()),
                                       unhex(c["aad"].str()), unhex(c["plaintext_hex"].str()));
  // Encryption output is the ciphertext followed by the tag.
  EXPECT_EQ(tohex(out), c["ciphertext"].str() + c["tag"].str());
  const auto& h = v["hchacha20"][0];
  std::uint8_t sub[32];
  auto key = unhex(h["key"].str());
  auto nonce = unhex(h["nonce"].str());
  // HChaCha20 from libsodium, run with the default constant, is checked against the draft vector
  // on its own.
  crypto_core_hchacha20(sub, nonce.data(), key.data(), nullptr);
  EXPECT_EQ(tohex(sub), h["output"].str());
  // The sealed-box layout opens the draft's box when it has no aad.
  Bytes box = unhex(c["nonce"].str());
  auto no_aad = xchacha20poly1305_encrypt(unhex_array<32>(c["key"].str()), box, {}, bytes_of("hi"));
  box.insert(box.end(), no_aad.begin(), no_aad.end());
  auto opened = open_sealed_box(unhex_array<32>(c["key"].str()), box);
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(text_of(opened.value()), "hi");
}

TEST(SealedBox, RoundTripsAndFailures) {
  Bytes32 key{};
  key[5] = 9;
  auto empty = seal_box(key, {});
  ASSERT_TRUE(empty.ok());
  // Empty plaintext gives 40 bytes: the 24-byte nonce and a 16-byte tag.
  EXPECT_EQ(encode_hex_lower(empty.value()).size(), 80u);
  auto a = seal_box(key, bytes_of("secret text"));
  auto b = seal_box(key, bytes_of("secret text"));
  // Each call takes a fresh nonce, so boxes of the same text differ.
  EXPECT_NE(a.value(), b.value());
  EXPECT_EQ(text_of(open_sealed_box(key, a.value()).value()), "secret text");
  EXPECT_TRUE(open_sealed_box(key, empty.value()).ok());

  Bytes32 other = key;
  other[0] ^= 1;
  EXPECT_EQ(open_sealed_box(other, a.value()).error(), "decryption/auth failed");
  // Changes in the nonce (0 and 23), the first ciphertext byte (24) and the last tag byte all fail
  // authentication.
  for (std::size_t at : {std::size_t{0}, std::size_t{23}, std::size_t{24}, a.value().size() - 1}) {
    Bytes altered = a.value();
    altered[at] ^= 0x10;
    EXPECT_EQ(open_sealed_box(key, altered).error(), "decryption/auth failed") << at;
  }
  // 23 bytes are too short. 24 or 39 bytes pass the length check but fail authentication, so only
  // inputs under 24 bytes report too short.
  EXPECT_EQ(open_sealed_box(key, hex_to_bytes(std::string(46, 'a'))).error(), "too short");
  EXPECT_EQ(open_sealed_box(key, hex_to_bytes(std::string(48, 'a'))).error(),
            "decryption/auth failed");
  EXPECT_EQ(open_sealed_box(key, Bytes(39)).error(), "decryption/auth failed");
  EXPECT_EQ(open_sealed_box(key, {}).error(), "too short");
}

}  // namespace
}  // namespace kest::crypto
