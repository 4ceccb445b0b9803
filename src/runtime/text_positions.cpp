// Character counts and positions, remembered by the text objects.
#include "runtime/text_positions.hpp"

#include <emmintrin.h>

#include <algorithm>
#include <array>
#include <vector>

#include "host/bits.hpp"
#include "host/utf8.hpp"
#include "runtime/text_pieces.hpp"
#include "runtime/value.hpp"
#include "syntax/text_forms.hpp"

namespace kest {

// Characters between the marks are found by stepping from the nearest one.
struct CharTable {
  static constexpr std::size_t kStride = 64;
  bool marked = false;             // `well_formed` and `marks` are filled in
  bool well_formed = false;        // a character starts at every byte but 10xxxxxx
  std::vector<std::size_t> marks;  // marks[j]: byte offset of character kStride * j
  std::size_t cursor_char = 0;     // the last position found
  std::size_t cursor_byte = 0;
  // The one-byte pieces of the text handed out so far, by byte value, so a
  // walk through the text makes no new text per character.
  std::unique_ptr<std::array<Value, 128>> ascii_pieces;
  // Pieces of two to four bytes (one character that is not ASCII, mostly),
  // the latest of each slot by its bytes, for the same reason.
  static constexpr std::size_t kShortPieceSlots = 64;
  std::unique_ptr<std::array<Value, kShortPieceSlots>> short_pieces;
};

void CharTableDelete::operator()(CharTable* table) const noexcept { delete table; }

namespace {

bool is_continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

struct ByteCensus {
  bool ascii = true;             // no byte at or above 0x80
  std::size_t continuation = 0;  // bytes 10xxxxxx
};

// Sixteen bytes at a time: the bytes with the high bit set, and among them
// the continuation bytes (0x80-0xBF, below -64 as signed bytes). The
// continuation bytes are counted in sixteen byte lanes (a comparison's -1
// subtracted), four blocks a step in four sets of lanes, each summed across
// its lanes every 255 steps before a lane can wrap: no bit count per block,
// which the target may lack as an instruction.
ByteCensus census(std::string_view text) noexcept {
  ByteCensus out;
  const char* p = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  const __m128i limit = _mm_set1_epi8(-64);
  const __m128i zero = _mm_setzero_si128();
  __m128i high = zero;
  __m128i sums = zero;  // two 64-bit sums
  auto load = [&](std::size_t at) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
  };
  while (i + 64 <= n) {
    __m128i a = zero, b = zero, c = zero, d = zero;
    const std::size_t end = std::min(n - (n - i) % 64, i + 255 * 64);
    for (; i < end; i += 64) {
      const __m128i v0 = load(i), v1 = load(i + 16), v2 = load(i + 32), v3 = load(i + 48);
      high = _mm_or_si128(high, _mm_or_si128(_mm_or_si128(v0, v1), _mm_or_si128(v2, v3)));
      a = _mm_sub_epi8(a, _mm_cmplt_epi8(v0, limit));
      b = _mm_sub_epi8(b, _mm_cmplt_epi8(v1, limit));
      c = _mm_sub_epi8(c, _mm_cmplt_epi8(v2, limit));
      d = _mm_sub_epi8(d, _mm_cmplt_epi8(v3, limit));
    }
    sums = _mm_add_epi64(
        sums, _mm_add_epi64(_mm_add_epi64(_mm_sad_epu8(a, zero), _mm_sad_epu8(b, zero)),
                            _mm_add_epi64(_mm_sad_epu8(c, zero), _mm_sad_epu8(d, zero))));
  }
  // At most three blocks are left: no lane can wrap.
  __m128i lanes = zero;
  for (; i + 16 <= n; i += 16) {
    const __m128i v = load(i);
    high = _mm_or_si128(high, v);
    lanes = _mm_sub_epi8(lanes, _mm_cmplt_epi8(v, limit));
  }
  sums = _mm_add_epi64(sums, _mm_sad_epu8(lanes, zero));
  out.continuation = static_cast<std::size_t>(_mm_cvtsi128_si64(sums)) +
                     static_cast<std::size_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  unsigned tail_high = 0;
  for (; i < n; ++i) {
    const auto b = static_cast<unsigned char>(p[i]);
    tail_high |= b & 0x80;
    out.continuation += is_continuation(b);
  }
  out.ascii = _mm_movemask_epi8(high) == 0 && tail_high == 0;
  return out;
}

// Characters as `next_code_point` reads them, one at a time: for texts that
// are not well-formed.
std::size_t count_decoded(std::string_view text) noexcept {
  std::size_t pos = 0, count = 0;
  char32_t c = 0;
  while (next_code_point(text, pos, c)) ++count;
  return count;
}

// The byte offset of the character after the one at `pos`.
std::size_t step(const CharTable& table, std::string_view text, std::size_t pos) noexcept {
  if (table.well_formed) {
    ++pos;
    while (pos < text.size() && is_continuation(static_cast<unsigned char>(text[pos]))) ++pos;
    return pos;
  }
  char32_t c = 0;
  next_code_point(text, pos, c);
  return pos;
}

// Marks every kStride-th character of a text that is not one byte per character.
void mark_characters(CharTable* table, std::string_view text) {
  table->marked = true;
  table->well_formed = is_valid_utf8(text);
  constexpr std::size_t kStride = CharTable::kStride;
  std::vector<std::size_t>& marks = table->marks;
  marks.reserve(text.size() / kStride + 1);
  if (!table->well_formed) {
    std::size_t pos = 0, count = 0;
    char32_t c = 0;
    while (pos < text.size()) {
      if (count % kStride == 0) marks.push_back(pos);
      next_code_point(text, pos, c);
      ++count;
    }
    return;
  }
  // Well-formed: the characters start at the bytes that are not continuation
  // bytes. Blocks of sixteen bytes that reach no mark are counted at once.
  const char* p = text.data();
  const std::size_t n = text.size();
  const __m128i limit = _mm_set1_epi8(-64);
  std::size_t count = 0;  // characters before byte i
  std::size_t i = 0;
  while (i < n) {
    if (i + 16 <= n && count % kStride != 0) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
      const auto cont = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmplt_epi8(v, limit)));
      const std::size_t starts = 16 - static_cast<std::size_t>(bit_count(cont));
      if (count % kStride + starts < kStride) {
        count += starts;
        i += 16;
        continue;
      }
    }
    if (!is_continuation(static_cast<unsigned char>(p[i]))) {
      if (count % kStride == 0) marks.push_back(i);
      ++count;
    }
    ++i;
  }
}

TextPositions& positions_of(const Value& text) { return text.str_obj().positions; }

// The table of a text that is not one byte per character, made on first use.
CharTable& table_of(TextPositions& positions, std::string_view text) {
  if (!positions.table) positions.table.reset(new CharTable);
  if (!positions.table->marked) mark_characters(positions.table.get(), text);
  return *positions.table;
}

}  // namespace

std::size_t count_chars(std::string_view text) noexcept {
  const ByteCensus c = census(text);
  if (c.ascii) return text.size();
  if (is_valid_utf8(text)) return text.size() - c.continuation;
  return count_decoded(text);
}

std::size_t skip_chars(std::string_view text, std::size_t pos, std::uint64_t chars) noexcept {
  char32_t c = 0;
  while (chars > 0 && next_code_point(text, pos, c)) --chars;
  return pos;
}

std::size_t text_char_count(const Value& text) {
  TextPositions& positions = positions_of(text);
  if (positions.chars == TextPositions::kUnknown) positions.chars = count_chars(text.text());
  return positions.chars;
}

std::size_t text_char_offset(const Value& text, std::uint64_t index) {
  const std::string_view bytes = text.text();
  const std::size_t chars = text_char_count(text);
  if (index >= chars) return bytes.size();
  if (chars == bytes.size()) return static_cast<std::size_t>(index);  // one byte each
  CharTable& table = table_of(positions_of(text), bytes);
  const std::size_t k = static_cast<std::size_t>(index);
  std::size_t at = k / CharTable::kStride * CharTable::kStride;
  std::size_t pos = table.marks[k / CharTable::kStride];
  if (table.cursor_char >= at && table.cursor_char <= k) {
    at = table.cursor_char;
    pos = table.cursor_byte;
  }
  for (; at < k; ++at) pos = step(table, bytes, pos);
  table.cursor_char = k;
  table.cursor_byte = pos;
  return pos;
}

std::size_t text_chars_before(const Value& text, std::size_t byte_offset) {
  const std::string_view bytes = text.text();
  const std::size_t chars = text_char_count(text);
  if (chars == bytes.size()) return std::min(byte_offset, bytes.size());
  CharTable& table = table_of(positions_of(text), bytes);
  const auto mark = std::upper_bound(table.marks.begin(), table.marks.end(), byte_offset) - 1;
  std::size_t at = static_cast<std::size_t>(mark - table.marks.begin()) * CharTable::kStride;
  std::size_t pos = *mark;
  if (table.cursor_byte >= pos && table.cursor_byte <= byte_offset) {
    at = table.cursor_char;
    pos = table.cursor_byte;
  }
  for (; pos < byte_offset && pos < bytes.size(); ++at) pos = step(table, bytes, pos);
  table.cursor_char = at;
  table.cursor_byte = pos;
  return at;
}

Value text_piece(const Value& text, std::size_t begin, std::size_t end) {
  const std::string& bytes = text.text();
  end = std::min(end, bytes.size());
  if (begin >= end) return Value::str({});
  if (begin == 0 && end == bytes.size()) return text;
  const auto byte = static_cast<unsigned char>(bytes[begin]);
  // Only long texts keep pieces: a walk through a short one is cheap anyway,
  // and the pieces then cost little beside the text.
  constexpr std::size_t kPiecesFrom = 4096;
  const std::size_t size = end - begin;
  if (bytes.size() < kPiecesFrom || size > 4 || (size == 1 && byte >= 0x80))
    return Value::str(bytes.substr(begin, size));
  TextPositions& positions = positions_of(text);
  if (!positions.table) positions.table.reset(new CharTable);
  if (size > 1) {
    const std::string_view wanted(bytes.data() + begin, size);
    std::uint32_t key = 0;
    for (char c : wanted) key = key * 0x01000193u ^ static_cast<unsigned char>(c);
    auto& shorts = positions.table->short_pieces;
    if (!shorts) shorts = std::make_unique<std::array<Value, CharTable::kShortPieceSlots>>();
    Value& piece = (*shorts)[key % CharTable::kShortPieceSlots];
    if (!piece.is_str() || piece.text() != wanted) piece = Value::str(std::string(wanted));
    return piece;
  }
  auto& pieces = positions.table->ascii_pieces;
  if (!pieces) pieces = std::make_unique<std::array<Value, 128>>();
  Value& piece = (*pieces)[byte];
  if (!piece.is_str()) piece = Value::str(std::string(1, static_cast<char>(byte)));
  return piece;
}

}  // namespace kest
