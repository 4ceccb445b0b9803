// Hexadecimal text at the script boundary, key-list handles and the bounds
// on script-given output lengths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "crypto/bytes.hpp"

namespace kest::crypto {

// Lowercase, two digits per byte, no separator.
std::string encode_hex_lower(ByteView bytes);

// Never fails: trims Unicode white space at both ends, reads the text in
// two-byte pairs from its start, skips pairs that are not a hexadecimal byte
// ("+f" reads as 0x0f) and ignores an odd last byte.
Bytes hex_to_bytes(std::string_view text);

// A 32-byte key or seed: the text must give exactly 32 bytes, so that an
// empty, short or unreadable text is refused instead of padded with zeros.
std::optional<Bytes32> hex_to_key32(std::string_view text);

// The entry a script handle names in a list of `length` entries: truncated
// toward zero, NaN and negatives name entry 0, anything at or past the end
// names nothing.
std::optional<std::size_t> key_index(double handle, std::size_t length);

// Script-given output lengths (random bytes, SHAKE output) are capped so a
// request can never exhaust memory.
inline constexpr std::size_t kMaxOutputLength = std::size_t{1} << 20;

// max(n, 0) truncated toward zero (NaN gives 0); nullopt past the cap.
std::optional<std::size_t> output_length(double n);

// n random bytes as hexadecimal text.
std::string random_hex(std::size_t n);

}  // namespace kest::crypto
