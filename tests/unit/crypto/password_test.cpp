// Argon2 against RFC 9106 and the reference library's version-16 tags, and
// the PHC strings: made, parsed, verified and refused.
#include <argon2.h>
#include <gtest/gtest.h>

#include "crypto/password.hpp"
#include "vectors.hpp"

namespace kest::crypto {
namespace {

using test::load_vectors;
using test::tohex;
using test::unhex;

Argon2Type type_named(const std::string& name) {
  // Any name other than argon2d or argon2i maps to argon2id.
  return name == "argon2d" ? Argon2Type::d : name == "argon2i" ? Argon2Type::i : Argon2Type::id;
}

TEST(Argon2, RawTagsMatchVectors) {
  auto v = load_vectors("argon2.json");
  const auto& in = v["inputs"];
  for (const auto& c : v["cases"].items) {
    // Each case uses the shared inputs with its own type and version, producing a 32-byte tag.
    Argon2Params params{type_named(c["type"].str()),
                        static_cast<std::uint32_t>(c["version"].integer()),
                        static_cast<std::uint32_t>(in["m_cost_kib"].integer()),
                        static_cast<std::uint32_t>(in["t_cost"].integer()),
                        static_cast<std::uint32_t>(in["parallelism"].integer())};
    auto tag = argon2_raw(params, unhex(in["password"].str()), unhex(in["salt"].str()),
                          unhex(in["secret"].str()), unhex(in["associated_data"].str()), 32);
    ASSERT_TRUE(tag.has_value());
    EXPECT_EQ(tohex(*tag), c["tag"].str()) << c["type"].str() << " v" << c["version"].integer();
  }
}

TEST(Argon2, EncodedStringsParseVerifyAndReproduce) {
  auto v = load_vectors("argon2.json");
  for (const auto& c : v["encoded"].items) {
    const std::string& text = c["encoded"].str();
    auto phc = parse_phc(text);
    ASSERT_TRUE(phc.has_value()) << text;
    // Every encoded string in the vectors uses 65536 KiB, 2 passes and 4 lanes with a 24-byte
    // hash. Writing the parsed form back must give the same text.
    EXPECT_EQ(phc->memory_kib, 65536u);
    EXPECT_EQ(phc->passes, 2u);
    EXPECT_EQ(phc->lanes, 4u);
    EXPECT_EQ(phc->hash.size(), 24u);
    EXPECT_EQ(write_phc(*phc), text);
    EXPECT_EQ(verify_password_argon2id(bytes_of("password"), text), PasswordVerdict::match);
    EXPECT_EQ(verify_password_argon2id(bytes_of("Password"), text),
              PasswordVerdict::password_incorrect);
  }
}

// Version 16 strings written by the reference library itself.
TEST(Argon2, ReferenceVersion16StringsVerify) {
  for (argon2_type type : {Argon2_i, Argon2_d}) {
    char encoded[256];
    // Hashes with the library at version 0x10, once each for argon2i and argon2d. Settings are 2
    // passes, 256 KiB and 2 lanes, with a 7-byte password, a 12-byte salt and a 32-byte tag.
    ASSERT_EQ(argon2_hash(2, 256, 2, "hunter2", 7, "saltsaltsalt", 12, nullptr, 32, encoded,
                          sizeof encoded, type, ARGON2_VERSION_10),
              ARGON2_OK);
    EXPECT_NE(std::string(encoded).find("$v=16$"), std::string::npos);
    // Despite its name, the verifier accepts argon2i and argon2d strings of version 16.
    EXPECT_EQ(verify_password_argon2id(bytes_of("hunter2"), encoded), PasswordVerdict::match)
        << encoded;
    EXPECT_EQ(verify_password_argon2id(bytes_of("hunter3"), encoded),
              PasswordVerdict::password_incorrect);
  }
}

TEST(Argon2, PasswordHashShapeAndRoundTrip) {
  auto a = hash_password_argon2id(bytes_of("pw"), 65536, 3, 4);
  // Salts are random, so two hashes with the same parameters differ, yet both verify.
  auto b = hash_password_argon2id(bytes_of("pw"), 65536, 3, 4);
  ASSERT_TRUE(a.ok());
  EXPECT_EQ(a.value().size(), 97u);
  // The prefix is 31 characters, leaving 66 for salt, separator and tag in the 97-character
  // string.
  EXPECT_EQ(a.value().rfind("$argon2id$v=19$m=65536,t=3,p=4$", 0), 0u);
  EXPECT_NE(a.value(), b.value());
  EXPECT_EQ(verify_password_argon2id(bytes_of("pw"), a.value()), PasswordVerdict::match);
  EXPECT_EQ(verify_password_argon2id(bytes_of("pw"), b.value()), PasswordVerdict::match);
  EXPECT_EQ(verify_password_argon2id(bytes_of("px"), a.value()),
            PasswordVerdict::password_incorrect);
  // Changed salt character.
  std::string changed = a.value();
  // Index 35 falls inside the salt, which starts right after the 31-character prefix.
  changed[35] = changed[35] == 'A' ? 'B' : 'A';
  EXPECT_NE(verify_password_argon2id(bytes_of("pw"), changed), PasswordVerdict::match);
}

TEST(Argon2, InvalidParameters) {
  // Refused parameters: memory below 8 KiB per lane (7 with 1 lane; 64 with 9 lanes, which need
  // 72), zero passes and zero lanes.
  EXPECT_EQ(hash_password_argon2id({}, 7, 1, 1).error(), "invalid argon2 params");
  EXPECT_EQ(hash_password_argon2id({}, 64, 0, 1).error(), "invalid argon2 params");
  EXPECT_EQ(hash_password_argon2id({}, 64, 1, 9).error(), "invalid argon2 params");
  EXPECT_EQ(hash_password_argon2id({}, 64, 1, 0).error(), "invalid argon2 params");
}

TEST(Argon2, MalformedAndRefusedStrings) {
  const std::string tail = "$c29tZXNhbHQ$RdescudvJCsgt3ub+b+dWRWJTmaaJObG";
  struct Case {
    std::string text;
    PasswordVerdict verdict;
  };
  // Syntax faults give invalid_hash_string: no leading $, no p, fields out of order, a leading
  // zero, no hash, or non-canonical or padded base64. A well-formed string with an unknown
  // algorithm, version 18, values past the caps or zero passes gives password_incorrect.
  const Case cases[] = {
      {"", PasswordVerdict::invalid_hash_string},
      {"argon2i$v=19$m=65536,t=2,p=4" + tail, PasswordVerdict::invalid_hash_string},
      {"$argon2i$v=19$m=65536,t=2" + tail, PasswordVerdict::invalid_hash_string},
      {"$argon2i$v=19$t=2,m=65536,p=4" + tail, PasswordVerdict::invalid_hash_string},
      {"$argon2i$v=19$m=065536,t=2,p=4" + tail, PasswordVerdict::invalid_hash_string},
      {"$argon2i$v=19$m=65536,t=2,p=4$c29tZXNhbHQ", PasswordVerdict::invalid_hash_string},
      {"$argon2i$v=19$m=65536,t=2,p=4$c29tZXNhbHR$RdescudvJCsgt3ub+b+dWRWJTmaaJObG",
       PasswordVerdict::invalid_hash_string},  // non-canonical last salt character
      {"$argon2i$v=19$m=65536,t=2,p=4$c29tZXNhbHQ=$RdescudvJCsgt3ub+b+dWRWJTmaaJObG",
       PasswordVerdict::invalid_hash_string},
      {"$scrypt$v=19$m=65536,t=2,p=4" + tail, PasswordVerdict::password_incorrect},
      {"$argon2i$v=18$m=65536,t=2,p=4" + tail, PasswordVerdict::password_incorrect},
      // Past the caps: refused before any memory is taken.
      {"$argon2i$v=19$m=4294967295,t=2,p=4" + tail, PasswordVerdict::password_incorrect},
      {"$argon2i$v=19$m=1048577,t=2,p=4" + tail, PasswordVerdict::password_incorrect},
      {"$argon2i$v=19$m=65536,t=65,p=4" + tail, PasswordVerdict::password_incorrect},
      {"$argon2i$v=19$m=65536,t=2,p=65" + tail, PasswordVerdict::password_incorrect},
      {"$argon2i$v=19$m=65536,t=0,p=4" + tail, PasswordVerdict::password_incorrect},
  };
  for (const auto& c : cases)
    EXPECT_EQ(verify_password_argon2id(bytes_of("password"), c.text), c.verdict) << c.text;
  EXPECT_STREQ(password_verdict_message(PasswordVerdict::password_incorrect), "password incorrect");
}

// Without v= the version is 19; associated data from data= takes part.
TEST(Argon2, OptionalVersionAndAssociatedData) {
  PhcString phc;
  phc.algorithm = "argon2id";
  // Small parameters, 64 KiB over 2 lanes, keep the test fast.
  phc.memory_kib = 64;
  phc.passes = 1;
  phc.lanes = 2;
  phc.salt = Bytes(16, 7);
  phc.associated_data = {1, 2, 3};
  // Version 0x13 is 19, matching what a missing v= field means.
  phc.hash = *argon2_raw({Argon2Type::id, 0x13, 64, 1, 2}, bytes_of("pw"), phc.salt, {},
                         phc.associated_data, 32);
  std::string text = write_phc(phc);
  EXPECT_EQ(text.find("$v="), std::string::npos);
  // The associated data is written as a data= field after the lanes.
  EXPECT_NE(text.find(",data=AQID$"), std::string::npos);
  EXPECT_EQ(verify_password_argon2id(bytes_of("pw"), text), PasswordVerdict::match);
  // Without the data, the input differs, so the same tag no longer matches.
  phc.associated_data.clear();
  EXPECT_EQ(verify_password_argon2id(bytes_of("pw"), write_phc(phc)),
            PasswordVerdict::password_incorrect);
}

}  // namespace
}  // namespace kest::crypto
