// Shared pieces of the crypto builtins: the key lists that scripts hold by
// handle, and the argument readers of every arm. The arms are split by theme:
// signatures.cpp, hybrid.cpp, seal_hash.cpp and figures.cpp; crypto.cpp lists
// them all in one table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "builtins/args.hpp"
#include "builtins/family.hpp"
#include "crypto/hex.hpp"
#include "crypto/hybrid.hpp"
#include "crypto/signatures.hpp"
#include "runtime/services.hpp"

namespace kest::builtins {

// Key pairs made by the key builtins, one list per scheme, numbered
// independently. Entries are only appended and live until the interpreter
// ends, when each wipes its secrets. A deque keeps them in place as it grows.
struct CryptoKeys : Service {
  std::deque<crypto::Ed25519SigningKey> signing_keys;
  std::deque<crypto::MlDsaKeyPair> mldsa_keys;
  std::deque<crypto::HybridKeyPair> hybrid_keys;
};

// The display form of args[i], empty when missing.
inline std::string crypto_text_arg(const ValueList& args, std::size_t i) {
  return arg_display_or_default(args, i, "");
}

// The entry that the handle in args[0] names in a list of `length` entries
// (a missing handle is 0); `index` is empty when it names none. A handle that
// is not a number returns the conversion error.
std::optional<Flow> read_handle(const ValueList& args, std::size_t length,
                                std::optional<std::size_t>& index);

// The handle of the entry just appended to a key list.
template <class List>
Value last_handle(const List& list) {
  return Value::number(static_cast<double>(list.size() - 1));
}

// An Err value holding the message as text, for failures scripts test.
inline Value err_text(std::string message) { return Value::err(Value::str(std::move(message))); }

// A 32-byte key or seed from the text of args[i]: empty unless the text gives
// exactly 32 bytes. The copy is wiped when the call ends.
struct Key32Arg {
  std::optional<crypto::Bytes32> bytes;
  Key32Arg(const ValueList& args, std::size_t i)
      : bytes(crypto::hex_to_key32(crypto_text_arg(args, i))) {}
  Key32Arg(const Key32Arg&) = delete;
  Key32Arg& operator=(const Key32Arg&) = delete;
  ~Key32Arg() {
    if (bytes) crypto::wipe(bytes->data(), bytes->size());
  }
};

// Why a key or seed text was refused (it must give exactly 32 bytes).
inline constexpr std::string_view kBadKeyText = "key must be 64 hexadecimal digits (32 bytes)";
inline constexpr std::string_view kBadSeedText = "seed must be 64 hexadecimal digits (32 bytes)";

// signatures.cpp
CallResult ed25519_keygen_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult ed25519_keygen_from_seed_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult ed25519_public_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult ed25519_sign_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult ed25519_verify_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mldsa_keygen_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mldsa_keygen_from_seed_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mldsa_public_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mldsa_sign_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult mldsa_verify_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);

// hybrid.cpp
CallResult hybrid_keygen_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult hybrid_public_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult hybrid_encapsulate_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult hybrid_decapsulate_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);

// seal_hash.cpp
CallResult crypto_seal_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult crypto_open_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult hash_hex_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult sha256_hex_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult crypto_hash_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult shake_hex_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult random_hex_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult password_hash_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult password_verify_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult base64_encode_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);

// figures.cpp
CallResult qr_svg_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult totp_uri_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult holo_fragment_count_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult holo_points_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult knot_points_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);
CallResult knot_label_arm(Interpreter&, std::string_view, ValueList&, std::uint8_t);

}  // namespace kest::builtins
