// Sealed boxes, hashes, password hashes, random bytes and Base64.
#include "builtins/crypto/crypto_family.hpp"
#include "crypto/blake3.hpp"
#include "crypto/password.hpp"
#include "crypto/primitives.hpp"
#include "crypto/seal.hpp"
#include "syntax/utf8.hpp"

namespace kest::builtins {
namespace {

// Argon2id settings of every password hash: 64 MiB, 3 passes, 4 lanes.
constexpr std::uint32_t kPasswordMemoryKib = 65536;
// Passes is the Argon2id time cost and lanes its parallelism; all three go to
// hash_password_argon2id unchanged.
constexpr std::uint32_t kPasswordPasses = 3;
constexpr std::uint32_t kPasswordLanes = 4;

// A script-given output length read from args[i] (or `fallback` when
// missing); `n` is empty past the cap.
std::optional<Flow> read_length(const ValueList& args, std::size_t i, double fallback,
                                std::optional<std::size_t>& n) {
  // count starts at the fallback, so a missing argument gives the default length, while a present
  // argument that is not a number returns its failure Flow before n is touched.
  double count = fallback;
  if (i < args.size()) {
    if (auto failed = to_number(args[i], count)) return failed;
  }
  // A nullopt return only means no argument failed; callers must still check n before using it.
  n = crypto::output_length(count);
  return std::nullopt;
}

std::string base64_padded(std::string_view bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Every started 3-byte group becomes 4 characters, so 5 bytes reserve (5 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  // Each step packs up to three bytes into the low 24 bits of group, first byte highest, and emits
  // four 6-bit indices from it; empty input skips the loop and gives "".
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // left counts the unread bytes including bytes[i]; it is at least 1 inside the loop, so only
    // the second and third bytes need the checks below.
    std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint8_t>(bytes[i]) << 16;
    if (left > 1) group |= static_cast<std::uint8_t>(bytes[i + 1]) << 8;
    if (left > 2) group |= static_cast<std::uint8_t>(bytes[i + 2]);
    out += kAlphabet[(group >> 18) & 63];
    out += kAlphabet[(group >> 12) & 63];
    // With one byte left both trailing places are '=', with two left only the last: "M" (0x4D)
    // gives group 0x4D0000, indices 19 and 16, so "TQ==".
    out += left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
    out += left > 2 ? kAlphabet[group & 63] : '=';
  }
  return out;
}

}  // namespace

CallResult crypto_seal_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // A refused key argument gives an Err value before the plaintext is even read.
  Key32Arg key(args, 0);
  if (!key.bytes) return err_text(std::string(kBadKeyText));
  std::string plaintext = crypto_text_arg(args, 1);
  // A seal failure is passed on as an Err value carrying its message; success is the box as
  // lower-case hex.
  auto box = crypto::seal_box(*key.bytes, crypto::bytes_of(plaintext));
  if (!box.ok()) return err_text(box.error());
  return Value::str(crypto::encode_hex_lower(box.value()));
}

CallResult crypto_open_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  Key32Arg key(args, 0);
  if (!key.bytes) return err_text(std::string(kBadKeyText));
  // The box comes in as hex text; any failure of open_sealed_box below becomes an Err value with
  // its message.
  crypto::Bytes box = crypto::hex_to_bytes(crypto_text_arg(args, 1));
  auto plaintext = crypto::open_sealed_box(*key.bytes, box);
  if (!plaintext.ok()) return err_text(plaintext.error());
  // The opened bytes go through lossy_utf8 before becoming a string value, since a box may hold
  // bytes that are not valid UTF-8.
  return Value::str(lossy_utf8(crypto::text_of(plaintext.value())));
}

CallResult hash_hex_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Unlike the other digests, blake3_digest is handed the text argument directly rather than
  // through bytes_of.
  return Value::str(crypto::encode_hex_lower(crypto::blake3_digest(crypto_text_arg(args, 0))));
}

CallResult sha256_hex_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  return Value::str(crypto::encode_hex_lower(crypto::sha256(crypto::bytes_of(text))));
}

CallResult crypto_hash_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  // geo_holo_hash is encoded to lower-case hex just like the standard digests above.
  return Value::str(crypto::encode_hex_lower(crypto::geo_holo_hash(crypto::bytes_of(text))));
}

// The text is read before the length; past the length cap the result is "".
CallResult shake_hex_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = crypto_text_arg(args, 0);
  std::optional<std::size_t> n;
  // The default is 32 bytes, so shake_hex(text) gives 64 hex digits.
  if (auto failed = read_length(args, 1, 32, n)) return std::move(*failed);
  // A length of 0 also gives "" without calling shake256_bytes.
  if (!n || *n == 0) return Value::str("");
  return Value::str(crypto::encode_hex_lower(crypto::shake256_bytes(crypto::bytes_of(text), *n)));
}

CallResult random_hex_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::optional<std::size_t> n;
  // 16 bytes by default; unlike shake_hex, a length of 0 is passed on to random_hex.
  if (auto failed = read_length(args, 0, 16, n)) return std::move(*failed);
  if (!n) return Value::str("");
  return Value::str(crypto::random_hex(*n));
}

CallResult password_hash_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string password = crypto_text_arg(args, 0);
  // Every hash uses the fixed settings above; any hashing failure gives "" rather than an Err
  // value, so scripts must check for the empty string.
  auto phc = crypto::hash_password_argon2id(crypto::bytes_of(password), kPasswordMemoryKib,
                                            kPasswordPasses, kPasswordLanes);
  if (!phc.ok()) return Value::str("");
  return Value::str(phc.value());
}

CallResult password_verify_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string password = crypto_text_arg(args, 0);
  std::string phc = crypto_text_arg(args, 1);
  // Only the match verdict yields true; every other verdict gives false.
  auto verdict = crypto::verify_password_argon2id(crypto::bytes_of(password), phc);
  return Value::boolean(verdict == crypto::PasswordVerdict::match);
}

CallResult base64_encode_arm(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // The text's bytes are encoded as they are, padded with '=' to a multiple of 4 characters.
  return Value::str(base64_padded(crypto_text_arg(args, 0)));
}

}  // namespace kest::builtins
