// OpenSSL's libcrypto, loaded on the first use of a SHA-3, SHAKE or Ed25519
// verify rather than at start-up: its thousands of relocations cost every run
// of the program, most of which never hash.
#pragma once

#include <openssl/evp.h>

#include <string>

namespace kest::crypto {

#define KEST_OPENSSL_FUNCTIONS(X) \
  X(EVP_Digest)                   \
  X(EVP_DigestInit_ex)            \
  X(EVP_DigestUpdate)             \
  X(EVP_DigestFinal_ex)           \
  X(EVP_DigestFinalXOF)           \
  X(EVP_DigestVerifyInit)         \
  X(EVP_DigestVerify)             \
  X(EVP_MD_CTX_new)               \
  X(EVP_MD_CTX_free)              \
  X(EVP_PKEY_new_raw_public_key)  \
  X(EVP_PKEY_free)                \
  X(EVP_sha3_256)                 \
  X(EVP_shake256)

struct OpensslLibrary {
#define KEST_OPENSSL_POINTER(name) decltype(&::name) name = nullptr;
  KEST_OPENSSL_FUNCTIONS(KEST_OPENSSL_POINTER)
#undef KEST_OPENSSL_POINTER
};

// The functions, loaded once for the life of the process; null when the
// library or a function is missing, with the loader's reason in `error`.
const OpensslLibrary* load_openssl(std::string& error);

}  // namespace kest::crypto
