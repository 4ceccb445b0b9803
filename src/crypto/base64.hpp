// Base64 text (standard alphabet, canonical "=" padding) to bytes.
#pragma once

#include <string>
#include <string_view>

namespace kest::crypto {

struct Decoded {
  std::string bytes;
  std::string error;  // empty on success
};

// Fails with "invalid symbol {byte} at offset {n}" at the first byte outside
// the alphabet, else "invalid length or padding".
Decoded base64_decode(std::string_view text);

}  // namespace kest::crypto
