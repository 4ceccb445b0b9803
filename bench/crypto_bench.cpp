// ML-KEM-768 and ML-DSA-65 operations per second, and one Argon2id password
// hash at the parameters scripts use (64 MiB, 3 passes, 4 lanes).
// bench/crypto_python.py times the same with the Python `cryptography`
// package for a side-by-side ratio.
#include <benchmark/benchmark.h>

#include "crypto/mldsa.hpp"
#include "crypto/mlkem.hpp"
#include "crypto/password.hpp"

namespace {

using namespace kest::crypto;

Bytes32 seed_of(std::uint8_t b) {
  Bytes32 s;
  s.fill(b);
  return s;
}

void BM_MlKem768KeyGen(benchmark::State& state) {
  Bytes32 d = seed_of(1), z = seed_of(2);
  for (auto _ : state) {
    auto pair = mlkem_keygen_internal(d, z);
    benchmark::DoNotOptimize(pair.ek.data());
    ++d[0];
  }
}
BENCHMARK(BM_MlKem768KeyGen);

void BM_MlKem768Encaps(benchmark::State& state) {
  auto pair = mlkem_keygen_internal(seed_of(1), seed_of(2));
  Bytes32 m = seed_of(3);
  for (auto _ : state) {
    auto enc = mlkem_encaps_internal(pair.ek, m);
    benchmark::DoNotOptimize(enc->ciphertext.data());
    ++m[0];
  }
}
BENCHMARK(BM_MlKem768Encaps);

void BM_MlKem768Decaps(benchmark::State& state) {
  auto pair = mlkem_keygen_internal(seed_of(1), seed_of(2));
  auto enc = mlkem_encaps_internal(pair.ek, seed_of(3));
  for (auto _ : state) {
    auto key = mlkem_decaps_internal(pair.dk, enc->ciphertext);
    benchmark::DoNotOptimize(key.data());
  }
}
BENCHMARK(BM_MlKem768Decaps);

void BM_MlDsa65KeyGen(benchmark::State& state) {
  Bytes32 seed = seed_of(4);
  for (auto _ : state) {
    auto keys = mldsa_keygen_internal(seed);
    benchmark::DoNotOptimize(keys.public_key.data());
    ++seed[0];
  }
}
BENCHMARK(BM_MlDsa65KeyGen);

// Deterministic signing of a 32-byte message; the signing loop's iteration
// count varies with the message, so the message changes every round.
void BM_MlDsa65Sign(benchmark::State& state) {
  auto keys = mldsa_keygen_internal(seed_of(5));
  Bytes message(34, 0);
  for (auto _ : state) {
    auto sig = mldsa_sign_internal(keys.secret_key, message, Bytes32{});
    benchmark::DoNotOptimize(sig.data());
    ++message[2];
    if (message[2] == 0) ++message[3];
  }
}
BENCHMARK(BM_MlDsa65Sign);

void BM_MlDsa65Verify(benchmark::State& state) {
  auto keys = mldsa_keygen_internal(seed_of(5));
  Bytes message(34, 0);
  auto sig = mldsa_sign_internal(keys.secret_key, message, Bytes32{});
  for (auto _ : state)
    benchmark::DoNotOptimize(mldsa_verify_internal(keys.public_key, message, sig));
}
BENCHMARK(BM_MlDsa65Verify);

void BM_Argon2idPasswordHash(benchmark::State& state) {
  for (auto _ : state) {
    auto phc = hash_password_argon2id(bytes_of("correct horse battery staple"), 65536, 3, 4);
    benchmark::DoNotOptimize(phc.value().data());
  }
}
BENCHMARK(BM_Argon2idPasswordHash)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
