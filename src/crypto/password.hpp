// Password hashing with the reference Argon2 (one thread, any lanes) and our
// own PHC string reader and writer:
// "$argon2id$v=19$m=65536,t=3,p=4$<salt>$<hash>", salt and hash in unpadded
// standard Base64.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/bytes.hpp"
#include "crypto/result.hpp"

namespace kest::crypto {

enum class Argon2Type { d, i, id };

struct Argon2Params {
  Argon2Type type = Argon2Type::id;
  std::uint32_t version = 0x13;
  std::uint32_t memory_kib = 65536;
  std::uint32_t passes = 3;
  std::uint32_t lanes = 4;
};

// Raw Argon2 with secret and associated data; nullopt when Argon2 rejects
// the parameters.
std::optional<Bytes> argon2_raw(const Argon2Params& params, ByteView password, ByteView salt,
                                ByteView secret, ByteView associated_data, std::size_t tag_length);

// What a stored PHC string may ask for before the answer is "password
// incorrect" without any hashing: memory, passes and lanes.
inline constexpr std::uint32_t kMaxVerifyMemoryKib = 1u << 20;  // 1 GiB
inline constexpr std::uint32_t kMaxVerifyPasses = 64;
inline constexpr std::uint32_t kMaxVerifyLanes = 64;

struct PhcString {
  std::string algorithm;  // "argon2id", "argon2i", "argon2d" or another identifier
  std::optional<std::uint32_t> version;
  std::uint32_t memory_kib = 0;
  std::uint32_t passes = 0;
  std::uint32_t lanes = 0;
  std::optional<std::string> key_id;  // Base64 as written
  Bytes associated_data;
  Bytes salt;
  Bytes hash;
};

// nullopt for a text that is not a well-formed Argon2 PHC string.
std::optional<PhcString> parse_phc(std::string_view text);
std::string write_phc(const PhcString& phc);

// Fails with "invalid argon2 params" or "argon2 hashing failed".
Result<std::string> hash_password_argon2id(ByteView password, std::uint32_t memory_kib,
                                           std::uint32_t passes, std::uint32_t lanes);

enum class PasswordVerdict { match, invalid_hash_string, password_incorrect };
// "", "invalid hash string" or "password incorrect".
const char* password_verdict_message(PasswordVerdict verdict);
PasswordVerdict verify_password_argon2id(ByteView password, std::string_view phc);

}  // namespace kest::crypto
