// Text builtins: building, measuring, searching, slicing and case mapping.
// Positions and lengths count characters (Unicode scalar values); searches
// compare the bytes of the UTF-8 form.
#include <algorithm>
#include <limits>
#include <string>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>

#include "builtins/text/format_template.hpp"
#include "builtins/text/text_entry.hpp"
#include "builtins/text/text_family.hpp"
#include "builtins/text_helpers.hpp"
#include "runtime/text_pieces.hpp"
#include "syntax/text_forms.hpp"

namespace kest::builtins {

namespace {

// The whole argument list goes to the template filler, so the template and all values come from
// one call.
CallResult format(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::str(format_template(args));
}

CallResult format_join(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // A List first argument switches to plain concatenation of its items' display forms, and any
  // further arguments are then ignored.
  if (!args.empty() && args[0].is_list()) return Value::str(concat_display(args[0].items()));
  return Value::str(format_template(args));
}

CallResult num_str(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Any value is accepted, not only numbers; with no argument the result is the text "()".
  return Value::str(args.empty() ? std::string("()") : args[0].to_display_string());
}

// A Str counts characters, a List counts items and anything else gives 0, so the Number 123 yields
// 0, not 3.
CallResult str_len(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  if (args.empty()) return Value::number(0);
  if (args[0].is_str()) return Value::number(static_cast<double>(text_char_count(args[0])));
  if (args[0].is_list()) return Value::number(static_cast<double>(args[0].items().size()));
  return Value::number(0);
}

CallResult str_trim(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::str(std::string(trim_white_space(text_arg(args, 0))));
}

// Full case mapping in the root locale: context-free except for the final
// form of Greek sigma; a character may map to several.
template <bool Upper>
CallResult map_case(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // The argument's display form, so non-text values are case-mapped as their shown text.
  std::string text = text_arg(args, 0);
  // ICU takes int32_t lengths, so a longer text is returned unchanged instead of being truncated
  // by the cast.
  if (text.size() > static_cast<std::size_t>(std::numeric_limits<int32_t>::max()))
    return Value::str(std::move(text));  // beyond what the case mapper takes
  std::string out;
  // The input size is only a capacity hint; the sink grows the string when a mapping lengthens the
  // text.
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(text.size()));
  UErrorCode status = U_ZERO_ERROR;
  icu::StringPiece piece(text.data(), static_cast<int32_t>(text.size()));
  if constexpr (Upper) {
    // The empty locale name selects the root locale, with no options and no edits record.
    icu::CaseMap::utf8ToUpper("", 0, piece, sink, nullptr, status);
  } else {
    icu::CaseMap::utf8ToLower("", 0, piece, sink, nullptr, status);
  }
  // On an ICU failure the input comes back unchanged, never a partly mapped text.
  if (U_FAILURE(status)) return Value::str(std::move(text));
  return Value::str(std::move(out));
}

CallResult str_starts_with(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Both sides are display forms; an empty prefix always matches.
  return Value::boolean(text_arg(args, 0).starts_with(text_arg(args, 1)));
}

CallResult str_ends_with(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  return Value::boolean(text_arg(args, 0).ends_with(text_arg(args, 1)));
}

CallResult str_strip_prefix(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string prefix = text_arg(args, 1);
  // Only one leading copy is removed: stripping "a" from "aab" gives "ab".
  if (text.starts_with(prefix)) text.erase(0, prefix.size());
  return Value::str(std::move(text));
}

CallResult str_find(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string shown_text, shown_needle;
  // A Str is read in place without copying; other values are shown into the local buffer, which
  // must outlive the view.
  const std::string_view text = text_view_arg(args, 0, shown_text);
  const std::size_t at = text.find(text_view_arg(args, 1, shown_needle));
  if (at == std::string_view::npos) return Value::number(-1);
  if (!args.empty() && args[0].is_str())
    return Value::number(static_cast<double>(text_chars_before(args[0], at)));
  // A non-Str was converted to text here, so its byte offset is turned into a character index by
  // scanning that text.
  return Value::number(byte_to_char_index(text, at));
}

// `count` insertions of `to` in place of `from`, over a text of `size` bytes.
bool replacement_fits(std::size_t size, std::size_t count, std::size_t from, std::size_t to) {
  // When a replacement is no longer than what it replaces, the output cannot outgrow the input.
  if (to <= from) return true;  // never longer than the text itself
  std::size_t growth = to - from;
  // count * growth is compared with the room left by dividing instead of multiplying, so it cannot
  // wrap; min keeps the room at 0 when size already exceeds the limit.
  if (count > (kMaxBuiltTextBytes - std::min(size, kMaxBuiltTextBytes)) / growth) return false;
  // Example: 10 bytes with 3 matches of a 1-byte text replaced by 4 bytes grow by 3 each, giving
  // 19 bytes, which must not exceed the limit.
  return size + count * growth <= kMaxBuiltTextBytes;
}

CallResult str_replace(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  std::string from = text_arg(args, 1);
  std::string to = text_arg(args, 2);
  std::string out;
  if (from.empty()) {
    // Before every character and at the end.
    if (!replacement_fits(text.size(), count_chars(text) + 1, 0, to.size())) return Value::str("");
    std::size_t pos = 0, at = 0;
    char32_t c = 0;
    out += to;
    // Copying whole code points keeps multi-byte characters intact: "ab" with "-" becomes "-a-b-".
    while (next_code_point(text, pos, c)) {
      out.append(text, at, pos - at);
      out += to;
      at = pos;
    }
    return Value::str(std::move(out));
  }
  std::size_t count = 0;
  // Matches are counted first, without overlap, so the size check runs before any output is built;
  // "aaa" holds one match of "aa".
  for (std::size_t at = text.find(from); at != std::string::npos;
       at = text.find(from, at + from.size()))
    ++count;
  // An output past kMaxBuiltTextBytes becomes the empty text rather than a partial result.
  if (!replacement_fits(text.size(), count, from.size(), to.size())) return Value::str("");
  std::size_t start = 0;
  // This pass visits the same non-overlapping matches the count did, resuming just after each
  // match.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  // The text after the last match, or all of it when nothing matched.
  out.append(text, start);
  return Value::str(std::move(out));
}

CallResult str_split(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string separator = arg_display_or_default(args, 1, "\n");
  // An empty separator is treated like a missing one, so the text splits on newlines.
  if (separator.empty()) separator = "\n";
  return Value::list(split_to_value_list(text_arg(args, 0), separator));
}

// Characters [first, first + length) of a `Str`, at the positions the text
// remembers: a walk through it costs no rescans.
Value slice_of(const Value& text, std::uint64_t first, std::uint64_t length) {
  // ~first is the largest length that fits after first without wrapping; any longer length, such
  // as the all-bits-set default meaning the rest, saturates last to the top value.
  const std::uint64_t last = length > ~first ? ~std::uint64_t{0} : first + length;
  const std::size_t begin = text_char_offset(text, first);
  return text_piece(text, begin, text_char_offset(text, last));
}

CallResult str_slice(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  // Number arguments, the usual ones, are read without a conversion.
  double start = 0;
  if (args.size() > 1 && args[1].is_number()) {
    start = args[1].num();
  } else if (auto failure = arg_number(args, 1, 0, start)) {
    return std::move(*failure);
  }
  // With no third argument the slice runs to the end of the text.
  std::uint64_t length = std::numeric_limits<std::uint64_t>::max();  // the rest
  if (args.size() > 2) {
    double d = 0;
    if (args[2].is_number()) {
      length = to_index(args[2].num());
    } else {
      length = to_number(args[2], d) ? 999999 : to_index(d);
    }
  }
  const std::uint64_t first = to_index(start);
  // A Str is sliced at the character positions it keeps; other values are converted to text and
  // walked with skip_chars.
  if (!args.empty() && args[0].is_str()) return slice_of(args[0], first, length);
  std::string text = text_arg(args, 0);
  std::size_t begin = skip_chars(text, 0, first);
  // The end is counted from begin, so length is measured in characters after the start.
  std::size_t end = skip_chars(text, begin, length);
  return Value::str(text.substr(begin, end - begin));
}

// str_slice of a text and one or two numbers, as the ordinary call reads them.
bool str_slice_text_numbers(const Value& text, std::span<const double> numbers, Value& result) {
  // false declines the call and leaves result untouched: the text must be a Str and there must be
  // one or two numbers.
  if (!text.is_str() || numbers.empty() || numbers.size() > 2) return false;
  const std::uint64_t length =
      numbers.size() > 1 ? to_index(numbers[1]) : std::numeric_limits<std::uint64_t>::max();
  result = slice_of(text, to_index(numbers[0]), length);
  return true;
}

CallResult str_repeat(Interpreter&, std::string_view, ValueList& args, std::uint8_t) {
  std::string text = text_arg(args, 0);
  double times_d = 1;
  if (auto failure = arg_number(args, 1, 1, times_d)) return std::move(*failure);
  std::uint64_t times = to_index(times_d);
  // Empty text, zero repeats or a total above the limit give the empty text; dividing the limit by
  // the size tests times * size without overflow.
  if (text.empty() || times == 0 || times > kMaxBuiltTextBytes / text.size()) return Value::str("");
  std::string out;
  // The exact final size is reserved, so the loop appends without reallocating: "ab" three times
  // is "ababab", 6 bytes.
  out.reserve(text.size() * times);
  for (std::uint64_t i = 0; i < times; ++i) out += text;
  return Value::str(std::move(out));
}

constexpr BuiltinEntry kTextBuiltins[] = {
    {BuiltinId::cookie_get, cookie_get_arm},
    {BuiltinId::format, format},
    {BuiltinId::format_join, format_join},
    {BuiltinId::hash_int, hash_int_arm},
    {BuiltinId::hash_str, hash_str_arm},
    {BuiltinId::hex_to_number, hex_to_number_arm},
    {BuiltinId::html_escape, html_escape_arm},
    {BuiltinId::json_escape, json_escape_arm},
    {BuiltinId::num_str, num_str},
    {BuiltinId::query_param, query_param_arm},
    {BuiltinId::str_ends_with, str_ends_with},
    {BuiltinId::str_find, str_find},
    {BuiltinId::str_len, str_len},
    {BuiltinId::str_lower, map_case<false>},
    {BuiltinId::str_repeat, str_repeat},
    {BuiltinId::str_replace, str_replace},
    {BuiltinId::str_slice, str_slice},
    {BuiltinId::str_split, str_split},
    {BuiltinId::str_starts_with, str_starts_with},
    {BuiltinId::str_strip_prefix, str_strip_prefix},
    {BuiltinId::str_trim, str_trim},
    {BuiltinId::str_upper, map_case<true>},
    {BuiltinId::to_number, to_number_arm},
    {BuiltinId::url_decode, url_decode_arm},
};

}  // namespace

std::span<const BuiltinEntry> text_builtins() { return kTextBuiltins; }

TextNumbersFn text_numbers_entry(BuiltinId id) noexcept {
  // str_slice is the only builtin here with a text-and-numbers entry; every other id gets null.
  return id == BuiltinId::str_slice ? &str_slice_text_numbers : nullptr;
}

}  // namespace kest::builtins
