// Character positions in texts.
//
// Texts are counted and indexed in characters as `next_code_point` reads
// them: a well-formed UTF-8 sequence is one character, every byte of an
// ill-formed one is a character of its own. A text object remembers what
// positional reads learned about it: its character count, and for a text
// that is not one byte per character, a table of the byte offsets of every
// 64th character plus the last position found, so a read costs at most 64
// steps (one step when a script walks the text in order).
//
// What a text remembers is reset whenever its bytes change in place. Like
// the reference counts, it is read and filled only by the holder of the
// value, on the thread that runs the script.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

namespace kest {

class Value;
struct CharTable;  // the offsets of every 64th character and the last position found

struct CharTableDelete {
  void operator()(CharTable* table) const noexcept;
};

// What a text object remembers; empty until a positional read.
struct TextPositions {
  static constexpr std::size_t kUnknown = ~std::size_t{0};
  std::size_t chars = kUnknown;
  std::unique_ptr<CharTable, CharTableDelete> table;

  void reset() noexcept {
    chars = kUnknown;
    table.reset();
  }
};

// Characters of a text, counted many bytes at a time.
std::size_t count_chars(std::string_view text) noexcept;
// The byte offset after skipping up to `chars` characters from `pos`.
std::size_t skip_chars(std::string_view text, std::size_t pos, std::uint64_t chars) noexcept;

// The same for the text of a `Str` value, using and filling what it remembers.
std::size_t text_char_count(const Value& text);
// The byte offset at which character `index` starts; the text's byte length
// when it has no such character.
std::size_t text_char_offset(const Value& text, std::uint64_t index);
// The number of characters before a byte offset that starts a character.
std::size_t text_chars_before(const Value& text, std::size_t byte_offset);

}  // namespace kest
