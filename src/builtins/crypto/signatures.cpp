// Signature builtins: Ed25519 and ML-DSA-65 key pairs in the key lists,
// their public keys, signing and verification.
#include "builtins/crypto/crypto_family.hpp"

namespace kest::builtins {

CallResult ed25519_keygen_arm(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  // Each keygen appends to the interpreter's signing key list and returns the handle of the new
  // last entry; no call in this file removes keys, so earlier handles keep naming the same pair.
  auto& keys = in.services.get<CryptoKeys>().signing_keys;
  keys.push_back(crypto::Ed25519SigningKey::generate());
  return last_handle(keys);
}

CallResult ed25519_keygen_from_seed_arm(Interpreter& in, std::string_view, ValueList& args,
                                        std::uint8_t) {
  // A seed refused by Key32Arg gives an Err value and adds no key, leaving the list and its
  // handles unchanged.
  Key32Arg seed(args, 0);
  if (!seed.bytes) return err_text(std::string(kBadSeedText));
  auto& keys = in.services.get<CryptoKeys>().signing_keys;
  keys.push_back(crypto::Ed25519SigningKey::from_seed(*seed.bytes));
  return last_handle(keys);
}

CallResult ed25519_public_arm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().signing_keys;
  std::optional<std::size_t> i;
  // read_handle either returns a failure Flow for a bad argument or sets i; an unset i, a handle
  // that names no key, gives "" rather than an error.
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  return Value::str(crypto::encode_hex_lower(keys[*i].public_key()));
}

CallResult ed25519_sign_arm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().signing_keys;
  std::optional<std::size_t> i;
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  // The message is read from args[1] only after the handle is resolved.
  std::string message = crypto_text_arg(args, 1);
  return Value::str(crypto::ed25519_sign_hex(keys[*i], crypto::bytes_of(message)));
}

CallResult ed25519_verify_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Verification uses no handle: the public key and signature arrive as hex text, so keys made
  // outside this interpreter can be checked too.
  crypto::Bytes public_key = crypto::hex_to_bytes(crypto_text_arg(args, 0));
  std::string message = crypto_text_arg(args, 1);
  crypto::Bytes signature = crypto::hex_to_bytes(crypto_text_arg(args, 2));
  return Value::boolean(
      crypto::ed25519_verify_hex(public_key, signature, crypto::bytes_of(message)));
}

// ML-DSA pairs live in their own list, so the same handle number names different keys in the
// Ed25519 and ML-DSA calls.
CallResult mldsa_keygen_arm(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto& keys = in.services.get<CryptoKeys>().mldsa_keys;
  keys.push_back(crypto::generate_mldsa_key());
  return last_handle(keys);
}

CallResult mldsa_keygen_from_seed_arm(Interpreter& in, std::string_view, ValueList& args,
                                      std::uint8_t) {
  Key32Arg seed(args, 0);
  // As with Ed25519, a refused seed adds nothing and returns an Err value.
  if (!seed.bytes) return err_text(std::string(kBadSeedText));
  auto& keys = in.services.get<CryptoKeys>().mldsa_keys;
  keys.push_back(crypto::MlDsaKeyPair::from_seed(*seed.bytes));
  return last_handle(keys);
}

CallResult mldsa_public_arm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().mldsa_keys;
  std::optional<std::size_t> i;
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  // mldsa_public_key_hex does its own hex encoding, unlike ed25519_public_arm.
  return Value::str(crypto::mldsa_public_key_hex(keys[*i]));
}

CallResult mldsa_sign_arm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().mldsa_keys;
  std::optional<std::size_t> i;
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  std::string message = crypto_text_arg(args, 1);
  // The signature comes back already hex-encoded from mldsa_sign_hex; the message bytes are the
  // raw text argument.
  return Value::str(crypto::mldsa_sign_hex(keys[*i], crypto::bytes_of(message)));
}

CallResult mldsa_verify_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  crypto::Bytes public_key = crypto::hex_to_bytes(crypto_text_arg(args, 0));
  std::string message = crypto_text_arg(args, 1);
  crypto::Bytes signature = crypto::hex_to_bytes(crypto_text_arg(args, 2));
  // Only the valid verdict gives true; any other verdict is false.
  auto verdict = crypto::verify_mldsa_signature(public_key, crypto::bytes_of(message), signature);
  return Value::boolean(verdict == crypto::MlDsaVerdict::valid);
}

}  // namespace kest::builtins
