/*
 * Builds otpauth URIs, percent-encoding the issuer, the account and the secret byte by byte.
 */
#include "crypto/totp.hpp"

namespace kest::crypto {

std::string percent_encode(std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble, then low nibble, of the unsigned byte: ':' (0x3A) gives "%3A" and byte 0xC3
      // gives "%C3".
      out += kDigits[c >> 4];
      out += kDigits[c & 15];
    }
  }
  return out;
}

std::string totp_uri(std::string_view secret, std::string_view account, std::string_view issuer) {
  // Encoded once and used twice, in the label and in the issuer parameter.
  std::string i = percent_encode(issuer);
  return "otpauth://totp/" + i + ":" + percent_encode(account) +
         "?secret=" + percent_encode(secret) + "&issuer=" + i +
         "&algorithm=SHA1&digits=6&period=30";
}

}  // namespace kest::crypto
