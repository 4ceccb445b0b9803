/*
 * Hashes and checks passwords with Argon2 and reads and writes their PHC strings.
 * hash_password_argon2id validates the costs, draws a 16-byte salt, runs argon2_raw for a 32-byte
 * tag and writes the string with write_phc. verify_password_argon2id parses with parse_phc, bounds
 * the costs, recomputes a tag over the stored salt and data, and compares it with the stored hash.
 * The Base64 helpers are strict, so parse_phc accepts one spelling per byte string.
 */
#include "crypto/password.hpp"

#include <argon2.h>

#include <charconv>

namespace kest::crypto {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Each full 3-byte group becomes 4 characters. A leftover of 1 byte gives 2 characters and a
// leftover of 2 bytes gives 3, with the unused low bits zero. For example, 5 bytes give 4 + 3 = 7
// characters.
std::string base64_unpadded(ByteView bytes) {
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t v = (bytes[i] << 16) | (bytes[i + 1] << 8) | bytes[i + 2];
    for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
  }
  std::size_t rest = bytes.size() - i;
  if (rest == 1) {
    out += kAlphabet[bytes[i] >> 2];
    out += kAlphabet[(bytes[i] & 3) << 4];
  } else if (rest == 2) {
    std::uint32_t v = (bytes[i] << 8) | bytes[i + 1];
    out += kAlphabet[v >> 10];
    out += kAlphabet[(v >> 4) & 63];
    out += kAlphabet[(v & 15) << 2];
  }
  return out;
}

// Maps a character of the standard alphabet to its 6-bit value and anything else, including '=',
// to -1.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Strict: alphabet only, no padding, and the unused low bits of the last
// character zero, so every byte string has exactly one text.
std::optional<Bytes> base64_decode_unpadded(std::string_view text) {
  // A length of 4k+1 leaves 6 bits, too few for a byte, so no encoder produces it.
  if (text.size() % 4 == 1) return std::nullopt;
  Bytes out;
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = base64_value(c);
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>(acc >> bits));
    }
  }
  // The 2 or 4 bits left after the last byte must be zero. For example, two characters hold 12
  // bits: one byte plus 4 spare bits.
  if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
  return out;
}

// A PHC decimal: digits, no sign, no leading zero, fits in 32 bits.
std::optional<std::uint32_t> decimal(std::string_view text) {
  // Ten digits is the most a 32-bit value needs. The range check below still rejects ten-digit
  // values above 4294967295, which the 64-bit sum holds without overflow.
  if (text.empty() || text.size() > 10 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (v > 0xffffffffu) return std::nullopt;
  return static_cast<std::uint32_t>(v);
}

// Splits off the text up to the next `sep` (or the end).
std::string_view take(std::string_view& s, char sep) {
  std::size_t at = s.find(sep);
  std::string_view head = s.substr(0, at);
  // With no separator the whole rest is returned and s becomes empty, so later takes yield empty
  // views.
  s = at == std::string_view::npos ? std::string_view{} : s.substr(at + 1);
  return head;
}

std::optional<std::uint32_t> named_decimal(std::string_view field, std::string_view name) {
  // The field needs the name, '=' and at least one character after it, as in "m=65536" for name
  // "m".
  if (field.size() <= name.size() + 1 || field.substr(0, name.size()) != name ||
      field[name.size()] != '=')
    return std::nullopt;
  return decimal(field.substr(name.size() + 1));
}

std::optional<Argon2Type> type_of(std::string_view algorithm) {
  if (algorithm == "argon2d") return Argon2Type::d;
  if (algorithm == "argon2i") return Argon2Type::i;
  if (algorithm == "argon2id") return Argon2Type::id;
  return std::nullopt;
}

}  // namespace

std::optional<Bytes> argon2_raw(const Argon2Params& params, ByteView password, ByteView salt,
                                ByteView secret, ByteView associated_data, std::size_t tag_length) {
  Bytes out(tag_length);
  // The reference library takes mutable buffers; it is given copies.
  Bytes pwd(password.begin(), password.end());
  Bytes salt_copy(salt.begin(), salt.end());
  Bytes secret_copy(secret.begin(), secret.end());
  Bytes ad(associated_data.begin(), associated_data.end());
  argon2_context ctx{};
  ctx.out = out.data();
  ctx.outlen = static_cast<std::uint32_t>(out.size());
  ctx.pwd = pwd.data();
  ctx.pwdlen = static_cast<std::uint32_t>(pwd.size());
  ctx.salt = salt_copy.data();
  ctx.saltlen = static_cast<std::uint32_t>(salt_copy.size());
  ctx.secret = secret_copy.empty() ? nullptr : secret_copy.data();
  ctx.secretlen = static_cast<std::uint32_t>(secret_copy.size());
  ctx.ad = ad.empty() ? nullptr : ad.data();
  ctx.adlen = static_cast<std::uint32_t>(ad.size());
  ctx.t_cost = params.passes;
  ctx.m_cost = params.memory_kib;
  ctx.lanes = params.lanes;
  // One thread is used whatever the number of lanes.
  ctx.threads = 1;
  ctx.version = params.version;
  ctx.flags = ARGON2_DEFAULT_FLAGS;
  argon2_type type = params.type == Argon2Type::d   ? Argon2_d
                     : params.type == Argon2Type::i ? Argon2_i
                                                    : Argon2_id;
  // A tag length too large for the context's 32-bit field is reported as too long without calling
  // Argon2.
  int rc = tag_length > 0xffffffffu ? ARGON2_OUTPUT_TOO_LONG : argon2_ctx(&ctx, type);
  // The password and secret copies are wiped whether or not hashing succeeded.
  wipe(pwd.data(), pwd.size());
  wipe(secret_copy.data(), secret_copy.size());
  if (rc != ARGON2_OK) return std::nullopt;
  return out;
}

std::optional<PhcString> parse_phc(std::string_view text) {
  if (text.empty() || text[0] != '$') return std::nullopt;
  std::string_view rest = text.substr(1);
  PhcString phc;
  phc.algorithm = std::string(take(rest, '$'));
  if (phc.algorithm.empty()) return std::nullopt;
  std::string_view field = take(rest, '$');
  // The version field is optional; without "v=" the same field is read as the parameters.
  if (field.substr(0, 2) == "v=") {
    phc.version = decimal(field.substr(2));
    if (!phc.version) return std::nullopt;
    field = take(rest, '$');
  }
  // m, t and p in this order, then the optional keyid and data.
  std::string_view params = field;
  // Each take consumes one comma-separated field, so m, t and p must be the first three fields, in
  // that order.
  auto m = named_decimal(take(params, ','), "m");
  auto t = named_decimal(take(params, ','), "t");
  auto p = named_decimal(take(params, ','), "p");
  if (!m || !t || !p) return std::nullopt;
  phc.memory_kib = *m;
  phc.passes = *t;
  phc.lanes = *p;
  while (!params.empty()) {
    std::string_view extra = take(params, ',');
    // A second keyid, data after non-empty data, or any other name fails the parse. The keyid text
    // only has to decode, and it is kept as written.
    if (extra.substr(0, 6) == "keyid=" && !phc.key_id) {
      if (!base64_decode_unpadded(extra.substr(6))) return std::nullopt;
      phc.key_id = std::string(extra.substr(6));
    } else if (extra.substr(0, 5) == "data=" && phc.associated_data.empty()) {
      auto data = base64_decode_unpadded(extra.substr(5));
      if (!data) return std::nullopt;
      phc.associated_data = std::move(*data);
    } else {
      return std::nullopt;
    }
  }
  // Salt and hash must follow as exactly two more '$'-separated fields; a further '$' fails.
  if (rest.empty()) return std::nullopt;
  auto salt = base64_decode_unpadded(take(rest, '$'));
  if (!salt || rest.empty() || rest.find('$') != std::string_view::npos) return std::nullopt;
  auto hash = base64_decode_unpadded(rest);
  if (!hash) return std::nullopt;
  phc.salt = std::move(*salt);
  phc.hash = std::move(*hash);
  return phc;
}

// Writes the fields in the order parse_phc reads them, with keyid as stored text and the data
// Base64-encoded again.
std::string write_phc(const PhcString& phc) {
  std::string out = "$" + phc.algorithm;
  if (phc.version) out += "$v=" + std::to_string(*phc.version);
  out += "$m=" + std::to_string(phc.memory_kib) + ",t=" + std::to_string(phc.passes) +
         ",p=" + std::to_string(phc.lanes);
  if (phc.key_id) out += ",keyid=" + *phc.key_id;
  if (!phc.associated_data.empty()) out += ",data=" + base64_unpadded(phc.associated_data);
  out += "$" + base64_unpadded(phc.salt) + "$" + base64_unpadded(phc.hash);
  return out;
}

Result<std::string> hash_password_argon2id(ByteView password, std::uint32_t memory_kib,
                                           std::uint32_t passes, std::uint32_t lanes) {
  // Lanes may be at most 2^24 - 1, and memory must be at least 8 KiB per lane; for example, lanes
  // = 4 needs memory_kib of at least 32.
  if (lanes < 1 || lanes > 16777215 || passes < 1 || memory_kib < 8 || memory_kib < 8 * lanes)
    return Result<std::string>::failure("invalid argon2 params");
  PhcString phc;
  phc.algorithm = "argon2id";
  phc.version = 0x13;
  phc.memory_kib = memory_kib;
  phc.passes = passes;
  phc.lanes = lanes;
  phc.salt = random_bytes(16);
  // Version 0x13 is written into the string as 19.
  Argon2Params params{Argon2Type::id, 0x13, memory_kib, passes, lanes};
  auto hash = argon2_raw(params, password, phc.salt, {}, {}, 32);
  if (!hash) return Result<std::string>::failure("argon2 hashing failed");
  phc.hash = std::move(*hash);
  return Result<std::string>::success(write_phc(phc));
}

const char* password_verdict_message(PasswordVerdict verdict) {
  switch (verdict) {
    case PasswordVerdict::match:
      return "";
    case PasswordVerdict::invalid_hash_string:
      return "invalid hash string";
    case PasswordVerdict::password_incorrect:
      return "password incorrect";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

PasswordVerdict verify_password_argon2id(ByteView password, std::string_view text) {
  auto phc = parse_phc(text);
  if (!phc) return PasswordVerdict::invalid_hash_string;
  auto type = type_of(phc->algorithm);
  // A string without a version is taken as 0x13. An algorithm other than the three Argon2 names,
  // or a version other than 0x10 or 0x13, reads as a wrong password rather than as a malformed
  // string.
  std::uint32_t version = phc->version.value_or(0x13);
  if (!type || (version != 0x10 && version != 0x13)) return PasswordVerdict::password_incorrect;
  // A stored string must not make us allocate or work without bound.
  if (phc->memory_kib > kMaxVerifyMemoryKib || phc->passes > kMaxVerifyPasses ||
      phc->lanes > kMaxVerifyLanes)
    return PasswordVerdict::password_incorrect;
  Argon2Params params{*type, version, phc->memory_kib, phc->passes, phc->lanes};
  // The tag is recomputed at the stored hash's length with the stored associated data. A length or
  // cost that Argon2 refuses also ends in password_incorrect.
  auto hash = argon2_raw(params, password, phc->salt, {}, phc->associated_data, phc->hash.size());
  if (!hash || !equal_constant_time(*hash, phc->hash)) return PasswordVerdict::password_incorrect;
  return PasswordVerdict::match;
}

}  // namespace kest::crypto
