// Crypto builtins: key pairs held by handle, signatures, hybrid key
// encapsulation, sealed boxes, hashes, password hashes, random bytes, Base64,
// QR codes, TOTP key URIs and the geometric hash figures. Byte strings cross
// the script boundary as lowercase hexadecimal text; secret keys never do.
#include "builtins/crypto/crypto_family.hpp"

namespace kest::builtins {

std::optional<Flow> read_handle(const ValueList& args, std::size_t length,
                                std::optional<std::size_t>& index) {
  double handle = 0;
  if (!args.empty()) {
    if (auto failed = to_number(args[0], handle)) return failed;
  }
  index = crypto::key_index(handle, length);
  return std::nullopt;
}

namespace {

// clang-format off
constexpr BuiltinEntry kCryptoBuiltins[] = {
    {BuiltinId::base64_encode, base64_encode_arm},
    {BuiltinId::crypto_hash, crypto_hash_arm},
    {BuiltinId::crypto_open, crypto_open_arm},
    {BuiltinId::crypto_seal, crypto_seal_arm},
    {BuiltinId::ed25519_keygen, ed25519_keygen_arm},
    {BuiltinId::ed25519_keygen_from_seed, ed25519_keygen_from_seed_arm},
    {BuiltinId::ed25519_public, ed25519_public_arm},
    {BuiltinId::ed25519_sign, ed25519_sign_arm},
    {BuiltinId::ed25519_verify, ed25519_verify_arm},
    {BuiltinId::hash_hex, hash_hex_arm},
    {BuiltinId::holo_fragment_count, holo_fragment_count_arm},
    {BuiltinId::hybrid_decapsulate, hybrid_decapsulate_arm},
    {BuiltinId::hybrid_encapsulate, hybrid_encapsulate_arm},
    {BuiltinId::hybrid_keygen, hybrid_keygen_arm},
    {BuiltinId::hybrid_public, hybrid_public_arm},
    {BuiltinId::mldsa_keygen, mldsa_keygen_arm},
    {BuiltinId::mldsa_keygen_from_seed, mldsa_keygen_from_seed_arm},
    {BuiltinId::mldsa_public, mldsa_public_arm},
    {BuiltinId::mldsa_sign, mldsa_sign_arm},
    {BuiltinId::mldsa_verify, mldsa_verify_arm},
    {BuiltinId::password_hash, password_hash_arm},
    {BuiltinId::password_verify, password_verify_arm},
    {BuiltinId::qr_svg, qr_svg_arm},
    {BuiltinId::random_hex, random_hex_arm},
    {BuiltinId::sha256_hex, sha256_hex_arm},
    {BuiltinId::shake_hex, shake_hex_arm},
    {BuiltinId::totp_uri, totp_uri_arm},
    // The text figures of the 3-D family, built on the geo hash.
    {BuiltinId::holo_points, holo_points_arm},
    {BuiltinId::knot_label, knot_label_arm},
    {BuiltinId::knot_points, knot_points_arm},
};
// clang-format on

}  // namespace

std::span<const BuiltinEntry> crypto_builtins() { return kCryptoBuiltins; }

}  // namespace kest::builtins
