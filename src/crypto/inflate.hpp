// zlib streams (header, DEFLATE data, Adler-32 check) to bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "crypto/base64.hpp"

namespace kest::crypto {

// Refuses output beyond `max_bytes` ("output larger than {max_bytes} bytes").
Decoded zlib_inflate(std::string_view data, std::size_t max_bytes);

}  // namespace kest::crypto
