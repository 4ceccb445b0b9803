/*
 * Ed25519 keys sign through libsodium, while verification rejects non-canonical key encodings and
 * then goes through the lazily loaded OpenSSL. ML-DSA keys wrap the internal ML-DSA routines.
 * Every failure in Ed25519 verification, including a missing library, returns false.
 */
#include "crypto/signatures.hpp"

#include "crypto/sodium_library.hpp"

#include <memory>

#include "crypto/hex.hpp"
#include "crypto/openssl_library.hpp"

namespace kest::crypto {

namespace {

// Both deleters hold the table pointer they were built with, so freeing needs no second load.
struct PkeyFree {
  const OpensslLibrary* lib;
  void operator()(EVP_PKEY* k) const { lib->EVP_PKEY_free(k); }
};
struct DigestContextFree {
  const OpensslLibrary* lib;
  void operator()(EVP_MD_CTX* c) const { lib->EVP_MD_CTX_free(c); }
};

// True for the one encoding of a point: y (the low 255 bits, little-endian)
// below p = 2^255 - 19, and no sign bit when x is 0 (y = 1 or y = p - 1).
// The library would reduce y and accept other spellings of the same key.
bool is_canonical_point(ByteView encoded) {
  // Bit 255 is the sign of x and the low 255 bits are y. high_ones tracks whether y's upper bytes
  // are all set, and middle_zeros whether they are all zero.
  const std::uint8_t last = encoded[31] & 0x7F;
  const bool sign = (encoded[31] & 0x80) != 0;
  bool high_ones = last == 0x7F, middle_zeros = last == 0;
  for (std::size_t i = 1; i < 31; ++i) {
    high_ones = high_ones && encoded[i] == 0xFF;
    middle_zeros = middle_zeros && encoded[i] == 0;
  }
  // With bytes 1 to 31 at their maximum, y = 2^255 - 256 + byte 0, so a byte 0 of 0xED (237) or
  // more gives y >= p.
  if (high_ones && encoded[0] >= 0xED) return false;  // y >= p
  const bool x_is_zero = (middle_zeros && encoded[0] == 1) || (high_ones && encoded[0] == 0xEC);
  return !(sign && x_is_zero);
}

}  // namespace

Ed25519SigningKey Ed25519SigningKey::generate() {
  Secret<32> seed;
  random_fill(seed.bytes);
  return from_seed(seed.bytes);
}

Ed25519SigningKey Ed25519SigningKey::from_seed(const Bytes32& seed) {
  Ed25519SigningKey key;
  // libsodium derives the public key from the seed and stores the seed followed by the public key
  // in secret_.
  sodium().crypto_sign_seed_keypair(key.public_.data(), key.secret_.data(), seed.data());
  return key;
}

Ed25519Signature Ed25519SigningKey::sign(ByteView message) const {
  Ed25519Signature sig{};
  sodium().crypto_sign_detached(sig.data(), nullptr, message.data(), message.size(),
                                secret_.data());
  return sig;
}

std::string ed25519_sign_hex(const Ed25519SigningKey& key, ByteView message) {
  return encode_hex_lower(key.sign(message));
}

bool ed25519_verify_hex(ByteView public_key, ByteView signature, ByteView message) {
  // Only the sizes are checked here; the key's encoding is checked before OpenSSL is loaded.
  if (public_key.size() != 32 || signature.size() != 64) return false;
  if (!is_canonical_point(public_key)) return false;
  // Without the library no signature can be checked: it fails as a failed
  // call into the library would.
  std::string error;
  const OpensslLibrary* lib = load_openssl(error);
  if (lib == nullptr) return false;
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey(
      lib->EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, public_key.data(),
                                       public_key.size()),
      PkeyFree{lib});
  std::unique_ptr<EVP_MD_CTX, DigestContextFree> ctx(lib->EVP_MD_CTX_new(), DigestContextFree{lib});
  if (!pkey || !ctx) return false;
  // Ed25519 takes no separate digest, so the digest argument is null and the whole message goes to
  // EVP_DigestVerify.
  if (lib->EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, pkey.get()) != 1)
    return false;
  return lib->EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), message.data(),
                               message.size()) == 1;
}

MlDsaKeyPair MlDsaKeyPair::from_seed(const Bytes32& seed) {
  MlDsaKeyPair pair;
  pair.keys_ = mldsa_keygen_internal(seed);
  return pair;
}

MlDsaSignature MlDsaKeyPair::sign(ByteView message) const {
  // Uses the message representation with an empty context and signs with 32 zero bytes as rnd, so
  // equal messages give equal signatures.
  Bytes rep = *mldsa_message_rep(message, {});
  return mldsa_sign_internal(keys_.secret_key, rep, Bytes32{});
}

MlDsaKeyPair generate_mldsa_key() {
  Secret<32> seed;
  random_fill(seed.bytes);
  return MlDsaKeyPair::from_seed(seed.bytes);
}

std::string mldsa_public_key_hex(const MlDsaKeyPair& key) {
  return encode_hex_lower(key.public_key());
}

std::string mldsa_sign_hex(const MlDsaKeyPair& key, ByteView message) {
  return encode_hex_lower(key.sign(message));
}

MlDsaVerdict verify_mldsa_signature(ByteView public_key, ByteView message, ByteView signature) {
  // Built the same way as in sign, so a signature from MlDsaKeyPair::sign verifies here with that
  // key pair's public key.
  Bytes rep = *mldsa_message_rep(message, {});
  return mldsa_verify_internal(public_key, rep, signature);
}

}  // namespace kest::crypto
