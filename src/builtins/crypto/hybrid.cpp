// Hybrid key encapsulation builtins (X25519 and ML-KEM-768): key pairs in the
// key list, their public keys, encapsulation and decapsulation.
#include "builtins/crypto/crypto_family.hpp"

namespace kest::builtins {

CallResult hybrid_keygen_arm(Interpreter& in, std::string_view, ValueList&, std::uint8_t) {
  auto& keys = in.services.get<CryptoKeys>().hybrid_keys;
  keys.push_back(crypto::generate_hybrid_key());
  return last_handle(keys);
}

CallResult hybrid_public_arm(Interpreter& in, std::string_view, ValueList& args, std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().hybrid_keys;
  std::optional<std::size_t> i;
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  return Value::str(crypto::encode_hex_lower(keys[*i].public_key()));
}

// [ciphertext, shared secret] as hexadecimal text, or an Err value with the
// reason the public key was refused.
CallResult hybrid_encapsulate_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  crypto::Bytes public_key = crypto::hex_to_bytes(crypto_text_arg(args, 0));
  auto made = crypto::hybrid_encapsulate_hex(public_key);
  if (!made.ok()) return err_text(made.error());
  ValueList pair;
  pair.push_back(Value::str(std::move(made.value().ciphertext)));
  pair.push_back(Value::str(std::move(made.value().shared_secret)));
  return Value::list(std::move(pair));
}

// The shared secret; "" for a handle that names no pair or a ciphertext of
// the wrong length.
CallResult hybrid_decapsulate_arm(Interpreter& in, std::string_view, ValueList& args,
                                  std::uint8_t) {
  const auto& keys = in.services.get<CryptoKeys>().hybrid_keys;
  std::optional<std::size_t> i;
  if (auto failed = read_handle(args, keys.size(), i)) return std::move(*failed);
  if (!i) return Value::str("");
  crypto::Bytes ciphertext = crypto::hex_to_bytes(crypto_text_arg(args, 1));
  auto secret = keys[*i].decapsulate(ciphertext);
  if (!secret.ok()) return Value::str("");
  return Value::str(crypto::encode_hex_lower(secret.value().view()));
}

}  // namespace kest::builtins
