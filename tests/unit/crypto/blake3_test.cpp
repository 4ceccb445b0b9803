// BLAKE3 against the published test vectors (data/blake3.json): every
// input length, plain and keyed. The vectors give 131 bytes of extended
// output; the default 32-byte digest is its first 32 bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "crypto/blake3.hpp"
#include "crypto/hex.hpp"

namespace kest::crypto {
namespace {

struct VectorCase {
  std::size_t input_len = 0;
  std::string hash;
  std::string keyed_hash;
};

struct VectorFile {
  std::string key;
  std::vector<VectorCase> cases;
};

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The quoted text after `"field": ` at or after `from`; moves `from` past it.
std::string string_field(const std::string& json, const std::string& field, std::size_t& from) {
  std::size_t at = json.find("\"" + field + "\":", from);
  if (at == std::string::npos) return {};
  std::size_t open = json.find('"', at + field.size() + 3);
  std::size_t close = json.find('"', open + 1);
  from = close + 1;
  return json.substr(open + 1, close - open - 1);
}

// The file is flat and regular: a key, then cases of input_len, hash,
// keyed_hash and derive_key in that order.
VectorFile load_vectors() {
  auto path = std::filesystem::path(KEST_SOURCE_DIR) / "tests" / "unit" / "crypto" / "data" / "blake3.json";
  std::string json = read_text(path);
  VectorFile file;
  std::size_t pos = 0;
  file.key = string_field(json, "key", pos);
  for (;;) {
    std::size_t at = json.find("\"input_len\":", pos);
    if (at == std::string::npos) break;
    VectorCase c;
    c.input_len = std::stoul(json.substr(at + 12));
    pos = at + 12;
    c.hash = string_field(json, "hash", pos);
    c.keyed_hash = string_field(json, "keyed_hash", pos);
    file.cases.push_back(c);
  }
  return file;
}

std::string pattern_input(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i % 251);
  return s;
}

std::string hex(const Blake3Digest& d) { return encode_hex_lower(d); }

TEST(Blake3, MatchesPublishedVectors) {
  VectorFile file = load_vectors();
  ASSERT_EQ(file.cases.size(), 35u);
  ASSERT_EQ(file.key.size(), 32u);
  Blake3Key key;
  std::copy(file.key.begin(), file.key.end(), key.begin());
  for (const auto& c : file.cases) {
    std::string input = pattern_input(c.input_len);
    EXPECT_EQ(hex(blake3_digest(input)), c.hash.substr(0, 64)) << "length " << c.input_len;
    EXPECT_EQ(hex(blake3_keyed_digest(key, input)), c.keyed_hash.substr(0, 64))
        << "keyed, length " << c.input_len;
  }
}

// Feeding the input in uneven pieces must give the same digest as one piece,
// whatever the piece boundaries are relative to blocks and chunks.
TEST(Blake3, PiecewiseUpdateMatchesWholeInput) {
  std::string input = pattern_input(5121);
  Blake3Digest whole = blake3_digest(input);
  for (std::size_t step : {1u, 7u, 63u, 64u, 65u, 1023u, 1024u, 1025u, 4096u}) {
    Blake3Hasher h;
    for (std::size_t at = 0; at < input.size(); at += step) {
      h.update(std::string_view(input).substr(at, step));
    }
    h.update("");
    EXPECT_EQ(h.finalize(), whole) << "step " << step;
  }
}

TEST(Blake3, AbcGivesPublishedDigest) {
  EXPECT_EQ(hex(blake3_digest("abc")),
            "6437b3ac38465133ffb63b75273a8db548c558465d79db03fd359c6cd5bd9d85");
}

}  // namespace
}  // namespace kest::crypto
