// Text forms shared by tokens, syntax trees and values.
#pragma once

#include <string>
#include <string_view>

namespace kest {

// A double-quoted text with escapes: \\ \" \t \r \n \0, and \u{hex} for other
// control, format, separator (except space) and unassigned characters.
std::string quote_text(std::string_view text);

// The quoted form of a token's text: escapes only for the quote, the
// backslash and control characters (other characters appear as they are).
std::string quote_token_text(std::string_view text);

// Float debug notation: "1.0", "-0.0", "1e16", "1.5e-5", "NaN", "inf".
std::string float_debug_form(double v);

// Number display form: integers below 1e15 without a point, otherwise the
// shortest round-trip digits in positional notation; "NaN", "inf", "-inf".
std::string number_display_form(double v);
void append_number_display(std::string& out, double v);

// UTF-8 decoding of the code point at `pos`; advances `pos`. Invalid bytes
// decode as U+FFFD one byte at a time. Returns false at the end.
bool next_code_point(std::string_view s, size_t& pos, char32_t& out);

}  // namespace kest
