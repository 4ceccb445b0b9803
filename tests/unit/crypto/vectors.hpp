// Reading the published test vectors (JSON) in tests/unit/crypto/data: a
// small JSON reader, enough for these files, and hexadecimal decoding.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace kest::crypto::test {

// One parsed JSON value. `kind` says which member holds the content, and the other members keep
// their defaults. Object fields live in a std::map, so the file's key order is lost, and a
// repeated key keeps the last value parsed, because `value()` assigns through `fields[key]`.
struct Json {
  enum class Kind { null, boolean, number, string, array, object } kind = Kind::null;
  bool flag = false;
  double number = 0;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> fields;

  // A missing key returns a shared static null value instead of throwing, so chained lookups on
  // absent fields still work and `integer()` on the result gives 0.
  const Json& operator[](const std::string& key) const {
    static const Json missing;
    auto it = fields.find(key);
    return it == fields.end() ? missing : it->second;
  }
  // Indexing goes through `vector::at`, so an index past the end throws std::out_of_range.
  const Json& operator[](std::size_t i) const { return items.at(i); }
  bool has(const std::string& key) const { return fields.count(key) != 0; }
  const std::string& str() const { return text; }
  // The cast truncates toward zero, so 3.9 gives 3.
  int integer() const { return static_cast<int>(number); }
};

// A recursive-descent reader over the whole text in `s_`. The cursor `i_` is the only state, and
// every helper advances it.
class JsonReader {
 public:
  explicit JsonReader(std::string text) : s_(std::move(text)) {}
  // Reads one value from the current position; any text after that value is not examined.
  Json parse() {
    Json v = value();
    return v;
  }

 private:
  void space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  // Dispatches on the first non-space character. Objects and arrays recurse into `value()`, a
  // quote goes to `string_body`, and true, false and null are matched by prefix. Anything else is
  // read as a number.
  Json value() {
    space();
    Json v;
    char c = s_[i_];
    if (c == '{') {
      v.kind = Json::Kind::object;
      ++i_;
      space();
      if (s_[i_] == '}') return ++i_, v;
      for (;;) {
        space();
        std::string key = string_body();
        space();
        // Steps over the colon without checking what the character is.
        ++i_;  // ':'
        v.fields[key] = value();
        space();
        // After each member, the next character is consumed: '}' ends the object, and any other
        // character starts the next key.
        if (s_[i_++] == '}') return v;
      }
    }
    if (c == '[') {
      v.kind = Json::Kind::array;
      ++i_;
      space();
      if (s_[i_] == ']') return ++i_, v;
      for (;;) {
        v.items.push_back(value());
        space();
        // As with objects, ']' ends the array and any other consumed character leads to the next
        // element.
        if (s_[i_++] == ']') return v;
      }
    }
    if (c == '"') {
      v.kind = Json::Kind::string;
      v.text = string_body();
      return v;
    }
    if (s_.compare(i_, 4, "true") == 0)
      return i_ += 4, v.kind = Json::Kind::boolean, v.flag = true, v;
    if (s_.compare(i_, 5, "false") == 0) return i_ += 5, v.kind = Json::Kind::boolean, v;
    if (s_.compare(i_, 4, "null") == 0) return i_ += 4, v;
    std::size_t used = 0;
    v.kind = Json::Kind::number;
    // `stod` sees at most 40 characters and reports how many it used, so the cursor moves exactly
    // past the number. For "12.5," `used` is 4.
    v.number = std::stod(s_.substr(i_, 40), &used);
    i_ += used;
    return v;
  }
  // Starts on the opening quote and leaves `i_` just past the closing quote. The escapes n and t
  // become control characters and u becomes UTF-8. Any other escaped character, such as a quote or
  // a backslash, is kept as itself.
  std::string string_body() {
    std::string out;
    ++i_;  // opening quote
    while (s_[i_] != '"') {
      char c = s_[i_++];
      if (c != '\\') {
        out += c;
        continue;
      }
      char e = s_[i_++];
      switch (e) {
        case 'n':
          out += '\n';
          break;
        case 't':
          out += '\t';
          break;
        case 'u': {
          unsigned code = std::stoul(s_.substr(i_, 4), nullptr, 16);
          i_ += 4;
          if (code < 0x80) {
            out += static_cast<char>(code);
          } else if (code < 0x800) {
            out += static_cast<char>(0xc0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3f));
          } else {
            out += static_cast<char>(0xe0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
            out += static_cast<char>(0x80 | (code & 0x3f));
          }
          break;
        }
        default:
          out += e;
      }
    }
    ++i_;
    return out;
  }

  std::string s_;
  std::size_t i_ = 0;
};

// Reads the named file from the data folder under KEST_SOURCE_DIR. Binary mode passes the bytes to
// the parser unchanged, and the whole file is parsed as one JSON value.
inline Json load_vectors(const std::string& name) {
  auto path = std::filesystem::path(KEST_SOURCE_DIR) / "tests" / "unit" / "crypto" / "data" / name;
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return JsonReader(ss.str()).parse();
}

// Decodes two hex digits per byte. The `i + 1 < size` bound drops an odd trailing digit, so "abc"
// gives the single byte 0xAB.
inline std::vector<std::uint8_t> unhex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
  return out;
}

template <std::size_t N>
std::array<std::uint8_t, N> unhex_array(const std::string& hex) {
  auto v = unhex(hex);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(v.size(), N);
  std::copy_n(v.begin(), std::min(N, v.size()), out.begin());
  return out;
}

// Writes lower-case hex with the high nibble first, so 0xAB becomes "ab".
inline std::string tohex(std::span<const std::uint8_t> bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (auto b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

}  // namespace kest::crypto::test
