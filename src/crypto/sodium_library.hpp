// libsodium, loaded on the first use of a cipher, hash, key or random bytes
// rather than at start-up, where every shared object costs each run of the
// program, most of which never encrypt.
#pragma once

#include <sodium.h>

namespace kest::crypto {

#define KEST_SODIUM_FUNCTIONS(X)                \
  X(sodium_init)                                \
  X(sodium_memzero)                             \
  X(sodium_base642bin)                          \
  X(randombytes_buf)                            \
  X(crypto_hash_sha256)                         \
  X(crypto_scalarmult)                          \
  X(crypto_scalarmult_base)                     \
  X(crypto_sign_seed_keypair)                   \
  X(crypto_sign_detached)                       \
  X(crypto_aead_xchacha20poly1305_ietf_encrypt) \
  X(crypto_aead_xchacha20poly1305_ietf_decrypt)

struct SodiumLibrary {
#define KEST_SODIUM_POINTER(name) decltype(&::name) name = nullptr;
  KEST_SODIUM_FUNCTIONS(KEST_SODIUM_POINTER)
#undef KEST_SODIUM_POINTER
};

// The functions, loaded and initialised once for the life of the process.
// The program cannot keep its promises of secrecy without them: when the
// library, one of its functions or the system's random source is missing,
// this says so on standard error and ends the process.
const SodiumLibrary& sodium();

}  // namespace kest::crypto
