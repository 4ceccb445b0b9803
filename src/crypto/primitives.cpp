/*
 * Wraps the hash and X25519 calls of libsodium and of the lazily loaded OpenSSL table. Any OpenSSL
 * failure, including a failed load, prints a message and aborts the process, so the OpenSSL-backed
 * digest functions either return a full result or do not return.
 */
#include "crypto/primitives.hpp"

#include "crypto/sodium_library.hpp"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "crypto/openssl_library.hpp"

namespace kest::crypto {

namespace {

[[noreturn]] void digest_failed() {
  std::fputs("crypto: the hash library failed\n", stderr);
  std::abort();
}

// The hash library, loaded on first use; failing to load it fails the hash
// as a failed call into it would, with the loader's reason.
const OpensslLibrary& ssl() {
  std::string error;
  const OpensslLibrary* lib = load_openssl(error);
  if (lib == nullptr) {
    std::fprintf(stderr, "crypto: the hash library could not be loaded: %s\n", error.c_str());
    digest_failed();
  }
  return *lib;
}

struct DigestContextFree {
  // Only contexts created through the table reach this deleter, so ssl() here returns the already
  // loaded library.
  void operator()(EVP_MD_CTX* c) const { ssl().EVP_MD_CTX_free(c); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

constexpr std::string_view kGeoLabel = "kest-geo-holo-hash-v1";

}  // namespace

Bytes32 sha256(ByteView in) {
  Bytes32 out;
  sodium().crypto_hash_sha256(out.data(), in.data(), in.size());
  return out;
}

Bytes32 sha3_256(ByteView in) {
  const OpensslLibrary& lib = ssl();
  Bytes32 out;
  unsigned int len = 0;
  // EVP_Digest reports the written length in len; SHA3-256 gives 32 bytes, the size of out.
  if (lib.EVP_Digest(in.data(), in.size(), out.data(), &len, lib.EVP_sha3_256(), nullptr) != 1)
    digest_failed();
  return out;
}

Bytes shake256_bytes(ByteView in, std::size_t n) {
  Bytes out(n);
  // A zero-length output returns at once without loading OpenSSL.
  if (n == 0) return out;
  const OpensslLibrary& lib = ssl();
  DigestContext ctx(lib.EVP_MD_CTX_new());
  if (!ctx || lib.EVP_DigestInit_ex(ctx.get(), lib.EVP_shake256(), nullptr) != 1 ||
      lib.EVP_DigestUpdate(ctx.get(), in.data(), in.size()) != 1 ||
      lib.EVP_DigestFinalXOF(ctx.get(), out.data(), n) != 1)
    digest_failed();
  return out;
}

Bytes32 geo_holo_hash(ByteView in) {
  const OpensslLibrary& lib = ssl();
  Bytes32 out;
  DigestContext ctx(lib.EVP_MD_CTX_new());
  unsigned int len = 0;
  if (!ctx || lib.EVP_DigestInit_ex(ctx.get(), lib.EVP_sha3_256(), nullptr) != 1 ||
      lib.EVP_DigestUpdate(ctx.get(), kGeoLabel.data(), kGeoLabel.size()) != 1 ||
      lib.EVP_DigestUpdate(ctx.get(), in.data(), in.size()) != 1 ||
      lib.EVP_DigestFinal_ex(ctx.get(), out.data(), &len) != 1)
    digest_failed();
  return out;
}

Secret<32> x25519(const Secret<32>& scalar, const Bytes32& point) {
  Secret<32> out;
  // On a nonzero return, such as for a small-order point, the output is overwritten with zeros.
  if (sodium().crypto_scalarmult(out.data(), scalar.data(), point.data()) != 0)
    wipe(out.data(), out.size());
  return out;
}

Bytes32 x25519_base(const Secret<32>& scalar) {
  Bytes32 out{};
  sodium().crypto_scalarmult_base(out.data(), scalar.data());
  return out;
}

}  // namespace kest::crypto
