// Key identity: the shell's 8-bit key codes, the names scripts use for them
// and the characters they type on a US layout.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace kest::window {

using KeyCode = std::uint8_t;
inline constexpr KeyCode kNoKey = 255;
// One past the largest code a key can have.
inline constexpr std::size_t kKeyCount = 255;

// Codes of the keys the engine itself tests.
namespace keys {
inline constexpr KeyCode backspace = 66;
inline constexpr KeyCode enter = 69;
inline constexpr KeyCode escape = 70;
inline constexpr KeyCode left_shift = 82;
inline constexpr KeyCode right_shift = 83;
}  // namespace keys

struct KeyName {
  std::string_view name;
  KeyCode code;
};

// Every key name, one row each.
std::span<const KeyName> key_names();

// The code of a name (exact, case-sensitive bytes); kNoKey for any other text.
KeyCode key_from_name(std::string_view name);

// The character a key types on a US layout, shift applied; none for keys
// that type nothing.
std::optional<char> key_to_char(KeyCode key, bool shift);

}  // namespace kest::window
