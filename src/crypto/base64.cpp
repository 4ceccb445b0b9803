/*
 * Decodes standard Base64 text with "=" padding through the sodium library. Either `bytes` holds
 * the decoded data and `error` is empty, or `bytes` is empty and `error` names the first bad
 * symbol or says that the length or padding is wrong.
 */
#include "crypto/base64.hpp"

#include "crypto/sodium_library.hpp"

#include <fmt/format.h>

namespace kest::crypto {

// Standard-alphabet Base64 with its canonical "=" padding.
Decoded base64_decode(std::string_view text) {
  Decoded out;
  // Room for three bytes per four symbols, plus three spare bytes for a trailing partial group: 8
  // symbols get 9 bytes.
  out.bytes.resize(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  int rc = sodium().sodium_base642bin(reinterpret_cast<unsigned char*>(out.bytes.data()),
                                      out.bytes.size(), text.data(), text.size(), nullptr, &length,
                                      &end, sodium_base64_VARIANT_ORIGINAL);
  // A zero result alone is not success, because the decoder can stop early; all of `text` must
  // have been consumed.
  if (rc == 0 && end == text.data() + text.size()) {
    out.bytes.resize(length);
    return out;
  }
  out.bytes.clear();
  // The decoder stops at the first byte outside the alphabet.
  if (rc == 0) {
    auto at = static_cast<std::size_t>(end - text.data());
    out.error =
        fmt::format("invalid symbol {} at offset {}", static_cast<unsigned char>(text[at]), at);
  } else {
    out.error = "invalid length or padding";
  }
  return out;
}

}  // namespace kest::crypto
