// ML-DSA-65 against the FIPS 204 final vectors: key generation, the pure
// interface with deterministic signing, verification (valid and invalid),
// the internal interface, and the CCTV accumulated tests.
#include <gtest/gtest.h>

#include <charconv>

#include "crypto/keccak.hpp"
#include "crypto/mldsa.hpp"
#include "vectors.hpp"

namespace kest::crypto {
namespace {

using test::load_vectors;
using test::tohex;
using test::unhex;
using test::unhex_array;

const test::Json& vectors() {
  // Loaded once on first use and shared by every test in this file.
  static const test::Json v = load_vectors("mldsa65.json");
  return v;
}

TEST(MlDsa, KeyGenerationMatchesVectors) {
  for (const auto& c : vectors()["keygen"]["cases"].items) {
    auto keys = mldsa_keygen_internal(unhex_array<32>(c["seed"].str()));
    EXPECT_EQ(tohex(keys.public_key), c["pk"].str()) << c["tcId"].number;
    EXPECT_EQ(tohex(keys.secret_key.bytes), c["sk"].str()) << c["tcId"].number;
  }
}

TEST(MlDsa, DeterministicSigningWithContext) {
  const auto& group = vectors()["sign_deterministic"];
  auto keys = mldsa_keygen_internal(unhex_array<32>(group["seed"].str()));
  ASSERT_EQ(tohex(keys.public_key), group["pk"].str());
  for (const auto& c : group["cases"].items) {
    // Message and context together form the representation passed to the internal interface.
    auto rep = mldsa_message_rep(unhex(c["msg"].str()), unhex(c["ctx"].str()));
    ASSERT_TRUE(rep.has_value());
    // All-zero randomness makes signing deterministic, so the vector signature must come out
    // exactly.
    auto sig = mldsa_sign_internal(keys.secret_key, *rep, Bytes32{});
    EXPECT_EQ(tohex(sig), c["sig"].str()) << c["comment"].str();
    EXPECT_EQ(mldsa_verify_internal(keys.public_key, *rep, sig), MlDsaVerdict::valid);
  }
}

TEST(MlDsa, VerificationResults) {
  const auto& group = vectors()["verify"];
  auto pk = unhex(group["pk"].str());
  for (const auto& c : group["cases"].items) {
    auto rep = mldsa_message_rep(unhex(c["msg"].str()), unhex(c["ctx"].str()));
    auto verdict = mldsa_verify_internal(pk, *rep, unhex(c["sig"].str()));
    // Only pass or fail is compared; which failing verdict comes back is not checked against the
    // vector.
    EXPECT_EQ(verdict == MlDsaVerdict::valid, c["result"].str() == "valid") << c["comment"].str();
  }
}

TEST(MlDsa, InternalInterface) {
  for (const auto& c : vectors()["sign_internal"]["cases"].items) {
    MlDsaSecretKey sk;
    sk.bytes = unhex_array<kMlDsaSecretKeySize>(c["sk"].str());
    // The internal interface signs the raw message, with no context prefix.
    EXPECT_EQ(tohex(mldsa_sign_internal(sk, unhex(c["message"].str()), Bytes32{})),
              c["signature"].str())
        << c["tcId"].number;
  }
  const auto& group = vectors()["verify_internal"];
  auto pk = unhex(group["pk"].str());
  for (const auto& c : group["cases"].items) {
    auto verdict =
        mldsa_verify_internal(pk, unhex(c["message"].str()), unhex(c["signature"].str()));
    EXPECT_EQ(verdict == MlDsaVerdict::valid, c["testPassed"].flag) << c["reason"].str();
  }
}

TEST(MlDsa, VerdictsForWrongSizesAndChangedMessage) {
  Bytes32 seed{};
  auto keys = mldsa_keygen_internal(seed);
  auto rep = *mldsa_message_rep(bytes_of("hello"), {});
  auto sig = mldsa_sign_internal(keys.secret_key, rep, Bytes32{});
  ByteView pk(keys.public_key);
  // Sizes are checked first. A public key one byte short of 1952 gives invalid_pubkey, and a
  // signature one byte short of 3309 gives invalid_signature. A well-formed signature on another
  // message gives signature_invalid.
  EXPECT_EQ(mldsa_verify_internal(pk.first(1951), rep, sig), MlDsaVerdict::invalid_pubkey);
  EXPECT_EQ(mldsa_verify_internal(pk, rep, ByteView(sig).first(3308)),
            MlDsaVerdict::invalid_signature);
  auto other = *mldsa_message_rep(bytes_of("hellp"), {});
  EXPECT_EQ(mldsa_verify_internal(pk, other, sig), MlDsaVerdict::signature_invalid);
  EXPECT_STREQ(mldsa_verdict_message(MlDsaVerdict::signature_invalid), "signature invalid");
  // A 256-byte context is refused, so the largest allowed context is 255 bytes.
  EXPECT_FALSE(mldsa_message_rep({}, Bytes(256)).has_value());
}

// CCTV: seeds read in turn from one SHAKE128 stream; public keys and
// signatures of the empty message absorbed into a second SHAKE128.
std::string accumulated(int iterations) {
  // Seeds come from one SHAKE128 stream with no input, read in consecutive 32-byte pieces, so the
  // iteration order fixes each seed.
  Keccak seeds = shake128();
  Keccak acc = shake128();
  auto empty = *mldsa_message_rep({}, {});
  for (int i = 0; i < iterations; ++i) {
    Bytes32 seed;
    seeds.squeeze(seed);
    auto keys = mldsa_keygen_internal(seed);
    auto sig = mldsa_sign_internal(keys.secret_key, empty, Bytes32{});
    EXPECT_EQ(mldsa_verify_internal(keys.public_key, empty, sig), MlDsaVerdict::valid);
    // Each iteration absorbs the public key, then the signature, into the running hash.
    acc.absorb(keys.public_key);
    acc.absorb(sig);
  }
  Bytes32 out;
  acc.squeeze(out);
  return tohex(out);
}

TEST(MlDsa, Accumulated100) {
  const auto& results = vectors()["accumulated"]["results"];
  ASSERT_EQ(results[0]["iterations"].integer(), 100);
  EXPECT_EQ(accumulated(100), results[0]["shake128_32"].str());
}

// Slow (about ten seconds); run with --gtest_also_run_disabled_tests.
TEST(MlDsa, DISABLED_Accumulated10000) {
  const auto& results = vectors()["accumulated"]["results"];
  ASSERT_EQ(results[1]["iterations"].integer(), 10000);
  EXPECT_EQ(accumulated(10000), results[1]["shake128_32"].str());
}

constexpr std::int32_t kQ = 8380417;

// The twelve lines of one field element r.
std::array<std::int32_t, 12> field_lines(std::int32_t r) {
  // For the centred representative, r above (q - 1) / 2 maps to r - q, so r = q - 1 gives -1.
  std::int32_t centred = r > (kQ - 1) / 2 ? r - kQ : r;
  auto p2r = mldsa_power2round(r);
  // The Power2Round low part is stored modulo q: a negative low is lifted by q.
  std::array<std::int32_t, 12> out{centred, std::abs(centred), p2r.high,
                                   p2r.low < 0 ? p2r.low + kQ : p2r.low};
  int at = 4;
  // gamma2 is 95232, then 261888. Each adds four lines (high part, UseHint with the hint set, low
  // part and its absolute value), so 4 + 2 × 4 = 12 lines.
  for (std::int32_t gamma2 : {(kQ - 1) / 88, (kQ - 1) / 32}) {
    auto split = mldsa_decompose(r, gamma2);
    out[at++] = split.high;
    out[at++] = mldsa_use_hint(true, r, gamma2);
    out[at++] = split.low;
    out[at++] = std::abs(split.low);
  }
  return out;
}

TEST(MlDsa, FieldOperationsExample) {
  const auto& group = vectors()["field_ops_accumulated"];
  // One r worked out in the vectors checks each of the twelve lines on its own before the full
  // sweep.
  auto lines = field_lines(group["example_r"].integer());
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(lines[i], group["example_lines"][i].integer()) << "line " << i;
}

TEST(MlDsa, FieldOperationsAccumulated) {
  Keccak acc = shake128();
  std::string text;
  // Every r in [0, q) is swept, each line printed in decimal and ended by a newline.
  for (std::int32_t r = 0; r < kQ; ++r) {
    for (std::int32_t v : field_lines(r)) {
      char buf[16];
      auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
      text.append(buf, end);
      text += '\n';
    }
    // Text is absorbed in pieces once it passes 65536 bytes, bounding memory; absorbing in pieces
    // gives the same digest as one piece.
    if (text.size() > (1 << 16)) {
      acc.absorb(bytes_of(text));
      text.clear();
    }
  }
  // Absorbs the final partial piece before squeezing.
  acc.absorb(bytes_of(text));
  Bytes32 out;
  acc.squeeze(out);
  EXPECT_EQ(tohex(out), vectors()["field_ops_accumulated"]["shake128_32"].str());
}

}  // namespace
}  // namespace kest::crypto
