// TOTP key URIs (SHA1, 6 digits, 30 seconds) for authenticator applications.
#pragma once

#include <string>
#include <string_view>

namespace kest::crypto {

// "otpauth://totp/{issuer}:{account}?secret={secret}&issuer={issuer}&algorithm=SHA1&digits=6&period=30"
// with issuer, account and secret percent-encoded (every byte outside
// A-Z a-z 0-9 - . _ ~), so a ':' or '&' in them cannot change the URI's shape.
std::string totp_uri(std::string_view secret, std::string_view account = "user",
                     std::string_view issuer = "tovrin");

std::string percent_encode(std::string_view text);

}  // namespace kest::crypto
